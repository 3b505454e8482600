#include "intake/prepare_records.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "intake/balance_check.h"
#include "intake/column_mapping.h"
#include "intake/normalize.h"
#include "workbook/work_limits.h"
#include "intake/sign_marker.h"
#include "intake/year_guess.h"

namespace recon {

namespace {

using RowView = CellTable::RowView;

// Amount column names consulted, in this order, when the mapped amount is zero.
constexpr std::string_view FALLBACK_AMOUNT_COLUMNS[] = {"Importe", "importe", "Monto", "monto", "Total", "total"};
constexpr double NONZERO_THRESHOLD = 0.001;

// round_to(x, 2) without formatting the common cases: a double that is the
// nearest double to a decimal with at most two places, and lies well inside
// the range where doubles are finer than a cent, rounds to itself.
double round_cents(double x) {
    constexpr double LIMIT = 1e13;  // ulp(1e13) < 0.002
    if (std::fabs(x) < LIMIT) {
        double cents = std::nearbyint(x * 100.0);
        if (cents / 100.0 == x) return x;
    }
    return round_to(x, 2);
}

// Column position of the mapping's text under `key`, when it names a column.
// The table's column of a mapped name; none for an empty or unknown name.
std::optional<size_t> mapped_column(const std::optional<std::string>& name, const CellTable& table) {
    if (!name || name->empty()) return std::nullopt;
    ptrdiff_t idx = table.column_index(*name);
    if (idx < 0) return std::nullopt;
    return static_cast<size_t>(idx);
}

// The statement period of the mapping ("date_period": two ISO dates), when
// it begins in the year the mapping gives: a year set by hand overrules it.
std::optional<DatePeriod> mapped_period(const ColumnMapping& m, std::optional<int> year) {
    if (!year || !m.date_period) return std::nullopt;
    DatePeriod p{m.date_period->first, m.date_period->second};
    if (p.from.size() != 10 || p.to.size() != 10 || p.from.substr(0, 4) != std::to_string(*year)) return std::nullopt;
    return p;
}

// The 0-based table rows of the mapping's "excluded_rows" (row_index values),
// sorted; values that are no row of the table are passed over.
std::vector<size_t> excluded_rows(const nlohmann::ordered_json& mapping, size_t rows) {
    std::vector<size_t> out;
    if (!mapping.is_object()) return out;
    auto it = mapping.find("excluded_rows");
    if (it == mapping.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_number_integer() && v.get<int64_t>() >= 1 && static_cast<uint64_t>(v.get<int64_t>()) <= rows)
            out.push_back(static_cast<size_t>(v.get<int64_t>() - 1));
    std::sort(out.begin(), out.end());
    return out;
}

// A reference read as a whole-valued real is the number's integer text, as
// the same reference typed as text or integer would read ("19237.0" ->
// "19237").
std::string reference_text(const CellValue& v) {
    if (const double* d = std::get_if<double>(&v)) {
        constexpr double WHOLE_LIMIT = 1e15;
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < WHOLE_LIMIT)
            return std::to_string(static_cast<long long>(*d));
    }
    return clean_str(v);
}

void reject_repeated_names(const CellTable& table) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(table.columns.size());
    for (const auto& name : table.columns)
        if (!seen.insert(name).second)
            throw std::runtime_error("La hoja tiene más de una columna llamada \"" + name +
                                     "\"; los nombres de columna deben ser únicos.");
}

const CellValue TRUE_TEXT = std::string("True");
const CellValue FALSE_TEXT = std::string("False");

// The cell as the table's row view gives it (see CellTable::cell); `scratch`
// holds a converted number.
const CellValue& seen_cell(const CellValue& stored, RowView view, CellValue& scratch) {
    if (view == RowView::all_real) {
        if (const int64_t* i = std::get_if<int64_t>(&stored)) {
            scratch = static_cast<double>(*i);
            return scratch;
        }
    } else if (view == RowView::all_boolean_text) {
        if (const bool* b = std::get_if<bool>(&stored)) return *b ? TRUE_TEXT : FALSE_TEXT;
    }
    return stored;
}

}  // namespace

RecordList prepare_records(const CellTable& table, const nlohmann::ordered_json& mapping,
                           const std::string& prefix, PreparationNotes* notes, int debit_letter_sign) {
    const int letter_sign = debit_letter_sign < 0 ? -1 : 1;
    reject_repeated_names(table);

    const ColumnMapping m = read_column_mapping(mapping);
    const std::optional<size_t> date_col = mapped_column(m.date_col, table);
    const std::optional<size_t> concept_col = mapped_column(m.concept_col, table);
    const std::optional<size_t> ref_col = mapped_column(m.ref_col, table);
    const bool debe_haber = m.debe_haber;
    const std::optional<size_t> amount_col = mapped_column(m.amount_col, table);
    const std::optional<size_t> debe_col = mapped_column(m.debe_col, table);
    const std::optional<size_t> haber_col = mapped_column(m.haber_col, table);
    const std::optional<size_t> sign_col = debe_haber ? std::nullopt : mapped_column(m.sign_col, table);
    const std::optional<int> year = date_col ? m.date_year : std::nullopt;
    const std::vector<size_t> excluded = excluded_rows(mapping, table.row_count());
    const std::optional<size_t> balance_col = find_balance_column(table, mapping);
    const std::optional<DatePeriod> period = mapped_period(m, year);

    // Fallback amount columns, resolved once. In the single-amount rule the
    // column named by amount_col is passed over.
    const std::optional<std::string> amount_name = debe_haber ? std::nullopt : m.amount_col;
    std::vector<size_t> fallback_cols;
    for (std::string_view name : FALLBACK_AMOUNT_COLUMNS) {
        if (amount_name && *amount_name == name) continue;
        ptrdiff_t idx = table.column_index(name);
        if (idx >= 0) fallback_cols.push_back(static_cast<size_t>(idx));
    }

    // The columns an amount comes from: a row with none of them filled and
    // no date may be an account's heading.
    // Only with a date column and an amount column mapped can a row be
    // told to lack both.
    std::vector<size_t> amount_cols = fallback_cols;
    for (const auto& c : {amount_col, debe_col, haber_col})
        if (c) amount_cols.push_back(*c);
    const bool headings_possible = date_col && amount_cols.size() > fallback_cols.size();

    const RowView view = table.row_view();
    const std::string id_prefix = prefix + "_";

    RecordList records;
    records.reserve(table.stored_row_count());
    CellValue scratch;
    auto cell = [&](size_t row, size_t col) -> const CellValue& {
        return seen_cell(table.raw_cell(row, col), view, scratch);
    };
    // The column's cells in the stored rows (only its values when the
    // column is thin): blank rows hold no amount.
    auto stored_cells = [&](size_t col) -> const std::vector<CellValue>& { return table.cells[col]; };

    // A debit column printed with negative numbers beside a credit column
    // of positive ones (or the other way round) still holds debits: its
    // amounts count by their size.
    bool debit_by_size = false, credit_by_size = false;
    if (debe_haber && debe_col && haber_col) {
        auto only_negative = [&](size_t col) {
            bool negative = false;
            for (const CellValue& stored : stored_cells(col)) {
                double v = parse_amount(seen_cell(stored, view, scratch));
                if (v > NONZERO_THRESHOLD) return false;
                if (v < -NONZERO_THRESHOLD) negative = true;
            }
            return negative;
        };
        auto any_positive = [&](size_t col) {
            for (const CellValue& stored : stored_cells(col))
                if (parse_amount(seen_cell(stored, view, scratch)) > NONZERO_THRESHOLD) return true;
            return false;
        };
        if (only_negative(*debe_col))
            debit_by_size = any_positive(*haber_col);
        else if (only_negative(*haber_col))
            credit_by_size = any_positive(*debe_col);
    }
    if (notes) {
        notes->movements.reserve(table.stored_row_count());
        notes->debit_printed_negative = debit_by_size;
        notes->credit_printed_negative = credit_by_size;
    }

    // Rows a sparse table does not store are blank: one note for each run.
    const size_t stored = table.stored_row_count();
    size_t next_row = 0;  // the first row not yet looked at
    for (size_t k = 0; k <= stored; ++k) {
        const size_t i = k < stored ? table.stored_row(k) : table.row_count();
        if (i > next_row && notes) notes->skipped.push_back({next_row, RowKind::blank, {}, i - next_row});
        if (k == stored) break;
        next_row = i + 1;
        check_work_limits();
        std::optional<std::string> iso;
        std::string display;
        if (date_col) {
            const CellValue& dc = cell(i, *date_col);
            std::tie(iso, display) = parse_date(dc);
            if (!iso && year) {
                auto d = period ? date_in_period(dc, *period) : date_in_year(dc, *year);
                if (d) std::tie(iso, display) = std::move(*d);
            }
        }
        RowClass cls = classify_row(table, i, iso.has_value());
        if (!excluded.empty() && std::binary_search(excluded.begin(), excluded.end(), i)) {
            cls.kind = RowKind::excluded;
            cls.text = concept_col ? clean_str(cell(i, *concept_col)) : std::string();
        }
        if (headings_possible && cls.kind == RowKind::movement && !iso &&
            is_heading_row(table, i, amount_cols, &cls.text))
            cls.kind = RowKind::heading;
        if (cls.kind != RowKind::movement) {
            if (notes) notes->skipped.push_back({i, cls.kind, std::move(cls.text)});
            continue;
        }

        MovementRecord& r = records.emplace_back();
        r.id = id_prefix + std::to_string(i + 1);
        r.row_index = static_cast<int64_t>(i + 1);
        r.date = std::move(iso);
        r.date_display = std::move(display);
        if (concept_col) r.concept_ = clean_str(cell(i, *concept_col));
        if (ref_col) r.ref = reference_text(cell(i, *ref_col));
        r.ref_norm = normalize_ref(std::string_view(r.ref));

        double amount = 0.0;
        if (debe_haber) {
            if (debe_col) r.debe = parse_amount(cell(i, *debe_col));
            if (haber_col) r.haber = parse_amount(cell(i, *haber_col));
            if (debit_by_size) r.debe = std::fabs(r.debe);
            if (credit_by_size) r.haber = std::fabs(r.haber);
            amount = round_cents(r.debe - r.haber);
            if (amount == 0.0 && (r.debe > 0.0 || r.haber > 0.0))
                amount = r.debe > 0.0 ? round_cents(r.debe) : -round_cents(r.haber);
        } else if (amount_col) {
            amount = round_cents(parse_amount(cell(i, *amount_col)));
            if (sign_col)
                if (int sign = sign_marker(cell(i, *sign_col))) {
                    amount = sign * letter_sign * std::fabs(amount);
                    if (notes) ++notes->marked;
                }
        }
        if (amount == 0.0) {  // negative zero included
            for (size_t col : fallback_cols) {
                double v = parse_amount(cell(i, col));
                if (std::fabs(v) > NONZERO_THRESHOLD) {
                    amount = round_cents(v);
                    break;
                }
            }
        }
        // A dated row without an amount whose concept is empty or a balance
        // phrase, beside a balance ("Opening Balance" of a ledger export,
        // the account, its date and its balance): a balance line.
        if (amount == 0.0 && r.date && balance_col && (r.concept_.empty() || is_balance_phrase(r.concept_)) &&
            !is_missing(cell(i, *balance_col)) && std::isfinite(parse_amount(cell(i, *balance_col))) &&
            !clean_str(cell(i, *balance_col)).empty()) {
            if (notes) notes->skipped.push_back({i, RowKind::balance, r.concept_.empty() ? std::string("saldo") : r.concept_});
            records.pop_back();
            continue;
        }
        r.amount = amount;
        r.abs_amount = std::fabs(amount);
        if (notes) notes->movements.push_back({i, amount});
    }
    return records;
}

}  // namespace recon
