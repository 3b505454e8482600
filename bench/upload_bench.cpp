// Uploading a 100,000-row ledger (.xlsx, six columns, shared strings) through
// the API, as the server handles the request: the JSON body with the
// workbook in Base64, decoding, reading, mapping detection, record
// preparation and the reply. The workbook is also left on disk for
// bench/side_by_side.sh, which reads the same file with other tools.
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "http/router.h"
#include "http/process.h"
#include "session/session_runtime.h"
#include "state/state.h"
#include "intake/original_data.h"
#include "bench_goal.h"
#include "support/base64_text.h"
#include "workbook/zip_package.h"

namespace {

std::filesystem::path workbook_path(int rows) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "conciliador_bench";
    std::filesystem::create_directories(dir);
    return dir / ("ledger_" + std::to_string(rows) + ".xlsx");
}

std::string ledger_workbook(int rows) {
    const std::filesystem::path path = workbook_path(rows);
    if (!std::filesystem::exists(path)) {
        const std::string tmp = path.string() + ".part";
        lxw_workbook* wb = workbook_new(tmp.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Mayor");
        const char* headers[] = {"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"};
        for (lxw_col_t c = 0; c < 6; ++c) worksheet_write_string(ws, 0, c, headers[c], nullptr);
        char buf[96];
        for (int i = 0; i < rows; ++i) {
            const auto r = static_cast<lxw_row_t>(i + 1);
            std::snprintf(buf, sizeof buf, "%02d/%02d/2025", i % 28 + 1, i % 12 + 1);
            worksheet_write_string(ws, r, 0, buf, nullptr);
            worksheet_write_number(ws, r, 1, 100 + i, nullptr);
            std::snprintf(buf, sizeof buf, "Pago Proveedor %d Ch. #%d", i % 500, 4400 + i);
            worksheet_write_string(ws, r, 2, buf, nullptr);
            std::snprintf(buf, sizeof buf, "CH-%d", 4400 + i);
            worksheet_write_string(ws, r, 3, buf, nullptr);
            worksheet_write_number(ws, r, 4, (i % 3 == 0) ? 1000.0 + 0.25 * (i % 977) : 0.0, nullptr);
            worksheet_write_number(ws, r, 5, (i % 3 != 0) ? 12.25 * (i % 4513 + 1) : 0.0, nullptr);
        }
        if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write " + tmp);
        std::filesystem::rename(tmp, path);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using testing_support::base64;

// Resident memory of this process, in bytes: now, and the peak since the
// last reset_peak_memory() (Linux; zero elsewhere).
struct ResidentMemory {
    uint64_t now = 0, peak = 0;
};

ResidentMemory resident_memory() {
    ResidentMemory m;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) m.now = std::stoull(line.substr(6)) * 1024;
        if (line.rfind("VmHWM:", 0) == 0) m.peak = std::stoull(line.substr(6)) * 1024;
    }
    return m;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Unpacked size of the workbook's worksheet part.
uint64_t sheet_xml_bytes(const std::string& xlsx) {
    std::optional<recon::ZipPackage> pkg = recon::open_zip_package(xlsx);
    if (!pkg) return 0;
    const auto xml = recon::read_zip_entry(*pkg, "xl/worksheets/sheet1.xml", recon::PartRole::sheet);
    return xml ? xml->size() : 0;
}

// What the upload left in the state: every record's identity, dates, amounts
// and original cells, as a digest.
uint64_t records_digest(const recon::RecordList& records, const recon::CellTable* source) {
    uint64_t h = bench::digest("");
    for (const auto& r : records) {
        h = bench::digest(r.id, h);
        h = bench::digest(r.date.value_or("-"), h);
        h = bench::digest(r.concept_, h);
        h = bench::digest(r.ref_norm, h);
        h = bench::digest(std::to_string(r.amount), h);
        recon::CellValue scratch;
        if (const auto row = recon::original_row(r, source))
            for (size_t c = 0; c < source->column_count(); ++c)
                h = bench::digest(recon::text_form(recon::original_cell(*source, source->row_view(), *row, c, scratch)), h);
    }
    return h;
}

void BM_UploadLedger(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string xlsx = ledger_workbook(rows);
    recon::Request req;
    req.method = "POST";
    req.target = "/api/upload";
    req.body = R"({"file_num": 1, "filename": "Mayor.xlsx", "content_b64": ")" + base64(xlsx) + "\"}";
    recon::ServerConfig config;
    const recon::ReconciliationHandler handler{config};
    // The program sets up its allocator and opens its session before
    // serving; the upload is saved in it (here in memory, as with
    // --memory-only).
    static const bool sessions_started = [] {
        recon::keep_large_blocks_returnable();
        recon::SessionOptions memory;
        memory.memory_only = true;
        recon::start_sessions(recon::SESSION, memory, recon::STATE);
        return true;
    }();
    (void)sessions_started;
    // The peak of one upload into an empty window, above what the process
    // held before (the request and the workbook): the timed uploads below
    // replace a window that is still held while its successor is read.
    recon::STATE.file1 = recon::LoadedFile{};
    recon::release_free_memory();
    reset_peak_memory();
    const ResidentMemory before = resident_memory();
    (void)handler.handle(req);
    const ResidentMemory after = resident_memory();
    const double upload_peak_mb = static_cast<double>(after.peak - std::min(after.peak, before.now)) / 1e6;
    const double sheet_mb = static_cast<double>(sheet_xml_bytes(xlsx)) / 1e6;
    std::string reply;
    for (auto _ : state) {
        recon::Response response = handler.handle(req);
        reply = std::move(response.reply.body);
    }
    const std::string expected = "\"records_count\": " + std::to_string(rows);
    if (reply.find(expected) == std::string::npos) {
        state.SkipWithError(("the upload did not give " + expected + ": " + reply.substr(0, 200)).c_str());
        return;
    }
    if (recon::STATE.file1.records.size() != static_cast<size_t>(rows)) {
        state.SkipWithError("wrong number of records in the state");
        return;
    }
    // The records of this generated ledger as the upload has always prepared them.
    const uint64_t digest = records_digest(recon::STATE.file1.records, recon::STATE.file1.df());
    if (rows == 100000 && digest != 0xfa779f092807e38aull) {
        state.SkipWithError(("records differ: digest " + bench::hex(digest)).c_str());
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = static_cast<double>(xlsx.size()) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["sheet_xml_MB"] = sheet_mb;
    state.counters["upload_peak_MB"] = upload_peak_mb;
    state.counters["peak_goal_MB"] = 5 * sheet_mb;
    bench::set_goal_ms(state, 250, "one upload's peak " + std::to_string(static_cast<int>(upload_peak_mb)) +
                                       " MB, goal <= 5 x sheet XML = " + std::to_string(static_cast<int>(5 * sheet_mb)) +
                                       " MB; records digest " + bench::hex(digest) +
                                       (rows == 100000 ? " as expected" : ""));
}
BENCHMARK(BM_UploadLedger)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UploadLedger)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
