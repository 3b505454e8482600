// Automatic reconciliation on generated windows: the indexed form on 10,000,
// 100,000 and 1,000,000 records per window, the plain scan on 10,000, and the
// ratio of the two on the size they share.
//
// The windows look like a real month of movements: about 80 % of window 2
// are window-1 movements booked 0 to 4 days later (some undated), most
// amounts are distinct cents, one in ten comes from a pool of common amounts,
// dates spread over a year, and half the records carry a cheque number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reconciler/auto_reconcile.h"
#include "support/auto_reconcile_scan.h"
#include "bench_goal.h"
#include "workbook/cell_value.h"

namespace {

using namespace recon;

std::string iso_date(int64_t day) {
    int32_t y;
    unsigned m, d;
    civil_from_days(day, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    return buf;
}

MovementRecord record(const std::string& prefix, size_t i, double amount, std::optional<std::string> date,
                      const std::string& cheque) {
    MovementRecord r;
    r.id = prefix + "_" + std::to_string(i + 1);
    r.row_index = static_cast<int64_t>(i + 1);
    r.date = std::move(date);
    r.amount = amount;
    r.abs_amount = std::fabs(amount);
    if (!cheque.empty()) {
        r.ref = "CH-" + cheque;
        r.ref_norm = cheque;
    }
    return r;
}

struct Windows {
    RecordList w1, w2;
};

const Windows& windows(size_t n) {
    static std::map<size_t, Windows> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937_64 rng(n);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int64_t> cents(100, 500'000'000);
    std::uniform_int_distribution<int> common(0, 499);
    std::uniform_int_distribution<int> day_of_year(0, 364);
    std::uniform_int_distribution<int> delay(0, 4);
    const int64_t first_day = days_from_civil(2025, 1, 1);

    Windows w;
    w.w1.reserve(n);
    w.w2.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        double amount = percent(rng) < 10 ? 1000.0 * (common(rng) + 1) : cents(rng) / 100.0;
        if (percent(rng) < 50) amount = -amount;
        int64_t day = first_day + day_of_year(rng);
        std::string cheque = percent(rng) < 50 ? std::to_string(100000 + i) : "";
        w.w1.push_back(record("A1", i, amount, iso_date(day), cheque));
    }
    // 80 % of the ledger, in a shuffled order, reappears in the statement.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t i = 0; i < n; ++i) {
        if (i < n * 8 / 10) {
            // The bank's booking of a ledger movement, a few days later.
            const auto& src = w.w1[order[i]];
            std::optional<std::string> date;
            if (percent(rng) >= 3) date = iso_date(days_from_civil(std::stoi(src.date->substr(0, 4)),
                                                                   std::stoi(src.date->substr(5, 2)),
                                                                   std::stoi(src.date->substr(8, 2))) +
                                                   delay(rng));
            w.w2.push_back(record("A2", i, -src.amount, date, src.ref_norm));
        } else {
            double amount = cents(rng) / 100.0;
            w.w2.push_back(record("A2", i, amount, iso_date(first_day + day_of_year(rng)), ""));
        }
    }
    return cache.emplace(n, std::move(w)).first->second;
}

// Everything a reconciliation decides: each group (identifier, reason,
// members, totals) and each record's match fields.
uint64_t result_digest(const AutoReconcileResult& result, const RecordList& w1, const RecordList& w2) {
    uint64_t h = bench::digest(std::to_string(result.next_match_id));
    auto items = [&h](const IdList& list) {
        for (const auto& v : list.items()) h = bench::digest(v.dump(), h);
        h = bench::digest("|", h);
    };
    for (const auto& g : result.groups) {
        h = bench::digest(g.match_id, h);
        h = bench::digest(g.reason, h);
        items(g.items_1);
        items(g.items_2);
        h = bench::digest(std::to_string(g.total_1) + " " + std::to_string(g.total_2) + " " +
                              std::to_string(g.difference),
                          h);
    }
    for (const RecordList* list : {&w1, &w2})
        for (const auto& r : *list) {
            h = bench::digest(r.status, h);
            h = bench::digest(r.match_id.value_or("-"), h);
            h = bench::digest(r.match_notes, h);
            items(r.matched_with);
        }
    return h;
}

// The results of these generated windows as the plain scan (10,000) and the
// index have always given them.
uint64_t expected_digest(int64_t n) {
    switch (n) {
        case 10'000: return 0xfb7fd574bea4bef3ull;
        case 100'000: return 0x8814b12fdb49bfeaull;
        case 1'000'000: return 0xd710a793b9d59e83ull;
        default: return 0;
    }
}

void run(benchmark::State& state, AutoReconcileResult (*reconcile)(RecordList&, RecordList&, int64_t, bool,
                                                                   int64_t)) {
    const Windows& source = windows(static_cast<size_t>(state.range(0)));
    size_t groups = 0;
    uint64_t digest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RecordList w1 = source.w1, w2 = source.w2;
        state.ResumeTiming();
        auto result = reconcile(w1, w2, 3, true, 1);
        groups = result.groups.size();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        digest = result_digest(result, w1, w2);
        {
            // Freeing the copies is not part of the measure.
            RecordList drop1 = std::move(w1), drop2 = std::move(w2);
            auto drop3 = std::move(result);
        }
        state.ResumeTiming();
    }
    state.counters["groups"] = static_cast<double>(groups);
    if (digest != expected_digest(state.range(0))) {
        state.SkipWithError(("result differs: digest " + bench::hex(digest)).c_str());
        return;
    }
    const std::string check = "result digest " + bench::hex(digest) + " as expected";
    if (state.range(0) == 1'000'000)
        bench::set_goal_ms(state, 2000, check);
    else
        state.SetLabel("no goal set; " + check);
}

void BM_AutoReconcileIndexed(benchmark::State& state) { run(state, &auto_reconcile); }
void BM_AutoReconcileScan(benchmark::State& state) { run(state, &auto_reconcile_scan); }

BENCHMARK(BM_AutoReconcileIndexed)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_AutoReconcileScan)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the times per size and prints the scan-to-index ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            std::string name = r.benchmark_name();
            double seconds = r.GetAdjustedRealTime();
            // "BM_AutoReconcileScan/10000/iterations:1" -> "10000"
            auto first = name.find('/');
            auto second = first == std::string::npos ? first : name.find('/', first + 1);
            std::string size = first == std::string::npos ? "" : name.substr(first + 1, second - first - 1);
            if (name.rfind("BM_AutoReconcileIndexed", 0) == 0) indexed_[size] = seconds;
            if (name.rfind("BM_AutoReconcileScan", 0) == 0) scan_[size] = seconds;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [size, scan] : scan_) {
            auto it = indexed_.find(size);
            if (it != indexed_.end() && it->second > 0)
                std::printf("Scan / indexed on %s records per window: %.0fx\n", size.c_str(), scan / it->second);
        }
    }

private:
    std::map<std::string, double> indexed_, scan_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
