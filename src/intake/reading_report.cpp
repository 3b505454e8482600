#include "intake/reading_report.h"

#include <algorithm>

#include "intake/normalize.h"
#include "workbook/header_rows.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t MAX_LISTED_SKIPS = 20;
constexpr size_t CANDIDATE_ROWS = 30;
constexpr size_t MAX_ROW_TEXT = 120;
constexpr size_t MAX_CELL_TEXT = 40;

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
        if (out.size() > MAX_ROW_TEXT) break;
    }
    return out;
}

// Cuts a UTF-8 text at a character boundary at most `n` bytes long.
std::string cut_utf8(std::string s, size_t n) {
    if (s.size() <= n) return s;
    return std::string(utf8_prefix(s, n)) + "…";
}

}  // namespace

Json build_reading_report(const CellTable& table, const RecordList& records, const PreparationNotes& notes,
                          const HeaderInfo& header, const std::optional<BalanceCheck>& balance, const YearInfo& year) {
    const size_t header_sheet_row = header_row_of(table);
    const size_t first_data_row = header_sheet_row + 1;  // 0-based sheet row of table row 0

    size_t blank = 0, balance_lines = 0, totals = 0, headings = 0;
    Json skipped_rows = Json::array();
    for (const SkippedRow& s : notes.skipped) {
        if (s.kind == RowKind::blank) blank += s.count;
        else if (s.kind == RowKind::balance) balance_lines += s.count;
        else if (s.kind == RowKind::heading) headings += s.count;
        else totals += s.count;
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
    if (movements == 0 && table.row_count() > 0) {
        unusable = true;
        warnings.push_back("No se reconoció ningún movimiento en la hoja. Elija la fila de encabezado correcta o "
                           "revise las columnas.");
    }
    if (movements > 0 && static_cast<double>(zero_amount) > UNUSABLE_SHARE * static_cast<double>(movements)) {
        unusable = true;
        warnings.push_back("La mayoría de los movimientos quedaron con importe 0 (" + std::to_string(zero_amount) +
                           " de " + std::to_string(movements) +
                           "). Probablemente la fila de encabezado o la columna de importe no son las correctas: "
                           "elija la fila de encabezado o cambie las columnas.");
    } else if (zero_amount > 0) {
        info.push_back(count_text(zero_amount, "movimiento quedó", "movimientos quedaron") + " con importe 0.");
    }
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

    Json r = Json::object();
    r["status"] = unusable ? "unusable" : (warnings.empty() ? "ok" : "warning");
    std::string summary = "Se leyeron " + count_text(movements, "movimiento", "movimientos");
    if (!notes.skipped.empty())
        summary += "; se omitieron " + count_text(notes.skipped_rows(), "fila", "filas") + " que no son movimientos";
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
        r["balance_check"] = nullptr;
    }

    if (year.yearless > 0) {
        Json y = Json::object();
        y["value"] = year.year ? Json(*year.year) : Json(nullptr);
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
    reader["opening_balance"] = table.notes.opening_balance ? Json(*table.notes.opening_balance) : Json(nullptr);
    reader["closing_balance"] = table.notes.closing_balance ? Json(*table.notes.closing_balance) : Json(nullptr);
    r["reader"] = std::move(reader);
    r["notes"] = std::move(info);
    r["warnings"] = std::move(warnings);
    return r;
}

}  // namespace recon
