// Time to read large .xlsx workbooks with read_excel_file: a ledger-like
// sheet of six columns (text dates, entry numbers, concepts, references,
// debit and credit amounts), written once per size with libxlsxwriter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "workbook/workbook_reader.h"

namespace {

// Writes the workbook unless it is already there; constant-memory mode
// stores inline strings, the normal mode a shared-string table.
std::string workbook_bytes(int rows, bool constant_memory) {
    // Holds each workbook's bytes for the life of the process, so asking again for the same size
    // and mode touches no disk.
    static std::map<std::pair<int, bool>, std::string> cache;
    auto key = std::make_pair(rows, constant_memory);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    // Row count and string mode are both in the name, so variants never share a file. A file from
    // an earlier run is reused as it is: after changing the contents written below, delete the old
    // one.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("xlsx_read_bench_" + std::to_string(rows) +
                                        (constant_memory ? "_inline" : "_shared") + ".xlsx");
    if (!std::filesystem::exists(path)) {
        lxw_workbook_options options = {};
        options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
        // Written under a temporary name and renamed once closed, so an interrupted run leaves no
        // partial workbook under the name the exists check looks for.
        const std::string tmp = path.string() + ".part";
        lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Mayor");
        const char* headers[] = {"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"};
        for (lxw_col_t c = 0; c < 6; ++c) worksheet_write_string(ws, 0, c, headers[c], nullptr);
        char buf[96];
        for (int i = 0; i < rows; ++i) {
            const lxw_row_t r = static_cast<lxw_row_t>(i + 1);
            std::snprintf(buf, sizeof buf, "%02d/%02d/2025", i % 28 + 1, i % 12 + 1);
            worksheet_write_string(ws, r, 0, buf, nullptr);
            worksheet_write_number(ws, r, 1, 100 + i, nullptr);
            // Texts repeat every 9000 rows, since 9000 is a multiple of 500. The shared-string
            // table thus stays far smaller than the row count.
            std::snprintf(buf, sizeof buf, "Pago Proveedor %d Ch. #%d", i % 500, 4400 + i % 9000);
            worksheet_write_string(ws, r, 2, buf, nullptr);
            std::snprintf(buf, sizeof buf, "%d", 4400 + i % 9000);
            worksheet_write_string(ws, r, 3, buf, nullptr);
            // At most one of the two amounts is nonzero: row i = 3 gets debit 3000 and credit 0,
            // row i = 4 gets debit 0 and credit 49.
            worksheet_write_number(ws, r, 4, (i % 3 == 0) ? 1000.0 * (i % 977) : 0.0, nullptr);
            worksheet_write_number(ws, r, 5, (i % 3 != 0) ? 12.25 * (i % 4513) : 0.0, nullptr);
        }
        if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write " + tmp);
        std::filesystem::rename(tmp, path);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return cache[key] = out.str();
}

void read_workbook(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool constant_memory = state.range(1) != 0;
    // Fetched before the loop, so neither writing the workbook nor loading it from disk is timed.
    const std::string bytes = workbook_bytes(rows, constant_memory);
    size_t read_rows = 0;
    for (auto _ : state) {
        recon::SheetSet set = recon::read_excel_file(bytes, "Mayor.xlsx");
        read_rows = set.sheets.at(0).second.row_count();
        benchmark::DoNotOptimize(set);
    }
    // The expected count leaves out the header row, which was written in addition to the data
    // rows.
    if (read_rows != static_cast<size_t>(rows)) state.SkipWithError("wrong row count");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    // Linux reports ru_maxrss in KiB. It is the peak of the whole process, so a later benchmark's
    // figure includes whatever an earlier one reached.
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(read_workbook)
    ->ArgNames({"rows", "inline"})
    ->Args({100'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
