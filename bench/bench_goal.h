// What every benchmark prints beside its figures: the goal each figure is
// held to, and whether what was produced is what it should be (a fast path
// that produces the wrong output must not look fast).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace bench {

// FNV-1a over the bytes: a digest to compare outputs with.
inline uint64_t digest(std::string_view bytes, uint64_t h = 0xcbf29ce484222325ull) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

inline std::string hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Labels the figure with its goal in milliseconds (per iteration, wall
// clock) and records it as a counter, so that both show in every output
// format.
inline void set_goal_ms(benchmark::State& state, double goal_ms, const std::string& check) {
    state.counters["goal_ms"] = goal_ms;
    state.SetLabel("goal <= " + std::to_string(static_cast<int>(goal_ms)) + " ms; " + check);
}

}  // namespace bench
