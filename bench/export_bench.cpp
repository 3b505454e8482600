// Time, output size and peak memory of the two XLSX reports for large
// windows (100,000 and 1,000,000 records each). The memory is the peak over
// what the windows already hold (goal at 1,000,000: 300 MiB).
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "reconciler/summary.h"
#include "excel_exporter/matches_sheet.h"
#include "excel_exporter/reconciliation_workbook.h"
#include "excel_exporter/single_export.h"
#include "excel_exporter/xlsx_deflate.h"
#include "bench_goal.h"
#include "workbook/zip_package.h"
#include "intake/records.h"

namespace {

using namespace recon;

// Pads with a leading zero, so 3 becomes "03" and 28 stays "28"; a longer number is printed whole,
// not cut. The 24 bytes hold the longest 64-bit value with its sign and terminator.
std::string two_digits(int64_t n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
    return buf;
}

// Window 1 looks like a ledger (six source columns, debit and credit), window
// 2 like a bank statement (four columns, signed amounts). Four records in
// five are paired one to one; every hundredth group joins three ledger
// records to one bank record.
struct Windows {
    RecordList ledger, bank;
    CellTable ledger_table, bank_table;  // what the records were read from
};

// Derives every value from the record number alone, with no random source, so the same n gives the
// same windows on each run and the reports can be held to fixed digests. Cells are gathered by
// column beside the records, the tables are built from them, and the matches are written last,
// onto the records only. A value changed here changes the reports, and the expected digests below
// with them.
Windows make_windows(size_t n) {
    Windows w;
    std::vector<std::vector<CellValue>> ledger_cells(6), bank_cells(4);
    w.ledger.reserve(n);
    w.bank.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const auto k = static_cast<int64_t>(i + 1);
        // The day stays within 1 to 28: k = 1 gives 02/09/2025, k = 27 gives 28/09/2025 and k = 28
        // starts again at 01/09/2025.
        const std::string date = two_digits(k % 28 + 1) + "/09/2025";
        // Rounded to whole cents, then raised by 1.0 so that no amount is zero: k = 1 gives 7919 *
        // 1.25 = 9898.75, rounded to 9899, then 98.99 + 1.0 = 99.99. The product needs the 64-bit
        // k, since 7919 * 1,000,000 does not fit in 32 bits.
        const double amount = std::round(static_cast<double>((k * 7919) % 1000000) * 1.25) / 100.0 + 1.0;
        // A credit puts the amount in haber, so debe - haber comes out negative; the bank record
        // takes the same sign, and record k has one signed amount in both windows.
        const bool credit = k % 3 == 0;

        MovementRecord a;
        a.id = "A1_" + std::to_string(k);
        a.row_index = k;
        a.date = "2025-09-" + two_digits(k % 28 + 1);
        a.date_display = date;
        a.concept_ = "Pago Proveedor Distribuidora Norte Ch. #" + std::to_string(4400 + k);
        a.ref = std::to_string(100 + k);
        a.ref_norm = a.ref;
        a.debe = credit ? 0.0 : amount;
        a.haber = credit ? amount : 0.0;
        a.amount = a.debe - a.haber;
        a.abs_amount = amount;
        // Built while the record still holds its texts, before the push_back below moves it away.
        // The order must follow ledger_names and ledger_kinds, as only the position ties a cell to
        // its column.
        const CellValue ledger_row[] = {date, 100 + k, a.concept_, "CH-" + std::to_string(k), a.debe, a.haber};
        for (size_t c = 0; c < 6; ++c) ledger_cells[c].push_back(ledger_row[c]);
        w.ledger.push_back(std::move(a));

        MovementRecord b;
        b.id = "A2_" + std::to_string(k);
        b.row_index = k;
        b.date = "2025-09-" + two_digits(k % 28 + 1);
        b.date_display = date;
        b.concept_ = "REF-" + std::to_string(k);
        b.amount = credit ? -amount : amount;
        b.abs_amount = amount;
        const CellValue bank_row[] = {date, b.concept_, "DEBITO CHEQUE " + std::to_string(90000000 + k), b.amount};
        for (size_t c = 0; c < 4; ++c) bank_cells[c].push_back(bank_row[c]);
        w.bank.push_back(std::move(b));
    }
    const char* const ledger_names[] = {"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"};
    const ColumnKind ledger_kinds[] = {ColumnKind::mixed, ColumnKind::integer, ColumnKind::mixed,
                                       ColumnKind::mixed, ColumnKind::real,    ColumnKind::real};
    // The columns are handed over by move, so ledger_cells must not be read after this loop.
    for (size_t c = 0; c < 6; ++c) w.ledger_table.add_column(ledger_names[c], ledger_kinds[c], std::move(ledger_cells[c]));
    const char* const bank_names[] = {"Fecha_Operacion", "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"};
    for (size_t c = 0; c < 4; ++c)
        w.bank_table.add_column(bank_names[c], c == 3 ? ColumnKind::real : ColumnKind::mixed, std::move(bank_cells[c]));
    int64_t group = 0;
    // Works in blocks of five, and the record at i + 4 stays unmatched. Written as i + 3 < n
    // because n - 3 would wrap around for a window of fewer than three records; a tail shorter
    // than four records gets no match.
    for (size_t i = 0; i + 3 < n; i += 5) {
        const std::string id = format_match_id(++group);
        if (group % 100 == 0) {
            std::vector<Json> ids1;
            for (size_t j = i; j < i + 3; ++j) ids1.emplace_back(w.ledger[j].id);
            for (size_t j = i; j < i + 3; ++j) {
                MovementRecord& a = w.ledger[j];
                a.status = STATUS_MATCHED;
                a.match_id = id;
                a.matched_with = {Json(w.bank[i].id)};
                a.match_notes = "Conciliación manual de grupo (3 a 1 partidas)";
            }
            MovementRecord& b = w.bank[i];
            b.status = STATUS_MATCHED;
            b.match_id = id;
            b.matched_with = ids1;
            b.match_notes = "Conciliación manual de grupo (3 a 1 partidas)";
            continue;
        }
        for (size_t j = i; j < i + 4; ++j) {
            // The first pair of a block takes the number already drawn above and the other three
            // draw their own: i = 0 uses 1 to 4, i = 5 uses 5 to 8.
            const std::string pair_id = j == i ? id : format_match_id(++group);
            const std::string notes = "Coincidencia por Importe ($" + format_amount_en(w.ledger[j].abs_amount) +
                                      ") (dif. fecha: 1 días)";
            for (auto* r : {&w.ledger[j], &w.bank[j]}) {
                r->status = STATUS_MATCHED;
                r->match_id = pair_id;
                r->match_notes = notes;
            }
            // Each side names the other's id, so the pair can be followed from either window.
            w.ledger[j].matched_with = {Json(w.bank[j].id)};
            w.bank[j].matched_with = {Json(w.ledger[j].id)};
        }
    }
    return w;
}

// The package parts of a report, every one but docProps/core.xml (which
// carries the time of writing), as one digest; parts missing or extra make
// it differ as well.
std::string parts_digest(const std::string& xlsx, size_t sheets) {
    // This text can never equal 16 hexadecimal digits, so check_parts fails the run and shows it
    // as the reason.
    auto pkg = open_zip_package(xlsx);
    if (!pkg) return "not a ZIP package";
    // The order counts: the digest of one part is the seed of the next, so reordering the names
    // changes the result.
    std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                      "xl/_rels/workbook.xml.rels", "xl/workbook.xml", "xl/styles.xml",
                                      "xl/theme/theme1.xml"};
    // Runs one number past the argument: 4 asks for sheet1.xml to sheet5.xml, 0 for sheet1.xml
    // alone.
    for (size_t i = 1; i <= sheets + 1; ++i) names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
    uint64_t h = bench::digest("");
    for (const auto& name : names) {
        auto part = read_zip_entry(*pkg, name, PartRole::sheet);
        // The size, or the word absent, goes in ahead of the bytes, so an empty part differs from
        // one that is not there.
        h = bench::digest(name + (part ? "=" + std::to_string(part->size()) : "absent"), h);
        if (part) h = bench::digest(*part, h);
    }
    return bench::hex(h);
}

// The parts as the report writer has always written them for these windows
// of 100,000 and of 1,000,000 records.
struct ExpectedParts {
    // Kept as text in the form bench::hex gives, because check_parts compares strings.
    const char* at_100000;
    const char* at_1000000;
};
constexpr ExpectedParts EXPECTED_RECONCILIATION_PARTS = {"f6235a73f958f322", "044f068a53bc42e7"};
constexpr ExpectedParts EXPECTED_SINGLE_PARTS = {"e7e8c697abe8681e", "21309c6ac3ed7412"};

// Called after the timed loop, so unpacking and hashing stay out of the times. A goal_ms of 0
// means the figure has no goal; the digest is compared all the same.
void check_parts(benchmark::State& state, const std::string& xlsx, size_t sheets, const ExpectedParts& parts,
                 double goal_ms) {
    const std::string got = parts_digest(xlsx, sheets);
    // Other sizes give nullptr and are not compared, so a size added to the registrations needs
    // its digest in ExpectedParts as well.
    const char* expected = state.range(0) == 100000    ? parts.at_100000
                           : state.range(0) == 1000000 ? parts.at_1000000
                                                       : nullptr;
    if (expected && got != expected) {
        // Marks the run as failed and returns before a label is set, so a wrong report never shows
        // a goal.
        state.SkipWithError(("package parts differ: digest " + got).c_str());
        return;
    }
    const std::string check = "parts digest " + got + " as expected";
    if (goal_ms > 0)
        bench::set_goal_ms(state, goal_ms, check);
    else
        state.SetLabel("no goal set; " + check);
}

void BM_ReconciliationWorkbook(benchmark::State& state) {
    const Windows w = make_windows(static_cast<size_t>(state.range(0)));
    const ReconciliationSummary summary = compute_summary(w.ledger, w.bank, "Mayor", "Banco");
    // The report's memory over the windows, the report it returns included.
    bench::StepMemory memory;
    // Must follow the windows and the summary, so that they count as resident before and not as
    // the report's memory.
    memory.begin();
    size_t bytes = 0;
    std::string last;
    for (auto _ : state) {
        state.PauseTiming();
        // clear() alone would keep the buffer; shrink_to_fit() asks for its release, so that the
        // previous report does not add to the peak while the next is built.
        last.clear();
        last.shrink_to_fit();
        state.ResumeTiming();
        std::string xlsx = generate_reconciliation_excel(w.ledger, w.bank, summary, "Mayor", "Banco");
        bytes = xlsx.size();
        benchmark::DoNotOptimize(xlsx);
        // Moved, not copied: a second copy of the bytes would count in the peak.
        last = std::move(xlsx);
    }
    // Read before check_parts, whose unpacked parts could raise the peak.
    memory.end(state);
    state.counters["output_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["deflate_level"] = report_deflate_level_applies() ? report_deflate_level() : 6;
    check_parts(state, last, 4, EXPECTED_RECONCILIATION_PARTS, state.range(0) >= 1000000 ? 5000 : 2000);
}

// The same report with its parts deflated at other levels than the chosen
// one: the alternatives, with the size each gives.
void BM_ReconciliationWorkbookAtLevel(benchmark::State& state) {
    const Windows w = make_windows(static_cast<size_t>(state.range(0)));
    const ReconciliationSummary summary = compute_summary(w.ledger, w.bank, "Mayor", "Banco");
    // The level belongs to no single workbook, so it would carry over to later benchmarks; the
    // returned value is kept to be put back after the loop.
    const int chosen = set_report_deflate_level(static_cast<int>(state.range(1)));
    std::string last;
    for (auto _ : state) {
        std::string xlsx = generate_reconciliation_excel(w.ledger, w.bank, summary, "Mayor", "Banco");
        benchmark::DoNotOptimize(xlsx);
        last = std::move(xlsx);
    }
    set_report_deflate_level(chosen);
    state.counters["output_MiB"] = static_cast<double>(last.size()) / (1024.0 * 1024.0);
    state.counters["level"] = static_cast<double>(state.range(1));
    // One expected digest serves each level, because the parts are hashed unpacked and the level
    // changes only how they are packed.
    check_parts(state, last, 4, EXPECTED_RECONCILIATION_PARTS, 0);
}

// Writing the cells of one detail-like sheet (eight columns, texts and an
// amount per row), without packing the workbook.
void BM_WriteSheetRows(benchmark::State& state) {
    const Windows w = make_windows(static_cast<size_t>(state.range(0)));
    const CellStyle centred{Fill::none, Font::regular_font, Border::thin_border, NumberFormat::general,
                            HAlign::center};
    const CellStyle left{Fill::none, Font::regular_font, Border::thin_border, NumberFormat::general, HAlign::left};
    const CellStyle amount{Fill::none, Font::regular_font, Border::thin_border, NumberFormat::curr_format,
                           HAlign::right};
    for (auto _ : state) {
        // An optional lets reset() destroy the workbook while the timer is paused; a plain local
        // would be destroyed in measured time.
        std::optional<ReportWorkbook> book(std::in_place);
        ReportSheet& sheet = add_sheet(*book, "Detalle");
        // Row 0 is left unwritten.
        uint32_t row = 1;
        for (const MovementRecord& r : w.ledger) {
            write_text(sheet, row, 0, r.match_id ? std::string_view(*r.match_id) : std::string_view("-"), centred);
            write_text(sheet, row, 1, r.status, centred);
            write_text(sheet, row, 2, r.date_display, centred);
            write_text(sheet, row, 3, r.ref, centred);
            write_text(sheet, row, 4, r.concept_, left);
            write_real(sheet, row, 5, r.abs_amount, amount);
            write_text(sheet, row, 6, r.id, left);
            write_text(sheet, row, 7, r.match_notes.view(), left);
            ++row;
        }
        state.PauseTiming();
        book.reset();  // packs the workbook, which is not what is measured
        state.ResumeTiming();
    }
}

// The groups of the matches sheet, gathered and ordered by match id.
void BM_CollectReportGroups(benchmark::State& state) {
    const Windows w = make_windows(static_cast<size_t>(state.range(0)));
    size_t groups = 0;
    for (auto _ : state) {
        // Destroyed at the end of each pass with the timer running, so freeing the groups is part
        // of the figure.
        const ReportGroups collected = collect_report_groups(w.ledger, w.bank);
        groups = collected.groups.size();
        benchmark::DoNotOptimize(collected.groups.data());
    }
    state.counters["groups"] = static_cast<double>(groups);
}

void BM_SingleExport(benchmark::State& state) {
    const Windows w = make_windows(static_cast<size_t>(state.range(0)));
    bench::StepMemory memory;
    memory.begin();
    size_t bytes = 0;
    std::string last;
    for (auto _ : state) {
        state.PauseTiming();
        last.clear();
        last.shrink_to_fit();
        state.ResumeTiming();
        // Only the ledger is exported, with its source table; the bank window is resident too, but
        // counts as memory held before.
        std::string xlsx = generate_single_file_excel(w.ledger, &w.ledger_table, "Mayor_Contable.xlsx", "Ventana 1");
        bytes = xlsx.size();
        benchmark::DoNotOptimize(xlsx);
        last = std::move(xlsx);
    }
    memory.end(state);
    state.counters["output_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    check_parts(state, last, 0, EXPECTED_SINGLE_PARTS, 0);
}

}  // namespace

BENCHMARK(BM_ReconciliationWorkbook)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
// The first argument is the records per window, the second the level read by range(1).
BENCHMARK(BM_ReconciliationWorkbookAtLevel)
    ->Args({100000, 3})
    ->Args({100000, 6})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// With no iteration count given, the library chooses how often to repeat the loop.
BENCHMARK(BM_WriteSheetRows)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectReportGroups)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleExport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
