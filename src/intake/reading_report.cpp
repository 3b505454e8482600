/*
 * Builds the JSON reading report from results worked out beforehand: the skipped rows and records
 * are counted, the counts and checks become Spanish sentences, and the keys are then written in a
 * fixed order. Sentences go to one of two lists. `warnings` lowers the status, while `info`,
 * written as "notes", leaves it alone, so a text that should affect the status has to be in
 * `warnings` before the status is chosen. Table rows are 0-based and counted below the header, and
 * build_reading_report shifts them to the 1-based sheet rows a user sees. The inputs are read and
 * not changed.
 */
#include "intake/reading_report.h"

#include <algorithm>

#include "intake/normalize.h"
#include "workbook/header_rows.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

using Json = nlohmann::ordered_json;

// Limits the listing alone; the counts per kind still cover every skipped row.
constexpr size_t MAX_LISTED_SKIPS = 20;
// A minimum rather than a fixed size: the list grows when the header lies further down, and
// shrinks for a shorter sheet.
constexpr size_t CANDIDATE_ROWS = 30;
// In bytes, so accented letters use up more than one. row_text stops adding cells once past it,
// while cut_utf8 cuts the text there.
constexpr size_t MAX_ROW_TEXT = 120;
constexpr size_t MAX_CELL_TEXT = 40;

// Only exactly 1 takes the singular, so zero reads "0 movimientos".
std::string count_text(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The non-empty cells of a sheet row joined by " | ", shortened.
std::string row_text(const CellTable& table, size_t row) {
    std::string out;
    for (const CellValue& v : sheet_row(table, row)) {
        std::string t = clean_str(v);
        if (t.empty()) continue;
        if (t.size() > MAX_CELL_TEXT) t = t.substr(0, MAX_CELL_TEXT) + "…";
        if (!out.empty()) out += " | ";
        out += t;
        // Tested after the cell is added, so the result may run past the limit by part of a cell,
        // but a wide row is not joined to its end.
        if (out.size() > MAX_ROW_TEXT) break;
    }
    return out;
}

// Cuts a UTF-8 text at a character boundary at most `n` bytes long.
std::string cut_utf8(std::string s, size_t n) {
    // The ellipsis comes on top of `n`, so a shortened text can be three bytes longer than the
    // limit.
    if (s.size() <= n) return s;
    return std::string(utf8_prefix(s, n)) + "…";
}

// "1.234,56": the Argentine way of writing an amount.
std::string amount_text(double x) {
    std::string en = format_amount_en(x);
    // Both marks are swapped in a single pass: "1,234.56" becomes "1.234,56". Two replacements one
    // after the other would turn the new dots back into commas.
    for (char& c : en) c = c == ',' ? '.' : (c == '.' ? ',' : c);
    return en;
}

// Warnings of the proofs that do not hold or leave movements out, and of
// dated lines with amounts left out.
void proof_warnings(const StatementProofs& proofs, size_t movements, size_t first_data_row, Json& warnings,
                    Json& info) {
    // Records whether some proof spans all the movements, whether or not it holds; a failed one
    // gets its own warning below.
    bool covered = false;
    for (const Proof& p : proofs.proofs) {
        if (p.covers_all) covered = true;
        // Comes after the coverage test, so a running balance still counts as covering even though
        // its failure is not worded here.
        if (p.holds || p.kind == "running_balance") continue;  // the balance check words its own
        // `break_rows` holds 0-based table rows. With the header on the sheet's first row,
        // `first_data_row` is 1, and table row 4 is shown as row 6.
        std::string first = p.break_rows.empty() ? std::string()
                                                 : " (la primera fila que no cierra es la " +
                                                       std::to_string(first_data_row + p.break_rows[0] + 1) + ")";
        // For this kind `expected` and `found` are numbers of movements held as doubles, so they
        // are printed as whole numbers instead of amounts.
        if (p.kind == "printed_count")
            warnings.push_back("El archivo indica " + count_text(static_cast<size_t>(p.expected), "movimiento",
                                                                 "movimientos") +
                               " y se leyeron " + std::to_string(static_cast<size_t>(p.found)) +
                               ": revise las filas omitidas o la lectura.");
        else
            warnings.push_back("No cierra " + p.label + ": el archivo indica " + amount_text(p.expected) +
                               " y los movimientos leídos dan " + amount_text(p.found) + first + ".");
    }
    if (!proofs.proofs.empty() && !covered) {
        std::string why;
        // A running balance that expected one movement fewer than were read, such as 9 of 10,
        // lacks only the one with no earlier balance to start from; the warning then gives that as
        // the reason.
        for (const Proof& p : proofs.proofs)
            if (p.kind == "running_balance" && p.expected + 1 == static_cast<double>(movements))
                why = ": el primer movimiento no tiene un saldo anterior con que comprobarlo";
        warnings.push_back("Ninguna comprobación del archivo abarca todos los movimientos" + why +
                           ". Revise la lectura y acéptela, o indique el saldo inicial.");
    }
    const size_t skipped = proofs.dated_amount_lines_skipped;
    if (skipped > 0) {
        std::string text = "Se omitieron " + count_text(skipped, "línea con fecha e importe", "líneas con fecha e importe") +
                           " y se leyeron " + count_text(movements, "movimiento", "movimientos");
        // One skipped line for every ten movements is enough to warn: 3 against 30 warns, 3
        // against 31 is just a note. With no movements at all it warns too.
        if (skipped * 10 >= movements)
            warnings.push_back(text + ": revise si esas líneas son movimientos.");
        else
            info.push_back(text + ".");
    }
}

}  // namespace

Json build_reading_report(const CellTable& table, const RecordList& records, const PreparationNotes& notes,
                          const HeaderInfo& header, const std::optional<BalanceCheck>& balance, const YearInfo& year,
                          const StatementProofs& proofs) {
    const size_t header_sheet_row = header_row_of(table);
    const size_t first_data_row = header_sheet_row + 1;  // 0-based sheet row of table row 0

    size_t blank = 0, balance_lines = 0, totals = 0, headings = 0;
    Json skipped_rows = Json::array();
    Json excluded = Json::array();
    for (const SkippedRow& s : notes.skipped) {
        // Rows left out by hand are kept away from the automatic counts and the listing, because
        // the summary names them separately.
        if (s.kind == RowKind::excluded) {
            // `row_index` is the 1-based table row, the same numbering the mapping's
            // "excluded_rows" takes; `row` is the position in the sheet.
            excluded.push_back(Json{{"row_index", s.row + 1}, {"row", first_data_row + s.row + 1},
                                    {"text", cut_utf8(s.text, MAX_ROW_TEXT)}});
            continue;
        }
        if (s.kind == RowKind::blank) blank += s.count;
        else if (s.kind == RowKind::balance) balance_lines += s.count;
        else if (s.kind == RowKind::heading) headings += s.count;
        else totals += s.count;
        // A run of blank rows is one entry in the notes but is listed row by row, each with its
        // own sheet number, until the list is full.
        for (size_t j = 0; j < s.count && skipped_rows.size() < MAX_LISTED_SKIPS; ++j) {
            Json item = Json::object();
            item["row"] = first_data_row + s.row + j + 1;
            item["reason"] = row_kind_label(s.kind);
            item["text"] = cut_utf8(s.text, MAX_ROW_TEXT);
            skipped_rows.push_back(std::move(item));
        }
    }
    size_t without_date = 0, zero_amount = 0;
    for (const MovementRecord& r : records) {
        if (!r.date) ++without_date;
        if (r.amount == 0.0) ++zero_amount;
    }
    const size_t movements = records.size();

    Json warnings = Json::array();
    Json info = Json::array();
    bool unusable = false;
    // A table without rows does not count as unusable here; the warning is for rows that were
    // present but gave no movement.
    if (movements == 0 && table.row_count() > 0) {
        unusable = true;
        warnings.push_back("No se reconoció ningún movimiento en la hoja. Elija la fila de encabezado correcta o "
                           "revise las columnas.");
    }
    // The share must be exceeded: 5 zero amounts of 10 give a note, 6 of 10 make the table
    // unusable.
    if (movements > 0 && static_cast<double>(zero_amount) > UNUSABLE_SHARE * static_cast<double>(movements)) {
        unusable = true;
        warnings.push_back("La mayoría de los movimientos quedaron con importe 0 (" + std::to_string(zero_amount) +
                           " de " + std::to_string(movements) +
                           "). Probablemente la fila de encabezado o la columna de importe no son las correctas: "
                           "elija la fila de encabezado o cambie las columnas.");
    } else if (zero_amount > 0) {
        info.push_back(count_text(zero_amount, "movimiento quedó", "movimientos quedaron") + " con importe 0.");
    }
    // Judged apart from the zero amounts, so one table can receive both warnings.
    if (movements > 0 && static_cast<double>(without_date) > UNUSABLE_SHARE * static_cast<double>(movements)) {
        unusable = true;
        warnings.push_back("La mayoría de los movimientos no tienen fecha (" + std::to_string(without_date) + " de " +
                           std::to_string(movements) +
                           "). Probablemente la fila de encabezado o la columna de fecha no son las correctas: "
                           "elija la fila de encabezado o cambie las columnas.");
    } else if (without_date > 0) {
        info.push_back(count_text(without_date, "movimiento no tiene", "movimientos no tienen") + " fecha.");
    }
    if (year.yearless > 0 && !year.year)
        warnings.push_back("Las fechas no traen el año y el archivo no lo indica: indique el año de los movimientos.");
    // An empty source means the user gave the year, and nobody needs telling what they entered
    // themselves.
    if (year.yearless > 0 && year.year && !year.source.empty()) {
        if (year.spans_years)
            info.push_back("Las fechas no traen el año: cada una tomó el año que la deja dentro de " + year.source +
                           " (desde " + std::to_string(*year.year) + ").");
        else
            info.push_back("Las fechas no traen el año: se usó " + std::to_string(*year.year) + ", tomado de " +
                           year.source + ".");
    }
    if (notes.debit_printed_negative)
        info.push_back("La columna de débitos trae los importes con signo negativo: se tomaron como débitos.");
    if (notes.credit_printed_negative)
        info.push_back("La columna de créditos trae los importes con signo negativo: se tomaron como créditos.");
    for (const std::string& t : notes.remarks) info.push_back(t);
    if (balance && balance->checked > 0 && balance->confirmed < balance->checked) {
        std::string first = balance->breaks.empty()
                                ? std::string()
                                : " (la primera, fila " + std::to_string(first_data_row + balance->breaks[0].row + 1) +
                                      ")";
        warnings.push_back("El saldo de la columna «" + balance->column + "» no coincide con " +
                           count_text(balance->checked - balance->confirmed, "movimiento", "movimientos") + first +
                           ". Revise esas filas o la columna de importe.");
    }
    for (const std::string& w : table.notes.warnings) warnings.push_back(w);
    if (!table.notes.chosen_reading.empty()) info.push_back(table.notes.chosen_reading);
    proof_warnings(proofs, movements, first_data_row, warnings, info);

    Json r = Json::object();
    // The order sets the precedence: unusable beats any warning, and a warning beats the lack of
    // proofs. proofs_verify is asked as well because a failing running balance adds no text in
    // proof_warnings.
    if (unusable) r["status"] = "unusable";
    else if (!warnings.empty() || (!proofs.proofs.empty() && !proofs_verify(proofs))) r["status"] = "warning";
    else if (proofs.proofs.empty()) r["status"] = "sin verificación";
    else r["status"] = "ok";
    std::string summary = "Se leyeron " + count_text(movements, "movimiento", "movimientos");
    // skipped_rows() includes the rows excluded by hand, so they are taken off here. This relies
    // on each excluded entry standing for one row.
    const size_t left_out = notes.skipped_rows() - excluded.size();
    if (left_out > 0)
        summary += "; se omitieron " + count_text(left_out, "fila", "filas") + " que no son movimientos";
    if (!excluded.empty()) summary += "; " + count_text(excluded.size(), "línea excluida", "líneas excluidas") + " a mano";
    if (balance && balance->checked > 0)
        summary += "; el saldo confirma " + std::to_string(balance->confirmed) + " de " +
                   std::to_string(balance->checked);
    summary += ".";
    r["summary"] = summary;
    r["rows_read"] = table.row_count();
    r["movements"] = movements;
    r["skipped"] = Json{{"blank", blank}, {"balance", balance_lines}, {"total", totals}, {"heading", headings}};
    r["skipped_rows"] = std::move(skipped_rows);
    r["without_date"] = without_date;
    r["zero_amount"] = zero_amount;

    Json h = Json::object();
    h["row"] = header.row + 1;
    h["reason"] = header.reason;
    h["chosen_by"] = header.by_user ? "usuario" : "automático";
    Json candidates = Json::array();
    // Reaches at least two rows past the header if the sheet has them: a header at 0-based row 40
    // shows 43 rows, so the row in use is among the candidates.
    const size_t shown = std::min(sheet_row_count(table), std::max(CANDIDATE_ROWS, header_sheet_row + 3));
    for (size_t row = 0; row < shown; ++row) {
        Json c = Json::object();
        c["row"] = row + 1;
        c["text"] = row_text(table, row);
        candidates.push_back(std::move(c));
    }
    h["candidates"] = std::move(candidates);
    r["header"] = std::move(h);

    if (balance) {
        Json b = Json::object();
        b["column"] = balance->column;
        b["order"] = balance->newest_first ? "recientes primero" : "antiguos primero";
        b["checked"] = balance->checked;
        b["confirmed"] = balance->confirmed;
        Json breaks = Json::array();
        for (const BalanceBreak& k : balance->breaks)
            breaks.push_back(Json{{"row", first_data_row + k.row + 1}, {"expected", k.expected}, {"found", k.found}});
        b["breaks"] = std::move(breaks);
        r["balance_check"] = std::move(b);
    } else {
        // The key is written as null so that readers of the report find it in every case.
        r["balance_check"] = nullptr;
    }

    if (year.yearless > 0) {
        Json y = Json::object();
        y["value"] = year.year ? Json(*year.year) : Json(nullptr);
        // Three cases: no year gives an empty source, a year without a source is credited to the
        // user, and otherwise the source is passed on.
        y["source"] = year.year ? (year.source.empty() ? std::string("indicado por el usuario") : year.source)
                                : std::string();
        y["yearless"] = year.yearless;
        r["year"] = std::move(y);
    } else {
        r["year"] = nullptr;
    }

    Json reader = Json::object();
    Json rs = Json::array();
    for (const auto& [reason, count] : table.notes.skipped) rs.push_back(Json{{"reason", reason}, {"count", count}});
    reader["skipped"] = std::move(rs);
    // Null tells a balance the reader did not find from one that is really 0.
    reader["opening_balance"] = table.notes.opening_balance ? Json(*table.notes.opening_balance) : Json(nullptr);
    reader["closing_balance"] = table.notes.closing_balance ? Json(*table.notes.closing_balance) : Json(nullptr);
    r["reader"] = std::move(reader);
    r["notes"] = std::move(info);
    r["warnings"] = std::move(warnings);

    Json list = Json::array();
    for (const Proof& p : proofs.proofs) {
        Json rows = Json::array();
        // These are record numbers, unlike the "breaks" of the balance check, which carry sheet
        // rows.
        for (size_t row : p.break_rows) rows.push_back(row + 1);  // the records' row_index
        list.push_back(Json{{"kind", p.kind},
                            {"label", p.label},
                            {"holds", p.holds},
                            {"covers_all", p.covers_all},
                            {"expected", p.expected},
                            {"found", p.found},
                            {"break_rows", std::move(rows)}});
    }
    r["proofs"] = std::move(list);
    auto stated = [](const StatedBalance& b) {
        return Json{{"value", b.value ? Json(*b.value) : Json(nullptr)}, {"source", b.source}};
    };
    r["balances"] = Json{{"opening", stated(proofs.balances.opening)}, {"closing", stated(proofs.balances.closing)}};
    r["totals"] = Json{{"money_in", proofs.money_in}, {"money_out", proofs.money_out}, {"net", proofs.net}};
    r["lines"] = Json{{"read", movements}, {"dated_amount_skipped", proofs.dated_amount_lines_skipped}};
    // Moved out only now, since the summary above still needed its size.
    r["excluded"] = std::move(excluded);
    r["accepted"] = false;
    return r;
}

}  // namespace recon
