// Reading a 500-page statement: a ruled table of 40 movements on every page,
// and the same movements written as text lines. Reports pages per second and
// the process's peak resident memory. Goal: under 1 s for the 500 pages.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/pdf_test_builder.h"
#include "pdf_extractor/pdf_extractor.h"

namespace {

constexpr int PAGES = 500;
constexpr int ROWS_PER_PAGE = 40;

// Everything follows from n, so both statements hold the same movements. For n = 1234 the row is
// "03/09/2025", "101234", "Transferencia proveedor 70", "-236.234,50"; only multiples of 3 are
// positive.
std::vector<std::string> movement(int n) {
    char date[16], amount[32];
    std::snprintf(date, sizeof date, "%02d/09/2025", 1 + n % 28);
    std::snprintf(amount, sizeof amount, "%s%d.%03d,50", n % 3 ? "-" : "", 1 + n % 999, n % 1000);
    return {date, std::to_string(100000 + n), "Transferencia proveedor " + std::to_string(n % 97), amount};
}

// The static is built on the first call and reused afterwards. The benchmark calls this before its
// loop, so building the PDF is not timed.
const std::string& ruled_statement() {
    static const std::string pdf = [] {
        // Five vertical edges enclose the four columns.
        const std::vector<double> xs = {30, 90, 160, 430, 560};
        std::vector<pdftest::Page> pages;
        for (int p = 0; p < PAGES; ++p) {
            std::vector<std::vector<std::string>> rows = {{"Fecha", "Comprobante", "Concepto", "Importe"}};
            for (int r = 0; r < ROWS_PER_PAGE; ++r) rows.push_back(movement(p * ROWS_PER_PAGE + r));
            std::vector<double> ys;
            // A table needs one more horizontal edge than it has rows: 41 rows with the header
            // give 42 edges, from 60 to 798, which stay between the title at 40 and the page label
            // at 820.
            for (size_t i = 0; i <= rows.size(); ++i) ys.push_back(60 + 18.0 * static_cast<double>(i));
            pdftest::PageBuilder pb;
            pb.text(30, 40, "Banco Ejemplo S.A. - Extracto de cuenta corriente");
            pdftest::ruled_table(pb, xs, ys, rows);
            pb.text(30, 820, "Hoja " + std::to_string(p + 1));
            pages.push_back(pb.done());
        }
        return pdftest::build_pdf(pages);
    }();
    return pdf;
}

const std::string& text_statement() {
    static const std::string pdf = [] {
        std::vector<pdftest::Page> pages;
        for (int p = 0; p < PAGES; ++p) {
            pdftest::PageBuilder pb;
            pb.text(30, 40, "Banco Ejemplo S.A. - Extracto de cuenta corriente");
            pb.text(30, 60, "Fecha Comprobante Concepto Importe");
            for (int r = 0; r < ROWS_PER_PAGE; ++r) {
                std::vector<std::string> m = movement(p * ROWS_PER_PAGE + r);
                // The first movement sits at 80, below the header line at 60, and the last at 80 +
                // 18 * 39 = 782, above the page label.
                double baseline = 80 + 18.0 * r;
                pb.text(30, baseline, m[0]).text(90, baseline, m[1]).text(160, baseline, m[2]).text(430, baseline, m[3]);
            }
            pb.text(30, 820, "Hoja " + std::to_string(p + 1));
            pages.push_back(pb.done());
        }
        return pdftest::build_pdf(pages);
    }();
    return pdf;
}

void report(benchmark::State& state, size_t rows) {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // PAGES is the work of one iteration; this flag multiplies it by the iteration count and
    // divides by the elapsed time, so 3 iterations in 1.5 s show 1000 pages per second.
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(PAGES), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = static_cast<double>(rows);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process, so it
    // includes building the PDF and any benchmark run earlier.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RuledStatement500Pages(benchmark::State& state) {
    const std::string& pdf = ruled_statement();
    size_t rows = 0;
    for (auto _ : state) {
        recon::SheetSet sheets = recon::extract_pdf_data(pdf);
        // Only the first sheet is counted, so the check after the loop passes only if the
        // movements of all 500 pages end up in one table.
        rows = sheets.sheets[0].second.row_count();
        benchmark::DoNotOptimize(rows);
    }
    // The expected count is 500 * 40 = 20,000, without the header repeated on each page. It is
    // checked once, on the last iteration's result.
    if (rows != static_cast<size_t>(PAGES * ROWS_PER_PAGE)) state.SkipWithError("wrong number of movements");
    report(state, rows);
}

void BM_TextStatement500Pages(benchmark::State& state) {
    const std::string& pdf = text_statement();
    size_t rows = 0;
    for (auto _ : state) {
        recon::SheetSet sheets = recon::extract_pdf_data(pdf);
        rows = sheets.sheets[0].second.row_count();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != static_cast<size_t>(PAGES * ROWS_PER_PAGE)) state.SkipWithError("wrong number of movements");
    report(state, rows);
}

}  // namespace

BENCHMARK(BM_RuledStatement500Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextStatement500Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
