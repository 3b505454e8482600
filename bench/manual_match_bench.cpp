// Manual matching of a long selection: 100,000 window-1 identifiers (some
// repeated, some naming nothing) against 1,000,000 records per window. The
// look-up goes through an index, so the time follows the list and selection
// sizes, not their product.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "reconciler/manual_match.h"

namespace {

using namespace recon;

RecordList window(const char* prefix, size_t n, double amount) {
    RecordList out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i].id = std::string(prefix) + "_" + std::to_string(i + 1);
        out[i].row_index = static_cast<int64_t>(i + 1);
        out[i].amount = amount;
        out[i].abs_amount = amount;
    }
    return out;
}

void BM_ManualMatchLongSelection(benchmark::State& state) {
    const size_t records = static_cast<size_t>(state.range(0));
    const size_t selected = static_cast<size_t>(state.range(1));
    RecordList w1 = window("A1", records, 1.0);
    RecordList w2 = window("A2", records, 1.0);
    std::vector<Json> sel1;
    size_t found = 0;
    for (size_t k = 0; k < selected; ++k) {
        if (k % 10 == 9) {
            sel1.push_back("A1_0");  // names nothing
            continue;
        }
        sel1.push_back("A1_" + std::to_string((k * 7919) % records + 1));  // repeats some
        ++found;
    }
    w2[0].abs_amount = w2[0].amount = static_cast<double>(found);
    std::vector<Json> sel2 = {"A2_1"};
    int64_t next = 1;
    for (auto _ : state) {
        auto result = manual_match(w1, w2, sel1, sel2, next);
        if (!result.success) state.SkipWithError(result.message.c_str());
        next = result.next_match_id;
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_ManualMatchLongSelection)
    ->Args({1'000'000, 100'000})
    ->Args({1'000'000, 1'000})
    ->Args({100'000, 100'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
