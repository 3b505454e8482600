// What one action costs in the server, as its handler runs it (the change,
// the journal of what changed and the summary of the reply; the session save
// is measured by session_save_bench), at 100,000 and 1,000,000 movements per
// window: automatic matching of the whole pair, then a manual match of one
// pair and the undo of that group, then undoing every match. Prints each
// time (median of the rounds, in milliseconds), the processor time of the
// thread and the peak memory over the loaded windows.
//
// Goals: a manual match or an undo within 150 ms at 1,000,000, and no more
// than at 100,000 plus 20 %.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "api/api.h"
#include "bench_goal.h"

namespace {

using namespace recon;
using Clock = std::chrono::steady_clock;

// Left pending by automatic matching (no amount on the other side), then
// matched by hand one pair at a time.
constexpr size_t LEFT_FOR_MANUAL = 1000;

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A ledger and a statement: four in five statement lines are ledger
// movements booked 0 to 2 days later; the last LEFT_FOR_MANUAL rows of each
// window carry amounts only the other window's row of the same number has,
// dated a year apart, so only a manual match joins them.
void load(AppState& state, size_t n) {
    std::mt19937_64 rng(n);
    state = AppState{};
    state.file1.filename = "Mayor.xlsx";
    state.file2.filename = "Extracto.xlsx";
    for (int w = 1; w <= 2; ++w) state.file(w).records.reserve(n);
    auto add = [&](int w, size_t i, double amount, int day) {
        MovementRecord r;
        r.id = (w == 1 ? "A1_" : "A2_") + std::to_string(i + 2);
        r.row_index = static_cast<int64_t>(i + 2);
        char date[16];
        std::snprintf(date, sizeof date, "2025-%02d-%02d", day / 28 % 12 + 1, day % 28 + 1);
        r.date = date;
        r.date_display = std::string(date + 8, 2) + "/" + std::string(date + 5, 2) + "/2025";
        r.concept_ = (w == 1 ? "Pago proveedor " : "Transferencia ") + std::to_string(i % 900);
        r.amount = amount;
        r.abs_amount = std::fabs(amount);
        state.file(w).records.push_back(std::move(r));
    };
    const size_t paired = n - LEFT_FOR_MANUAL;
    for (size_t i = 0; i < n; ++i) {
        const int day = static_cast<int>(rng() % 300);
        if (i >= paired) {
            const double amount = 9'000'000.0 + static_cast<double>(i);
            add(1, i, amount, day);
            add(2, i, amount, (day + 150) % 300);
            continue;
        }
        const double amount = static_cast<double>(rng() % 50'000'000 + 100) / 100.0;
        add(1, i, amount, day);
        if (i % 5 != 4)
            add(2, i, amount, day + static_cast<int>(rng() % 3));
        else
            add(2, i, static_cast<double>(rng() % 50'000'000 + 100) / 100.0 + 0.005, day);
    }
    state.window_replaced(1);
    state.window_replaced(2);
}

struct Round {
    double wall_ms = 0, cpu_ms = 0;
};

template <class F>
Round timed(F&& f) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    f();
    return {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), thread_cpu_ms() - c0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void expect_ok(benchmark::State& state, const Reply& r, const char* what) {
    if (r.status != 200) state.SkipWithError((std::string(what) + ": " + r.body.substr(0, 200)).c_str());
}

void BM_Actions(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    AppState app;
    load(app, n);
    bench::StepMemory memory;
    memory.begin();
    std::vector<double> automatic, automatic_cpu, match, match_cpu, undo, undo_cpu, reset;
    int64_t groups = 0;
    size_t k = 0;
    for (auto _ : state) {
        Reply r;
        const Round a = timed([&] { r = api_auto_reconcile(app, Json{{"tolerance_days", 3}, {"match_by_ref", false}}).reply; });
        expect_ok(state, r, "automatic matching");
        automatic.push_back(a.wall_ms);
        automatic_cpu.push_back(a.cpu_ms);
        groups = Json::parse(r.body)["groups_created"].get<int64_t>();
        for (int pair = 0; pair < 15; ++pair, ++k) {
            const size_t i = n - LEFT_FOR_MANUAL + k % LEFT_FOR_MANUAL;
            const std::string id1 = "A1_" + std::to_string(i + 2), id2 = "A2_" + std::to_string(i + 2);
            const Round m = timed([&] { r = api_manual_match(app, Json{{"selected_ids_1", {id1}}, {"selected_ids_2", {id2}}}).reply; });
            expect_ok(state, r, "manual match");
            match.push_back(m.wall_ms);
            match_cpu.push_back(m.cpu_ms);
            const std::string group = Json::parse(r.body)["group_info"]["match_id"].get<std::string>();
            const Round u = timed([&] { r = api_unmatch(app, Json{{"match_id", group}}).reply; });
            expect_ok(state, r, "undo");
            undo.push_back(u.wall_ms);
            undo_cpu.push_back(u.cpu_ms);
        }
        reset.push_back(timed([&] { r = api_reset_matches(app).reply; }).wall_ms);
        expect_ok(state, r, "undo of every match");
    }
    memory.end(state);
    state.counters["automatic_ms"] = median(automatic);
    state.counters["automatic_cpu_ms"] = median(automatic_cpu);
    state.counters["manual_match_ms"] = median(match);
    state.counters["manual_match_cpu_ms"] = median(match_cpu);
    state.counters["undo_ms"] = median(undo);
    state.counters["undo_cpu_ms"] = median(undo_cpu);
    state.counters["reset_ms"] = median(reset);
    state.counters["groups"] = static_cast<double>(groups);
    bench::set_goal_ms(state, 150, "goal for manual_match_ms and undo_ms; groups created " + std::to_string(groups));
}

}  // namespace

BENCHMARK(BM_Actions)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
