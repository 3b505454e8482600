/*
 * Turns the records of one window into a single-sheet XLSX and returns its bytes. Column names
 * drive everything: each is classified by the keywords it contains, and its class decides how its
 * cells are read, styled and, for some monetary columns, summed. Values come from the record's row
 * in the source table when it has one; an empty cell falls back to the matching record field, or
 * to a hyphen or zero. The sheet is written strictly downwards, from title and headers through
 * records to totals, because rows are streamed out and cannot be revisited. Column widths are
 * settled last, just before serialising.
 */
#include "excel_exporter/single_export.h"

#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "excel_exporter/report_writer.h"
#include "excel_exporter/xlsx_text.h"
#include "intake/normalize.h"
#include "intake/original_data.h"

namespace recon {

namespace {

using namespace std::string_view_literals;

// Keywords are looked up as plain substrings of the lower-cased name, so "total" also covers
// "subtotal". A new short keyword can reclassify columns whose names merely contain it.
constexpr std::array MONETARY_KEYWORDS = {
    "importe"sv, "monto"sv,  "total"sv,    "debe"sv,    "haber"sv,     "debito"sv,    "credito"sv,
    "saldo"sv,   "precio"sv, "subtotal"sv, "iva"sv,     "neto"sv,      "gravado"sv,   "interes"sv,
    "gasto"sv,   "comision"sv, "retencion"sv, "percepcion"sv, "bruto"sv,
};
constexpr std::array DATE_KEYWORDS = {"fecha"sv, "date"sv, "fec"sv, "vencimiento"sv, "emision"sv, "periodo"sv};
constexpr std::array ID_KEYWORDS = {
    "comprobante"sv, "asiento"sv, "ref"sv, "nro"sv, "numero"sv, "cheque"sv, "sucursal"sv, "cuenta"sv,
    "cuit"sv,        "pagina"sv,  "id"sv,  "cbu"sv, "doc"sv,    "dni"sv,    "cod"sv,      "codigo"sv,
};
// Each word here is also in MONETARY_KEYWORDS, and has to be: only the monetary branch of the cell
// loop feeds the running sums. A summable column of another class would get a SUM formula stored
// with a result of zero.
constexpr std::array SUMMABLE_KEYWORDS = {
    "debe"sv,    "haber"sv, "debito"sv,  "credito"sv, "importe"sv,  "monto"sv,     "total"sv,      "subtotal"sv,
    "iva"sv,     "neto"sv,  "gravado"sv, "interes"sv, "gasto"sv,    "comision"sv,  "retencion"sv,  "percepcion"sv,
    "bruto"sv,
};
// These override the summable words. "Saldo total" contains "total" but also "saldo", so it is
// shown as money and gets no total: adding up running balances or rates gives no meaningful
// figure.
constexpr std::array NON_SUMMABLE_KEYWORDS = {
    "saldo"sv, "cotizacion"sv, "tipo de cambio"sv, "tasa"sv, "alicuota"sv, "porcentaje"sv,
};
// Names that count as the movement's amount. They decide whether a reconciled amount column must
// be added, which blank cells take the record's absolute amount, and which figures are bold.
constexpr std::array AMOUNT_NAMES = {"importe"sv, "monto"sv, "total"sv};
constexpr std::array DESCRIPTION_NAMES = {"concepto"sv, "detalle"sv, "descripcion"sv};

const std::string SHEET_TITLE = "Movimientos";
const std::string RECONCILED_AMOUNT_COLUMN = "Importe Conciliado";

enum class ColumnClass : uint8_t { monetary, date, id, text };

template <size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
    for (std::string_view k : keywords)
        if (text.find(k) != std::string_view::npos) return true;
    return false;
}

std::string lowered_trimmed(std::string_view name) { return clean_str(CellValue(utf8_lower(name))); }

// The order of the tests settles names that match several lists: "Fecha comprobante" is a date,
// not an identifier, and "Total comprobante" is monetary. Expects a name that is already
// lower-cased.
ColumnClass column_class(std::string_view lowered) {
    if (contains_any(lowered, MONETARY_KEYWORDS)) return ColumnClass::monetary;
    if (contains_any(lowered, DATE_KEYWORDS)) return ColumnClass::date;
    if (contains_any(lowered, ID_KEYWORDS)) return ColumnClass::id;
    return ColumnClass::text;
}

// The data columns: the names of the source table's columns (once each)
// when a record has its row there, or a fixed set built from the record
// fields when none has.
std::vector<std::string> data_columns(const RecordList& records, const CellTable* source) {
    std::vector<std::string> names;
    // The views point into the source's own column names, not into `names`, whose strings may move
    // as the vector grows.
    std::unordered_set<std::string_view> seen;
    for (const auto& r : records) {
        // The source is only dereferenced once a record is known to have a row in it. One such
        // record is enough, as the columns belong to the table and not to the row.
        if (!original_row(r, source)) continue;
        for (const auto& name : source->columns)
            if (seen.insert(name).second) names.push_back(name);
        break;
    }
    // None of these fixed headings is a key that record_field knows, so their raw values are empty
    // and the fallbacks of the cell loop fill them: date_display, ref, concept_, debe, haber and
    // abs_amount. Renaming a heading so that it loses its keyword would leave its column with
    // hyphens or zeros.
    if (names.empty()) {
        bool debit_credit = false;
        for (const auto& r : records) debit_credit = debit_credit || r.debe != 0.0 || r.haber != 0.0;
        if (debit_credit) return {"Fecha", "Comprobante", "Concepto / Detalle", "Debe", "Haber", "Importe"};
        return {"Fecha", "Comprobante", "Concepto / Detalle", "Importe"};
    }
    bool has_amount = false;
    for (const auto& name : names) has_amount = has_amount || contains_any(utf8_lower(name), AMOUNT_NAMES);
    // A table with only "Debe" and "Haber", for example, gains this column at the end, so that the
    // sheet still shows one amount per record.
    if (!has_amount) names.push_back(RECONCILED_AMOUNT_COLUMN);
    return names;
}

// A record's own field under its key name, for records without original data.
CellValue record_field(const MovementRecord& r, std::string_view name) {
    // The names are compared exactly, in lower case. An unset date or match_id and an unknown name
    // all give an empty value, which the caller treats like an empty source cell.
    if (name == "id") return r.id;
    if (name == "row_index") return r.row_index;
    if (name == "date") return r.date ? CellValue(*r.date) : CellValue();
    if (name == "date_display") return r.date_display;
    if (name == "concept") return r.concept_;
    if (name == "ref") return r.ref;
    if (name == "ref_norm") return r.ref_norm;
    if (name == "amount") return r.amount;
    if (name == "abs_amount") return r.abs_amount;
    if (name == "debe") return r.debe;
    if (name == "haber") return r.haber;
    if (name == "status") return r.status;
    if (name == "match_id") return r.match_id ? CellValue(*r.match_id) : CellValue();
    if (name == "match_notes") return r.match_notes.str();
    return {};
}

struct DataColumn {
    std::string name;
    std::string lowered;
    ColumnClass cls;
    bool reconciled_amount;  // the "Importe Conciliado" column
    bool summable;
    bool amount_name;  // holds "importe", "monto" or "total"
};

// Finds a record's value under each data column: the cell of its row of
// the source table, or its own field when it has no row there.
struct RawValueFinder {
    // Held by reference and matched to `positions` by index, so the vector must outlive the finder
    // and must not be reordered or shortened once the finder exists.
    const std::vector<DataColumn>& columns;
    const CellTable* source;
    std::vector<ptrdiff_t> positions;  // of each data column in the source's columns
    CellTable::RowView view = CellTable::RowView::as_stored;
    CellValue scratch;

    RawValueFinder(const std::vector<DataColumn>& data_columns, const CellTable* table)
        : columns(data_columns), source(table), positions(data_columns.size(), -1) {
        if (!source) return;
        view = source->row_view();
        std::unordered_map<std::string_view, size_t> first_position;  // a repeated name refers to its first column
        // emplace leaves an existing entry alone, so the first of several equal names wins. This
        // agrees with data_columns, which lists a repeated name once.
        for (size_t k = 0; k < source->column_count(); ++k) first_position.emplace(source->columns[k], k);
        for (size_t j = 0; j < columns.size(); ++j)
            if (auto it = first_position.find(columns[j].name); it != first_position.end())
                positions[j] = static_cast<ptrdiff_t>(it->second);
    }

    CellValue raw(const MovementRecord& r, size_t j) {
        const auto row = original_row(r, source);
        if (!row) return record_field(r, columns[j].name);
        // Position -1 marks a column the source does not have, such as the added "Importe
        // Conciliado". Its value is empty rather than an error.
        if (positions[j] < 0) return {};
        return original_cell(*source, view, *row, static_cast<size_t>(positions[j]), scratch);
    }
};

// The kind is tested first because std::get throws when the variant holds another type.
bool is_nan(const CellValue& v) { return kind_of(v) == CellKind::real && std::isnan(std::get<double>(v)); }

// Zero and false are values, not empties, so a 0 in the source stays 0 and is not replaced by a
// record field.
bool is_empty_raw(const CellValue& v) {
    return is_missing(v) || is_nan(v) || (kind_of(v) == CellKind::text && std::get<std::string>(v).empty());
}

// 16381 → "16.381".
std::string grouped_count(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in when the digits still to come are a multiple of three. For 16381 that
        // happens at i = 2, with three left; the test on i keeps 381 from becoming ".381".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// A column that would show only hyphens: plain text or identifier, nothing
// taken from the record in its place, and no value in any record's row.
std::vector<bool> columns_without_values(const std::vector<DataColumn>& columns, const RecordList& records,
                                         const CellTable* source) {
    std::vector<bool> blank(columns.size(), false);
    RawValueFinder finder(columns, source);
    for (size_t j = 0; j < columns.size(); ++j) {
        const DataColumn& c = columns[j];
        // These columns keep `false` without a look at the data, since the cell loop can fill them
        // from the record even when the source is empty. The list has to follow the fallbacks
        // there: a new fallback without its exception here could drop a column that has something
        // to show.
        if (c.reconciled_amount || c.summable || c.cls == ColumnClass::monetary || c.cls == ColumnClass::date ||
            contains_any(c.lowered, DESCRIPTION_NAMES) || c.lowered.find("comprobante") != std::string::npos ||
            c.lowered.find("ref") != std::string::npos)
            continue;
        bool any = false;
        for (const auto& r : records) {
            const CellValue raw = finder.raw(r, j);
            if (!is_empty_raw(raw) && clean_str(raw) != "nan") {
                any = true;
                break;
            }
        }
        blank[j] = !any;
    }
    return blank;
}


}  // namespace

// Uses the same classification as the sheet. It says nothing about totals: "Saldo" is "monetary"
// although it is not summed.
std::string get_col_type(std::string_view name) {
    switch (column_class(lowered_trimmed(name))) {
        case ColumnClass::monetary: return "monetary";
        case ColumnClass::date: return "date";
        case ColumnClass::id: return "id";
        case ColumnClass::text: return "text";
    }
    return "text";
}

std::string generate_single_file_excel(const RecordList& records, const CellTable* source,
                                       const std::string& filename, const std::string& label) {
    ReportWorkbook book;
    ReportSheet& sheet = add_sheet(book, SHEET_TITLE);
    // Leaves before any column is worked out: the sheet then holds just this message in A3,
    // without title, headers or totals.
    if (records.empty()) {
        write_text(sheet, 2, 0, "No hay registros para mostrar", CellStyle{Fill::none, Font::regular_font});
        return serialise_workbook(book);
    }

    std::vector<DataColumn> columns;
    for (auto& name : data_columns(records, source)) {
        DataColumn c;
        c.lowered = lowered_trimmed(name);
        c.cls = column_class(c.lowered);
        c.reconciled_amount = name == RECONCILED_AMOUNT_COLUMN;
        c.summable = contains_any(c.lowered, SUMMABLE_KEYWORDS) && !contains_any(c.lowered, NON_SUMMABLE_KEYWORDS);
        c.amount_name = contains_any(c.lowered, AMOUNT_NAMES);
        // Moved last, because the comparison with RECONCILED_AMOUNT_COLUMN above still needs the
        // name.
        c.name = std::move(name);
        columns.push_back(std::move(c));
    }
    // The leading columns A to C (number, match and status). Data column j therefore sits at sheet
    // column FIXED + j, so j = 0 is column D.
    constexpr uint16_t FIXED = 3;
    // A sheet holds 16,384 columns. A file that fills them (a stray cell far to
    // the right) keeps its columns with values; those with none are left out
    // and the sheet says how many.
    size_t left_out = 0;
    // With the three fixed columns, 16381 data columns still fit exactly; from 16382 on the empty
    // ones are dropped.
    if (FIXED + columns.size() > LXW_COL_MAX) {
        const std::vector<bool> blank = columns_without_values(columns, records, source);
        std::vector<DataColumn> kept;
        for (size_t j = 0; j < columns.size(); ++j)
            if (!blank[j]) kept.push_back(std::move(columns[j]));
        // Moving elements out of `columns` does not change its size, so the difference is still
        // the number left out.
        left_out = columns.size() - kept.size();
        columns = std::move(kept);
    }
    const size_t column_count = FIXED + columns.size();
    // Dropping empty columns may not be enough. Stopping here also guarantees that the casts to
    // uint16_t below cannot lose anything, the highest index being 16383.
    if (column_count > LXW_COL_MAX)
        throw std::runtime_error("Error al generar el Excel: la hoja supera el máximo de 16.384 columnas");
    const auto last_col = static_cast<uint16_t>(column_count - 1);

    CellStyle title{Fill::navy_header, Font::white_title};
    title.align = HAlign::center;
    title.vertical_center = true;
    set_row_height(sheet, 0, 30);
    merge_text(sheet, 0, 0, last_col, label + ": " + filename, title);
    if (left_out > 0)
        write_text(sheet, 1, 0,
                   "Se omitieron " + grouped_count(left_out) +
                       (left_out == 1 ? " columna vacía" : " columnas vacías") +
                       " del archivo: la hoja admite hasta 16.384 columnas.",
                   CellStyle{Fill::none, Font::regular_font});

    CellStyle header{Fill::dark_header, Font::white_bold, Border::thin_border};
    header.align = HAlign::center;
    header.vertical_center = true;
    header.wrap = true;
    set_row_height(sheet, 2, 26);
    write_text(sheet, 2, 0, "N\u00B0", header);
    write_text(sheet, 2, 1, "ID Cruce", header);
    write_text(sheet, 2, 2, "Estado", header);
    for (size_t j = 0; j < columns.size(); ++j)
        write_text(sheet, 2, static_cast<uint16_t>(FIXED + j), columns[j].name, header);

    const CellStyle body{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle centred = body;
    centred.align = HAlign::center;
    CellStyle left = body;
    left.align = HAlign::left;
    // Each style starts as a copy of an earlier one, so a change to `centred` also reaches the two
    // status styles, and one to `money` reaches `money_bold`.
    CellStyle matched = centred;
    matched.font = Font::regular_bold;
    matched.fill = Fill::green_soft;
    CellStyle pending = matched;
    pending.fill = Fill::yellow_soft;
    CellStyle money = body;
    money.number_format = NumberFormat::curr_format;
    money.align = HAlign::right;
    CellStyle money_bold = money;
    money_bold.font = Font::regular_bold;
    CellStyle decimal = body;
    decimal.number_format = NumberFormat::grouped_decimal;
    decimal.align = HAlign::right;
    CellStyle integer = body;
    integer.number_format = NumberFormat::grouped_integer;
    integer.align = HAlign::right;

    // One running total per data column, under the same index as `columns`. It supplies the result
    // stored beside each SUM formula, so it must receive the very values written to the cells.
    std::vector<NeumaierSum> sums(columns.size());
    RawValueFinder finder(columns, source);
    uint32_t row = 3;
    for (size_t i = 0; i < records.size(); ++i, ++row) {
        const MovementRecord& r = records[i];
        write_integer(sheet, row, 0, static_cast<int64_t>(i + 1), centred);
        write_text(sheet, row, 1, r.match_id ? text_or_hyphen(*r.match_id) : "-", centred);
        // Any status other than STATUS_MATCHED gets the yellow style.
        write_text(sheet, row, 2, r.status, r.status == STATUS_MATCHED ? matched : pending);

        for (size_t j = 0; j < columns.size(); ++j) {
            const DataColumn& c = columns[j];
            const auto col = static_cast<uint16_t>(FIXED + j);
            if (c.reconciled_amount || c.cls == ColumnClass::monetary) {
                double value = 0.0;
                if (c.reconciled_amount) {
                    value = r.abs_amount;
                } else {
                    const CellValue raw = finder.raw(r, j);
                    // Only an empty cell takes the record's figure, chosen by name: a blank "Debe"
                    // with r.debe = 150 shows 150. A blank "Saldo" or "Precio" matches no case and
                    // shows 0.
                    if (is_empty_raw(raw)) {
                        if (c.lowered.find("debe") != std::string::npos)
                            value = r.debe;
                        else if (c.lowered.find("haber") != std::string::npos)
                            value = r.haber;
                        else if (c.amount_name)
                            value = r.abs_amount;
                    } else {
                        value = parse_amount(raw);  // numbers as they are, texts read as amounts
                    }
                }
                // The || binds tighter than the ?:, so either flag selects the bold style.
                write_real(sheet, row, col, value, c.reconciled_amount || c.amount_name ? money_bold : money);
                sums[j].add(value);
                continue;
            }

            const CellValue raw = finder.raw(r, j);
            const std::string trimmed = clean_str(raw);
            const bool empty = is_empty_raw(raw) || trimmed == "nan";
            switch (c.cls) {
                // Dates go in as text. The source's own wording is kept when there is one;
                // otherwise the record's display date is used, then a hyphen.
                case ColumnClass::date: {
                    const bool no_date = trimmed.empty() || trimmed == "nan";
                    write_text(sheet, row, col, no_date ? text_or_hyphen(r.date_display) : std::string_view(trimmed),
                               centred);
                    break;
                }
                // Identifiers are written as text even when the source cell is a number, so no
                // grouping or decimal format can alter how they read.
                case ColumnClass::id:
                    if (!empty)
                        write_text(sheet, row, col, trimmed, centred);
                    else if (c.lowered.find("comprobante") != std::string::npos ||
                             c.lowered.find("ref") != std::string::npos)
                        write_text(sheet, row, col, text_or_hyphen(r.ref), centred);
                    else
                        write_text(sheet, row, col, "-", centred);
                    break;
                // Numbers and booleans keep their type here, so they stay usable in formulas,
                // though they are not added to a total.
                case ColumnClass::text:
                    if (empty)
                        write_text(sheet, row, col,
                                   contains_any(c.lowered, DESCRIPTION_NAMES) ? text_or_hyphen(r.concept_) : "-", body);
                    else if (kind_of(raw) == CellKind::real)
                        write_real(sheet, row, col, std::get<double>(raw), decimal);
                    else if (kind_of(raw) == CellKind::integer)
                        write_integer(sheet, row, col, std::get<int64_t>(raw), integer);
                    else if (kind_of(raw) == CellKind::boolean)
                        write_boolean(sheet, row, col, std::get<bool>(raw), integer);
                    else
                        write_text(sheet, row, col, trimmed, left);
                    break;
                // Not reached, since monetary columns continue above; it keeps the switch complete
                // over ColumnClass.
                case ColumnClass::monetary: break;
            }
        }
    }

    const CellStyle total_cell{Fill::total_fill, Font::none, Border::total_border};
    CellStyle total_label = total_cell;
    total_label.font = Font::black_bold;
    total_label.align = HAlign::right;
    CellStyle total_amount = total_label;
    total_amount.number_format = NumberFormat::curr_format;
    // The label goes just left of the first summed column, or under the status column when nothing
    // is summed. If the first data column is summed, 3 + 0 - 1 gives column C again, so the label
    // never takes a total's place.
    size_t label_col = 2;
    for (size_t j = 0; j < columns.size(); ++j)
        if (columns[j].summable) {
            label_col = FIXED + j - 1;
            break;
        }
    // After the loop `row` is the 0-based index of the totals row, which equals the 1-based number
    // of the row above it. With two records it is 5, the records fill rows 4 and 5, and the
    // formula in row 6 reads =SUM(D4:D5).
    const std::string last_record_row = std::to_string(row);  // 1-based number of the last record row
    for (size_t col = 0; col < column_count; ++col) {
        const auto c = static_cast<uint16_t>(col);
        // The test on FIXED comes first and keeps the subtraction from going below zero. The other
        // columns still get a cell, so the fill and border run across the whole row.
        if (col >= FIXED && columns[col - FIXED].summable) {
            const std::string letters = column_letters(c);
            write_formula(sheet, row, c, "=SUM(" + letters + "4:" + letters + last_record_row + ")",
                          sums[col - FIXED].value(), total_amount);
        } else if (col == label_col) {
            write_text(sheet, row, c, "TOTAL GENERAL", total_label);
        } else {
            write_blank(sheet, row, c, total_cell);
        }
    }

    auto_fit_columns(sheet, 4, 12, 60, true);
    // The fixed columns are set after the automatic fit, because a later width replaces an earlier
    // one.
    set_column_width(sheet, 0, 6);
    set_column_width(sheet, 1, 13);
    set_column_width(sheet, 2, 14);
    // Rows 1 to 3 stay in view, so the headers remain visible while scrolling; no column is held.
    freeze_panes(sheet, 3, 0);
    return serialise_workbook(book);
}

}  // namespace recon
