// Writing the whole state of 100,000 records per window as the JSON reply.
#include <benchmark/benchmark.h>

#include "api/api.h"
#include "api/json_writer.h"
#include "bench_goal.h"

using namespace recon;

namespace {

// A window of n records and the table they were read from.
void make_window(LoadedFile& f, const std::string& prefix, size_t n) {
    RecordList& out = f.records;
    out.resize(n);
    std::vector<CellValue> fecha, concepto, comprobante, importe;
    for (size_t i = 0; i < n; ++i) {
        MovementRecord& r = out[i];
        r.id = prefix + "_" + std::to_string(i + 1);
        r.row_index = static_cast<int64_t>(i + 1);
        // Pads days below 10: i = 8 gives "09", i = 9 gives "10", and i = 28 starts again at "01".
        r.date = "2025-09-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
        r.date_display = "01/09/2025";
        r.concept_ = "Transferencia recibida cliente número " + std::to_string(i);
        r.ref = std::to_string(40000 + i);
        r.ref_norm = r.ref;
        // Signs alternate and the size grows by 0.37: 1000.00, -1000.37, 1000.74.
        r.amount = (i % 2 ? -1.0 : 1.0) * (1000.0 + static_cast<double>(i) * 0.37);
        r.abs_amount = std::abs(r.amount);
        // One record in three is matched, with consecutive numbers: i = 0, 3 and 6 get 1, 2 and 3.
        // The same index gets the same match id in both windows.
        if (i % 3 == 0) {
            r.status = STATUS_MATCHED;
            r.match_id = format_match_id(static_cast<int64_t>(i / 3 + 1));
            r.matched_with = {Json("A2_" + std::to_string(i + 1))};
            r.match_notes = "Coincidencia por Importe ($1,000.00) (misma fecha)";
        }
        // Copied from the finished record, so the table agrees with it.
        fecha.emplace_back(r.date_display);
        concepto.emplace_back(r.concept_);
        comprobante.emplace_back(r.ref);
        importe.emplace_back(r.amount);
    }
    CellTable t;
    t.add_column("Fecha", ColumnKind::mixed, std::move(fecha));
    t.add_column("Concepto", ColumnKind::mixed, std::move(concepto));
    t.add_column("Comprobante", ColumnKind::mixed, std::move(comprobante));
    t.add_column("Importe", ColumnKind::real, std::move(importe));
    // Stored under the file's current sheet name, so the table is the one that name refers to.
    f.sheets.sheets.emplace_back(f.current_sheet, std::move(t));
}

// Both hold for 100,000 records per window only, and must be renewed together when make_window or
// the reply's format changes on purpose.
constexpr size_t EXPECTED_SIZE = 102305122;
constexpr uint64_t EXPECTED_DIGEST = 0xc8fa5875e06df6a1;

void BM_StateReply(benchmark::State& st) {
    AppState state;
    make_window(state.file1, "A1", static_cast<size_t>(st.range(0)));
    make_window(state.file2, "A2", static_cast<size_t>(st.range(0)));
    std::string body;
    for (auto _ : st) {
        Reply r = api_state(state);
        benchmark::DoNotOptimize(r.body.data());
        // Keeps the last reply for the checks after the loop, without copying some 100 MB.
        body = std::move(r.body);
    }
    // Decimal megabytes: 102305122 bytes show as about 102.3.
    st.counters["reply_MB"] = static_cast<double>(body.size()) / 1e6;
    // The library wants the total over the iterations, from which it derives bytes per second.
    st.SetBytesProcessed(static_cast<int64_t>(body.size()) * st.iterations());
    // The reply of these generated windows, as the plain writer wrote it.
    const uint64_t got = bench::digest(body);
    // Other sizes have no expected reply and skip the comparison.
    if (st.range(0) == 100000 && (body.size() != EXPECTED_SIZE || got != EXPECTED_DIGEST)) {
        st.SkipWithError(("reply differs: " + std::to_string(body.size()) + " bytes, digest " + bench::hex(got))
                             .c_str());
        return;
    }
    bench::set_goal_ms(st, 400, "reply digest " + bench::hex(got) + " as expected");
}
BENCHMARK(BM_StateReply)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
