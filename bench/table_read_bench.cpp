// Reading and preparing a 100,000-row bank export in the text kinds banks
// send: a semicolon CSV in Windows-1252 with decimal commas and currency
// signs, and an HTML page saved as .xls. Each measurement is the whole
// upload path without the HTTP layer: read_excel_file, mapping detection and
// record preparation. Goal: under 0.3 s each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "reconciler/column_mapping.h"
#include "reconciler/prepare_records.h"
#include "workbook/workbook_reader.h"

namespace {

constexpr int ROWS = 100'000;

// One movement's fields as an Argentine bank writes them.
struct Line {
    char date[16], concept_[64], ref[16], amount[32], balance[32];
};

Line line(int i) {
    Line l{};
    std::snprintf(l.date, sizeof l.date, "%02d/%02d/2025", i % 28 + 1, i % 12 + 1);
    std::snprintf(l.concept_, sizeof l.concept_, "Transferencia a proveedor %d - D\xE9" "bito", i % 997);
    std::snprintf(l.ref, sizeof l.ref, "%08d", 19000 + i);
    const long cents = (static_cast<long>(i) * 7919) % 100'000'000;
    std::snprintf(l.amount, sizeof l.amount, "$ %s%ld.%03ld,%02ld", i % 2 ? "-" : "", cents / 100'000,
                  cents / 100 % 1000, cents % 100);
    std::snprintf(l.balance, sizeof l.balance, "%ld.%03ld,%02ldEUR", cents / 10'000, cents / 10 % 1000, cents % 100);
    return l;
}

const std::string& csv_export() {
    static const std::string bytes = [] {
        std::string s = "Fecha;Concepto;Comprobante;Importe;Saldo\r\n";
        s.reserve(static_cast<size_t>(ROWS) * 100);
        for (int i = 0; i < ROWS; ++i) {
            const Line l = line(i);
            s += l.date; s += ';'; s += l.concept_; s += ';'; s += l.ref; s += ';';
            s += l.amount; s += ';'; s += l.balance; s += "\r\n";
        }
        return s;
    }();
    return bytes;
}

const std::string& html_export() {
    static const std::string bytes = [] {
        std::string s = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                        "</head><body><table border=1>\n<tr><th>Fecha</th><th>Concepto</th><th>Comprobante</th>"
                        "<th>Importe</th><th>Saldo</th></tr>\n";
        s.reserve(static_cast<size_t>(ROWS) * 160);
        for (int i = 0; i < ROWS; ++i) {
            const Line l = line(i);
            s += "<tr><td>"; s += l.date; s += "</td><td>"; s += l.concept_; s += "</td><td>"; s += l.ref;
            s += "</td><td>"; s += l.amount; s += "</td><td>"; s += l.balance; s += "</td></tr>\n";
        }
        s += "</table></body></html>";
        return s;
    }();
    return bytes;
}

void read_and_prepare(benchmark::State& state, const std::string& bytes, const char* name) {
    size_t records = 0;
    for (auto _ : state) {
        recon::SheetSet set = recon::read_excel_file(bytes, name);
        const recon::CellTable& table = set.sheets.at(0).second;
        const auto mapping = recon::detect_column_mappings(table);
        recon::RecordList list = recon::prepare_records(table, mapping, "A2");
        records = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (records != static_cast<size_t>(ROWS)) state.SkipWithError("wrong record count");
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["rows/s"] = benchmark::Counter(ROWS, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CsvReadAndPrepare(benchmark::State& state) { read_and_prepare(state, csv_export(), "movimientos.csv"); }
void BM_HtmlReadAndPrepare(benchmark::State& state) { read_and_prepare(state, html_export(), "movimientos.xls"); }

BENCHMARK(BM_CsvReadAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HtmlReadAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
