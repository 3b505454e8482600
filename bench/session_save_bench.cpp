// Saving and restoring a session at 100,000 movements per window: the time
// an upload's save adds to the upload, a matching action's save (manual match,
// unmatch, automatic matching of the whole pair) and the restore at start.
// The requests go through the same handlers and saving code as the server,
// into a database file in a temporary data directory.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "api/api.h"
#include "session/file_hash.h"
#include "api/request_fields.h"
#include "session/action_record.h"
#include "session/session_runtime.h"
#include "support/base64_text.h"

namespace {

using namespace recon;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROWS = 100'000;
// The last rows of the bank statement carry dates a year away, so automatic
// matching leaves them for manual matching.
constexpr int LEFT_FOR_MANUAL = 2'000;

using testing_support::base64;

// A ledger (window 1) or statement (window 2) with the same amounts row by row.
std::string window_workbook(int window) {
    const fs::path path = fs::temp_directory_path() / ("session_bench_" + std::to_string(window) + "_" +
                                                       std::to_string(ROWS) + ".xlsx");
    if (!fs::exists(path)) {
        const std::string tmp = path.string() + ".part";
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, window == 1 ? "Mayor" : "Extracto");
        const char* headers[] = {"Fecha", "Concepto", "Comprobante", "Importe"};
        for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(ws, 0, c, headers[c], nullptr);
        char buf[96];
        for (int i = 0; i < ROWS; ++i) {
            const lxw_row_t r = static_cast<lxw_row_t>(i + 1);
            const bool far = window == 2 && i >= ROWS - LEFT_FOR_MANUAL;
            std::snprintf(buf, sizeof buf, "%02d/%02d/%d", i % 28 + 1, i % 12 + 1, far ? 2024 : 2025);
            worksheet_write_string(ws, r, 0, buf, nullptr);
            std::snprintf(buf, sizeof buf, "%s %d", window == 1 ? "Cobranza cliente" : "Transferencia", i % 700);
            worksheet_write_string(ws, r, 1, buf, nullptr);
            std::snprintf(buf, sizeof buf, "%d", 100000 + i);
            worksheet_write_string(ws, r, 2, buf, nullptr);
            worksheet_write_number(ws, r, 3, 100.0 + i + (i % 100) / 100.0, nullptr);
        }
        if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write " + tmp);
        fs::rename(tmp, path);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Processor time of this thread, in milliseconds: on a busy machine the wall
// time of a step also holds the time others had the processor.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Times {
    double action = 0, action_cpu = 0, save = 0, save_cpu = 0;
};

struct Fixture {
    fs::path data_dir;
    std::string upload_1, upload_2;  // request bodies
    Json body_1, body_2;

    Fixture() {
        data_dir = fs::temp_directory_path() / ("session_bench_data_" + std::to_string(::getpid()));
        fs::remove_all(data_dir);
        body_1 = Json{{"file_num", 1}, {"filename", "Mayor.xlsx"}, {"content_b64", base64(window_workbook(1))}};
        body_2 = Json{{"file_num", 2}, {"filename", "Extracto.xlsx"}, {"content_b64", base64(window_workbook(2))}};
        start();
    }
    ~Fixture() {
        close_sessions(SESSION);
        fs::remove_all(data_dir);
    }
    void start() {
        close_sessions(SESSION);
        SESSION = SessionRuntime{};
        STATE = AppState{};
        SessionOptions options;
        options.data_dir = data_dir;
        start_sessions(SESSION, options, STATE);
    }
    // An upload as the server runs it: the change is saved under the state
    // lock right after the new window is stored, with the file as the upload
    // decoded it and the hash worked out while the file was read.
    Times upload(const Json& body) {
        Times t;
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        PreparedUpload prepared = prepare_upload(body, nullptr);
        ActionReply r = store_upload(STATE, prepared);
        t.action_cpu = thread_cpu_ms() - c0;
        t.action = ms_since(t0);
        if (r.reply.status != 200 || !r.record) throw std::runtime_error("/api/upload: " + r.reply.body);
        const auto t1 = Clock::now();
        const double c1 = thread_cpu_ms();
        save_action(SESSION, STATE, *r.record);
        t.save_cpu = thread_cpu_ms() - c1;
        t.save = ms_since(t1);
        if (SESSION.needs_full_save) throw std::runtime_error("saving failed: " + SESSION.save_error);
        return t;
    }

    // One request as the handler runs it: the change, then its save. Returns
    // the time of each part in milliseconds.
    Times act(const std::string& path, const Json& body, ActionReply (*fn)(AppState&, const Json&)) {
        Times t;
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        ActionReply r = fn(STATE, body);
        t.action_cpu = thread_cpu_ms() - c0;
        t.action = ms_since(t0);
        if (r.reply.status != 200 || !r.record) throw std::runtime_error(path + ": " + r.reply.body);
        const auto t1 = Clock::now();
        const double c1 = thread_cpu_ms();
        save_action(SESSION, STATE, *r.record);
        t.save_cpu = thread_cpu_ms() - c1;
        t.save = ms_since(t1);
        if (SESSION.needs_full_save) throw std::runtime_error("saving failed: " + SESSION.save_error);
        return t;
    }
    void load_both() {
        upload(body_1);
        upload(body_2);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_UploadSave(benchmark::State& state) {
    Fixture& f = fixture();
    double upload_ms = 0, upload_cpu_ms = 0, save_ms = 0, save_cpu_ms = 0;
    for (auto _ : state) {
        Times t = f.upload(f.body_1);
        upload_ms += t.action;
        upload_cpu_ms += t.action_cpu;
        save_ms += t.save;
        save_cpu_ms += t.save_cpu;
        state.SetIterationTime(t.save / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["upload_ms"] = upload_ms / n;
    state.counters["save_ms"] = save_ms / n;
    state.counters["save_cpu_ms"] = save_cpu_ms / n;
    state.counters["upload_cpu_ms"] = upload_cpu_ms / n;
    state.counters["save_added_pct"] = 100.0 * save_ms / upload_ms;
    state.counters["save_added_cpu_pct"] = 100.0 * save_cpu_ms / upload_cpu_ms;
    // The file's SHA-256 is worked out on another thread while the file is
    // read, outside the figures above: its own processor time.
    const std::string bytes = decode_base64(f.body_1["content_b64"].get<std::string>());
    const double h0 = thread_cpu_ms();
    benchmark::DoNotOptimize(sha256_hex(bytes));
    state.counters["hash_beside_cpu_ms"] = thread_cpu_ms() - h0;
}

void BM_ManualMatchAndUnmatchSave(benchmark::State& state) {
    Fixture& f = fixture();
    f.load_both();
    f.act("/api/auto_reconcile", Json{{"tolerance_days", 3}, {"match_by_ref", false}}, api_auto_reconcile);
    double match_ms = 0, unmatch_ms = 0, match_cpu = 0, unmatch_cpu = 0;
    int64_t rows = 0;
    int k = 0;
    for (auto _ : state) {
        const int i = ROWS - LEFT_FOR_MANUAL + (k++ % LEFT_FOR_MANUAL);
        const std::string id = format_match_id(STATE.next_match_id);
        Json pair{{"selected_ids_1", {"A1_" + std::to_string(i + 1)}}, {"selected_ids_2", {"A2_" + std::to_string(i + 1)}}};
        Times m = f.act("/api/manual_match", pair, api_manual_match);
        rows += SESSION.last_save_rows;
        Times u = f.act("/api/unmatch", Json{{"match_id", id}}, api_unmatch);
        match_ms += m.save;
        match_cpu += m.save_cpu;
        unmatch_ms += u.save;
        unmatch_cpu += u.save_cpu;
        state.SetIterationTime(m.save / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["match_save_ms"] = match_ms / n;
    state.counters["match_save_cpu_ms"] = match_cpu / n;
    state.counters["unmatch_save_ms"] = unmatch_ms / n;
    state.counters["unmatch_save_cpu_ms"] = unmatch_cpu / n;
    state.counters["rows_per_match_save"] = static_cast<double>(rows) / n;
    state.counters["groups"] = static_cast<double>(STATE.match_groups.size());
}

void BM_AutoReconcileSave(benchmark::State& state) {
    Fixture& f = fixture();
    f.load_both();
    double auto_ms = 0, save_ms = 0, save_cpu = 0;
    for (auto _ : state) {
        f.act("/api/reset_matches", Json::object(), [](AppState& s, const Json&) { return api_reset_matches(s); });
        Times t = f.act("/api/auto_reconcile", Json{{"tolerance_days", 3}, {"match_by_ref", false}}, api_auto_reconcile);
        auto_ms += t.action;
        save_ms += t.save;
        save_cpu += t.save_cpu;
        state.SetIterationTime(t.save / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["auto_ms"] = auto_ms / n;
    state.counters["save_ms"] = save_ms / n;
    state.counters["save_cpu_ms"] = save_cpu / n;
    state.counters["groups"] = static_cast<double>(STATE.match_groups.size());
}

void BM_Restore(benchmark::State& state) {
    Fixture& f = fixture();
    f.load_both();
    f.act("/api/auto_reconcile", Json{{"tolerance_days", 3}, {"match_by_ref", false}}, api_auto_reconcile);
    const size_t groups = STATE.match_groups.size();
    double cpu = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        f.start();
        cpu += thread_cpu_ms() - c0;
        state.SetIterationTime(ms_since(t0) / 1000.0);
        if (STATE.match_groups.size() != groups || STATE.file2.records.size() != static_cast<size_t>(ROWS))
            state.SkipWithError("restore gave another state");
    }
    state.counters["groups"] = static_cast<double>(groups);
    // The second window is read on another thread, so this is a lower bound.
    state.counters["main_thread_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

BENCHMARK(BM_UploadSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ManualMatchAndUnmatchSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AutoReconcileSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Restore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
