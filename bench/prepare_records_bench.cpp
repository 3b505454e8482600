// prepare_records over a generated table of 1,000,000 rows: text dates, text
// concepts, text references and real amounts, in both amount rules.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "intake/column_mapping.h"
#include "intake/prepare_records.h"

namespace {

using recon::CellTable;
using recon::CellValue;
using recon::ColumnKind;

// Row count shared by the table builder, the record-count check and the items-per-second figure,
// so all three change together.
constexpr size_t ROWS = 1'000'000;

// Built once, on the first call, then shared by reference by all the benchmarks. Callers fetch it
// before their timing loop, so generating the rows is not measured.
const CellTable& generated_table() {
    static const CellTable table = [] {
        std::vector<CellValue> fecha, concepto, comprobante, debe, haber, importe;
        // The list holds pointers because a list of the vectors themselves would reserve space in
        // copies.
        for (auto* v : {&fecha, &concepto, &comprobante, &debe, &haber, &importe}) v->reserve(ROWS);
        char buf[96];
        for (size_t i = 0; i < ROWS; ++i) {
            // Days stop at 28 so that each date exists in any month; row 0 gives 01/01/2020, and
            // the dates repeat every 84 rows.
            std::snprintf(buf, sizeof buf, "%02zu/%02zu/20%02zu", i % 28 + 1, i % 12 + 1, 20 + i % 6);
            fecha.emplace_back(std::string(buf));
            std::snprintf(buf, sizeof buf, "Pago Proveedor %zu Distribuidora Norte Ch. #%zu", i % 997, 4400 + i);
            concepto.emplace_back(std::string(buf));
            // Both formats take the same single size_t: row 3 gives REC-000003, row 4 gives
            // 00000004.
            std::snprintf(buf, sizeof buf, i % 3 == 0 ? "REC-%06zu" : "%08zu", i);
            comprobante.emplace_back(std::string(buf));
            // The added 0.25 keeps every amount above zero. Row 1 gives 7919 / 100 + 0.25 = 79.44;
            // being odd it is a credit, so Debe is 0, Haber 79.44 and Importe -79.44.
            double amount = static_cast<double>((i * 7919) % 10'000'000) / 100.0 + 0.25;
            bool credit = i % 2 == 1;
            debe.emplace_back(credit ? 0.0 : amount);
            haber.emplace_back(credit ? amount : 0.0);
            importe.emplace_back(credit ? -amount : amount);
        }
        CellTable t;
        t.add_column("Fecha", ColumnKind::mixed, std::move(fecha));
        t.add_column("Concepto", ColumnKind::mixed, std::move(concepto));
        t.add_column("Nro_Comprobante", ColumnKind::mixed, std::move(comprobante));
        t.add_column("Debe", ColumnKind::real, std::move(debe));
        t.add_column("Haber", ColumnKind::real, std::move(haber));
        t.add_column("Importe", ColumnKind::real, std::move(importe));
        return t;
    }();
    return table;
}

// Names the columns for both amount rules, so the two runs differ only in amount_mode.
nlohmann::ordered_json mapping(const char* mode) {
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["date_col"] = "Fecha";
    m["concept_col"] = "Concepto";
    m["ref_col"] = "Nro_Comprobante";
    m["amount_mode"] = mode;
    m["amount_col"] = "Importe";
    m["debe_col"] = "Debe";
    m["haber_col"] = "Haber";
    return m;
}

void run(benchmark::State& state, const char* mode) {
    const CellTable& table = generated_table();
    const auto m = mapping(mode);
    for (auto _ : state) {
        // The list is destroyed at the end of each pass, so the measured time includes freeing the
        // records.
        recon::RecordList records = recon::prepare_records(table, m, "A1");
        benchmark::DoNotOptimize(records.data());
        if (records.size() != ROWS) state.SkipWithError("wrong record count");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ROWS));
}

void BM_PrepareRecordsSingle(benchmark::State& state) { run(state, "single"); }
void BM_PrepareRecordsDebeHaber(benchmark::State& state) { run(state, "debe_haber"); }

void BM_DetectColumnMappings(benchmark::State& state) {
    const CellTable& table = generated_table();
    for (auto _ : state) benchmark::DoNotOptimize(recon::detect_column_mappings(table));
}

// Three fixed passes bound the run time; column detection below leaves the count to the library.
BENCHMARK(BM_PrepareRecordsSingle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareRecordsDebeHaber)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetectColumnMappings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
