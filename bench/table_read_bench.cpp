// Reading and preparing a 100,000-row bank export in the text kinds banks
// send: a semicolon CSV in Windows-1252 with decimal commas and currency
// signs, and an HTML page saved as .xls. Each measurement is the whole
// upload path without the HTTP layer: read_excel_file and
// read_uploaded_sheet. Goal: under 0.3 s each; the balance check under 5 %
// of an upload.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <string>

#include "intake/balance_check.h"
#include "intake/column_mapping.h"
#include "intake/prepare_records.h"
#include "intake/sheet_reading.h"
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

// The upload path without the HTTP layer: read_excel_file, then
// read_uploaded_sheet (header row, mapping, records, balance check and
// reading report).
void read_and_prepare(benchmark::State& state, const std::string& bytes, const char* name) {
    size_t records = 0;
    for (auto _ : state) {
        recon::SheetSet set = recon::read_excel_file(bytes, name);
        recon::SheetReading reading = recon::read_uploaded_sheet(set.sheets.at(0).second, name, Window::statement);
        records = reading.records.size();
        benchmark::DoNotOptimize(reading.records.data());
    }
    if (records != static_cast<size_t>(ROWS)) state.SkipWithError("wrong record count");
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["rows/s"] = benchmark::Counter(ROWS, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("goal < 300 ms");
}

// The balance check alone, on the records of the same upload, and its
// share of the whole upload (goal: under 5 %).
// Thread CPU time in seconds: the share stays meaningful on a busy machine.
double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void balance_share(benchmark::State& state, const std::string& bytes, const char* name) {
    recon::SheetSet set = recon::read_excel_file(bytes, name);
    const recon::CellTable& table = set.sheets.at(0).second;
    const auto mapping = recon::detect_column_mappings(table);
    recon::PreparationNotes notes;
    recon::RecordList records = recon::prepare_records(table, mapping, "A2", &notes);
    double upload_s = 0, check_s = 0;
    size_t checked = 0;
    for (auto _ : state) {
        const double t0 = cpu_now();
        auto check = recon::check_balances(table, mapping, records, notes);
        const double t1 = cpu_now();
        state.PauseTiming();
        const double t2 = cpu_now();
        recon::SheetSet again = recon::read_excel_file(bytes, name);
        recon::SheetReading reading = recon::read_uploaded_sheet(again.sheets.at(0).second, name, Window::statement);
        const double t3 = cpu_now();
        benchmark::DoNotOptimize(reading.records.data());
        state.ResumeTiming();
        checked = check ? check->checked : 0;
        check_s += t1 - t0;
        upload_s += t3 - t2;
    }
    if (checked + 1 < static_cast<size_t>(ROWS)) state.SkipWithError("the balance check did not run over the rows");
    state.counters["upload_cpu_ms"] = upload_s * 1e3 / static_cast<double>(state.iterations());
    state.counters["check_cpu_ms"] = check_s * 1e3 / static_cast<double>(state.iterations());
    state.counters["balance_pct"] = 100.0 * check_s / upload_s;
    state.SetLabel("goal balance_pct < 5");
}

void BM_CsvReadAndPrepare(benchmark::State& state) { read_and_prepare(state, csv_export(), "movimientos.csv"); }
void BM_HtmlReadAndPrepare(benchmark::State& state) { read_and_prepare(state, html_export(), "movimientos.xls"); }
void BM_CsvBalanceCheckShare(benchmark::State& state) { balance_share(state, csv_export(), "movimientos.csv"); }

BENCHMARK(BM_CsvReadAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HtmlReadAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CsvBalanceCheckShare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
