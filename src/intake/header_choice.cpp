/*
 * Tests a header row by its result: the columns are mapped as if the row were right, and table_fit
 * looks for a readable date and a non-zero amount under it. choose_header_row does this first for
 * the reader's own row and stops there if it fits. Otherwise header_row_score ranks the rows below
 * by their words, and the best few are tried in turn on small samples built by sample_with_header.
 * The table itself is left as it was; the caller gets a row number and a reason.
 */
#include "intake/header_choice.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "intake/column_mapping.h"
#include "intake/folded_key.h"
#include "intake/normalize.h"
#include "intake/year_guess.h"
#include "workbook/header_rows.h"

namespace recon {

namespace {

// Rows of data looked at to judge a table, and rows below the reader's
// header considered as the real one.
constexpr size_t FIT_ROWS = 60;
constexpr size_t LOOKAHEAD_ROWS = 15;
constexpr size_t MAX_TRIED = 4;
constexpr size_t MAX_HEADER_TEXT = 60;

// Words are sought anywhere inside a folded text, so a new one must be written in lower case
// without accents or it will not match.
constexpr std::string_view DATE_WORDS[] = {"fecha", "date", "concertacion", "liquidacion", "f. valor", "f.valor"};
constexpr std::string_view AMOUNT_WORDS[] = {"importe", "monto", "amount", "debe", "haber", "debito", "credito",
                                             "debit", "credit", "cargo", "abono", "ingreso", "egreso", "entrada",
                                             "salida", "money", "saldo", "balance"};
constexpr std::string_view OTHER_WORDS[] = {"concepto", "descrip", "detalle", "leyenda", "referencia", "comprobante",
                                            "nro", "numero", "cheque", "asiento", "movimiento", "operacion"};

bool contains_any(const std::string& key, std::span<const std::string_view> words) {
    for (std::string_view w : words)
        if (key.find(w) != std::string::npos) return true;
    return false;
}

std::optional<size_t> column_of(const CellTable& table, const nlohmann::ordered_json& mapping, const char* key) {
    auto it = mapping.find(key);
    if (it == mapping.end() || !it->is_string()) return std::nullopt;
    ptrdiff_t i = table.column_index(it->get_ref<const std::string&>());
    if (i < 0) return std::nullopt;
    return static_cast<size_t>(i);
}

// The table with row `header` naming the columns and only the next
// FIT_ROWS rows, for judging a candidate cheaply.
CellTable sample_with_header(const CellTable& table, size_t header) {
    CellTable head;
    head.columns = table.columns;
    head.kinds.assign(table.column_count(), ColumnKind::mixed);
    head.header_rows.reserve(header + 1);
    // Rows 0 to header all go into header_rows, so the candidate keeps its sheet row number in the
    // sample and with_header_row can take the same index.
    for (size_t r = 0; r <= header; ++r) head.header_rows.push_back(sheet_row(table, r));
    // With header 4 in a sheet of 200 rows, end is 65 and rows 5 to 64 are copied. header must be
    // below the sheet's row count, or the subtraction for head.rows would wrap around.
    const size_t end = std::min(sheet_row_count(table), header + 1 + FIT_ROWS);
    head.cells.assign(table.column_count(), {});
    for (size_t r = header + 1; r < end; ++r) {
        std::vector<CellValue> row = sheet_row(table, r);
        for (size_t c = 0; c < row.size(); ++c) head.cells[c].push_back(std::move(row[c]));
    }
    head.rows = end - (header + 1);
    return with_header_row(head, header);
}

}  // namespace

TableFit table_fit(const CellTable& table, const nlohmann::ordered_json& mapping) {
    TableFit fit;
    const size_t rows = std::min(table.row_count(), FIT_ROWS);
    if (auto dc = column_of(table, mapping, "date_col")) {
        for (size_t r = 0; r < rows && !fit.dates; ++r) {
            const CellValue& v = table.raw_cell(r, *dc);
            if (parse_date(v).first) fit.dates = true;
            else if (const auto* s = std::get_if<std::string>(&v); s && day_month_only(*s)) fit.dates = true;
        }
    }
    std::vector<size_t> amount_cols;
    for (const char* key : {"amount_col", "debe_col", "haber_col"})
        if (auto c = column_of(table, mapping, key)) amount_cols.push_back(*c);
    for (size_t r = 0; r < rows && !fit.amounts; ++r)
        for (size_t c : amount_cols)
            if (std::fabs(parse_amount(table.raw_cell(r, c))) > 0.001) fit.amounts = true;
    return fit;
}

// Each text adds at most one hit, the date words being tried first. "Fecha", "Concepto", "Importe"
// give 3 hits, 3 more for date with amount and 1 for three texts, so 7; a lone title holding
// "fecha" scores 1.
int header_row_score(const CellTable& table, size_t row) {
    if (row >= sheet_row_count(table)) return 0;
    bool date = false, amount = false;
    int hits = 0, texts = 0;
    for (const CellValue& v : sheet_row(table, row)) {
        const auto* s = std::get_if<std::string>(&v);
        if (!s) continue;
        ++texts;
        // A header names a column in a few words; a long text is a title.
        if (s->size() > MAX_HEADER_TEXT) continue;
        std::string key = folded_key(*s);
        if (contains_any(key, DATE_WORDS)) {
            date = true;
            ++hits;
        } else if (contains_any(key, AMOUNT_WORDS)) {
            amount = true;
            ++hits;
        } else if (contains_any(key, OTHER_WORDS)) {
            ++hits;
        }
    }
    if (hits == 0) return 0;
    return hits + (date && amount ? 3 : 0) + (texts >= 3 ? 1 : 0);
}

HeaderChoice choose_header_row(const CellTable& table) {
    HeaderChoice choice;
    choice.row = header_row_of(table);
    const bool searched = !table.header_rows.empty();
    const std::string first_reason = searched ? "Es la primera fila con palabras de encabezado (fila " +
                                                    std::to_string(choice.row + 1) + ")."
                                              : "La primera fila de la hoja nombra las columnas.";
    choice.reason = first_reason;
    if (table.column_count() == 0 || table_fit(table, detect_column_mappings(table)).plausible()) return choice;

    // Candidates below, best score first, then the nearest.
    struct Candidate {
        size_t row;
        int score;
    };
    std::vector<Candidate> candidates;
    const size_t last = std::min(sheet_row_count(table), choice.row + 1 + LOOKAHEAD_ROWS);
    // A score of 2 is the least accepted, which drops a row whose one header word stands among
    // fewer than three texts.
    for (size_t r = choice.row + 1; r < last; ++r)
        if (int s = header_row_score(table, r); s >= 2) candidates.push_back({r, s});
    // Candidates were gathered from top to bottom, and a stable sort keeps that order among equal
    // scores, so the nearer row is tried first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (candidates.size() > MAX_TRIED) candidates.resize(MAX_TRIED);
    for (const Candidate& c : candidates) {
        CellTable sample = sample_with_header(table, c.row);
        if (!table_fit(sample, detect_column_mappings(sample)).plausible()) continue;
        choice.row = c.row;
        choice.moved = true;
        // choice.row already holds the new row, so the old one is asked from the table again; both
        // get 1 added because people count rows from one.
        choice.reason = "La fila " + std::to_string(header_row_of(table) + 1) +
                        " parecía el encabezado, pero con ella no se leían fechas e importes; la fila " +
                        std::to_string(c.row + 1) + " tiene nombres de columna típicos y con ella sí se leen.";
        return choice;
    }
    // No candidate fitted: the reader's row stands, with moved false and the first reason.
    return choice;
}

}  // namespace recon
