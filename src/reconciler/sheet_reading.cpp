/*
 * Turns a sheet into records, a column mapping and a reading report, either on first upload or
 * when it is read again with a changed mapping or header row. Both entry points settle the header
 * first, then the mapping, then the year for dates written without one, and hand the result to one
 * shared last step. That order matters, since the header row decides the column names the mapping
 * refers to, and the mapping decides which column is searched for dates.
 */
#include "reconciler/sheet_reading.h"

#include "reconciler/balance_check.h"
#include "reconciler/column_mapping.h"
#include "reconciler/header_choice.h"
#include "reconciler/prepare_records.h"
#include "reconciler/year_guess.h"
#include "workbook/header_rows.h"

namespace recon {

namespace {

using Json = nlohmann::ordered_json;

// Gives nullopt when the mapping is no object, has no text under date_col, or names a column the
// table lacks; settle_year then leaves the year unset.
std::optional<size_t> date_column(const CellTable& table, const Json& mapping) {
    if (!mapping.is_object()) return std::nullopt;
    auto it = mapping.find("date_col");
    if (it == mapping.end() || !it->is_string()) return std::nullopt;
    ptrdiff_t i = table.column_index(it->get_ref<const std::string&>());
    if (i < 0) return std::nullopt;
    return static_cast<size_t>(i);
}

// Year-less dates of the mapped date column, and the year to apply: the
// mapping's own "date_year" when it holds one, else (when `guess`) the year
// the file implies, written into `effective`.
YearInfo settle_year(const CellTable& table, const Json& mapping, Json& effective, const std::string& filename,
                     bool guess) {
    YearInfo info;
    auto col = date_column(table, mapping);
    if (!col) return info;
    info.yearless = count_yearless_dates(table, *col);
    // Without year-less dates, date_year is neither read nor written.
    if (info.yearless == 0) return info;
    auto it = mapping.find("date_year");
    // A null date_year counts as missing, so a year that could not be guessed before is tried
    // again. Any other value ends the search here and the guess cannot override it.
    if (it != mapping.end() && !it->is_null()) {
        if (it->is_number_integer()) info.year = it->get<int>();
        else if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
            try {
                info.year = std::stoi(it->get<std::string>());
            } catch (const std::exception&) {
            }
        }
        return info;
    }
    if (!guess) return info;
    if (auto g = guess_year(table, *col, filename)) {
        info.year = g->year;
        info.source = g->source;
        // `effective` may be the same object as `mapping`, and adding a key can invalidate `it`,
        // so `it` must not be used from here on.
        effective["date_year"] = g->year;
    } else {
        effective["date_year"] = nullptr;
    }
    return info;
}

// `effective` drives the reading, while `mapping` is what the caller gets back; they differ when a
// guessed year should not appear in the returned mapping. The records and notes must exist before
// the balance check, and the report needs all of them.
SheetReading finish(const CellTable& table, Json mapping, Json effective, const std::string& prefix,
                    const HeaderInfo& header, const YearInfo& year) {
    SheetReading out;
    PreparationNotes notes;
    out.records = prepare_records(table, effective, prefix, &notes);
    auto balance = check_balances(table, effective, out.records, notes);
    out.report = build_reading_report(table, out.records, notes, header, balance, year);
    out.mapping = std::move(mapping);
    return out;
}

}  // namespace

SheetReading read_uploaded_sheet(const CellTable& table, const std::string& filename, const std::string& prefix) {
    HeaderChoice choice = choose_header_row(table);
    std::optional<CellTable> reheaded;
    if (choice.moved) reheaded = with_header_row(table, choice.row);
    // Refers into `reheaded` when the header moved, so that table may only be moved into the
    // result after finish has run.
    const CellTable& used = reheaded ? *reheaded : table;

    Json mapping = detect_column_mappings(used);
    // Passing the mapping as both arguments puts the guessed year into the returned mapping. If
    // that mapping comes back through reread_sheet, the year counts as its own and is not guessed
    // again.
    YearInfo year = settle_year(used, mapping, mapping, filename, true);
    HeaderInfo header{choice.row, choice.reason, false};
    SheetReading out = finish(used, mapping, mapping, prefix, header, year);
    out.reheaded = std::move(reheaded);
    return out;
}

SheetReading reread_sheet(const CellTable& table, const Json& mapping, std::optional<size_t> header_row,
                          const std::string& filename, const std::string& prefix, const Json& previous_header) {
    // A newly chosen header row renames the columns, so the given mapping and the previous header
    // are ignored and the columns are detected afresh.
    if (header_row) {
        CellTable reheaded = with_header_row(table, *header_row);
        Json detected = detect_column_mappings(reheaded);
        YearInfo year = settle_year(reheaded, detected, detected, filename, true);
        HeaderInfo header{*header_row, "Elegida en la página.", true};
        SheetReading out = finish(reheaded, detected, detected, prefix, header, year);
        out.reheaded = std::move(reheaded);
        return out;
    }
    // The guess goes into this copy, so the mapping is returned just as it was given.
    Json effective = mapping;
    YearInfo year = settle_year(table, mapping, effective, filename, true);
    HeaderInfo header{header_row_of(table), "", false};
    // The stored row counts from 1 and header.row from 0: index 3 matches a stored 4. A missing
    // row reads as 0 and matches nothing. The earlier reason and the user's choice carry over only
    // while the header row is the same.
    if (previous_header.is_object() && previous_header.value("row", 0) == static_cast<int64_t>(header.row + 1)) {
        header.reason = previous_header.value("reason", "");
        header.by_user = previous_header.value("chosen_by", "") == "usuario";
    }
    // Also reached when the rows match but the stored reason is empty.
    if (header.reason.empty())
        header.reason = table.header_rows.empty() ? "La primera fila de la hoja nombra las columnas."
                                                  : "Es la primera fila con palabras de encabezado (fila " +
                                                        std::to_string(header.row + 1) + ").";
    return finish(table, mapping, std::move(effective), prefix, header, year);
}

}  // namespace recon
