// What every benchmark prints beside its figures: the goal each figure is
// held to, and whether what was produced is what it should be (a fast path
// that produces the wrong output must not look fast).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Resident memory from /proc/self/status, in MiB: "VmRSS" now, "VmHWM" the
// peak since the last reset_peak_memory() (or the start). 0 where the file
// is not there.
inline double memory_mib(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0.0;
    char line[256];
    double kib = 0.0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kib = std::strtod(line + n + 1, nullptr);
            break;
        }
    std::fclose(f);
    return kib / 1024.0;
}

// Starts the peak over again from what is resident now, so that the peak of
// one step is not hidden by an earlier one (building the inputs).
inline void reset_peak_memory() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Records the memory a step took over what was resident before it: call
// begin() before the step, end() after; the counters are the resident
// memory before (MiB) and the peak over it.
struct StepMemory {
    double before = 0.0;
    void begin() {
        reset_peak_memory();
        before = memory_mib("VmRSS");
    }
    void end(benchmark::State& state) const {
        state.counters["resident_before_MiB"] = before;
        state.counters["peak_over_before_MiB"] = memory_mib("VmHWM") - before;
    }
};

}  // namespace bench
