/*
 * Tests a reading against what the sheet itself states and gathers the outcomes as proofs.
 * collect_proofs sums the movements, then walks the skipped lines in step with them to compare
 * total lines with the block above and to pick up opening and closing balances. It adds the totals
 * and count noted on the table, and last fills missing balances from the balance column.
 * proofs_verify reduces the list to one answer. Records, notes and balance check must describe the
 * same amounts, so sign changes belong before the call.
 */
#include "intake/statement_proofs.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "intake/folded_key.h"
#include "intake/normalize.h"

namespace recon {

namespace {

using Json = nlohmann::ordered_json;

// Half a cent: amounts rounded to two decimals are equal or about 0.01 apart, so this absorbs
// floating-point noise alone.
constexpr double CENT_TOLERANCE = 0.005;

// Words that make a balance line the opening or the closing one, folded.
constexpr std::string_view OPENING_WORDS[] = {"anterior", "inicial", "apertura", "previous", "opening",
                                              "brought",  "sdo. ant", "saldo ant"};
constexpr std::string_view CLOSING_WORDS[] = {"final", "cierre", "closing", "carried", "actual", "disponible"};

bool has_word(const std::string& key, std::span<const std::string_view> words) {
    for (std::string_view w : words)
        if (key.find(w) != std::string::npos) return true;
    return false;
}

std::optional<size_t> mapped_column(const CellTable& table, const Json& mapping, const char* key) {
    if (!mapping.is_object()) return std::nullopt;
    auto it = mapping.find(key);
    if (it == mapping.end() || !it->is_string()) return std::nullopt;
    ptrdiff_t i = table.column_index(it->get_ref<const std::string&>());
    if (i < 0) return std::nullopt;
    return static_cast<size_t>(i);
}

// The amount in a cell, when it holds one.
std::optional<double> cell_amount(const CellTable& table, size_t row, std::optional<size_t> col) {
    // An unmapped column, a blank cell and a non-finite parse all come back as no amount, which
    // keeps them apart from a printed 0.
    if (!col) return std::nullopt;
    const CellValue& v = table.raw_cell(row, *col);
    if (is_missing(v)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v); s && clean_str(std::string_view(*s)).empty())
        return std::nullopt;
    double x = parse_amount(v);
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

bool same_cents(double a, double b) { return std::fabs(a - b) < CENT_TOLERANCE; }

std::string column_label(const CellTable& table, size_t col) { return "«" + table.columns[col] + "»"; }

}  // namespace

bool proofs_verify(const StatementProofs& p) {
    // One failed proof is enough for false, and so is an empty list or one whose proofs each cover
    // just a part of the movements.
    bool covered = false;
    for (const Proof& q : p.proofs) {
        if (!q.holds) return false;
        if (q.covers_all) covered = true;
    }
    return covered;
}

StatementProofs collect_proofs(const CellTable& table, const Json& mapping, const RecordList& records,
                               const PreparationNotes& notes, const std::optional<BalanceCheck>& balance) {
    StatementProofs out;
    const size_t n = records.size();
    // The notes supply row and amount when they list as many movements as there are records;
    // otherwise the records do, whose row_index counts from 1. The two lists are matched by
    // position.
    const bool compact = notes.movements.size() == n;
    auto row_of = [&](size_t i) {
        return compact ? notes.movements[i].row : static_cast<size_t>(records[i].row_index - 1);
    };
    auto amount_of = [&](size_t i) { return compact ? notes.movements[i].amount : records[i].amount; };
    // money_out is collected as a positive figure: +100 and -30 give net 70, in 100, out 30.
    // Rounding waits until the sums are complete.
    for (size_t i = 0; i < n; ++i) {
        const double a = amount_of(i);
        out.net += a;
        if (a > 0) out.money_in += a;
        else out.money_out -= a;
    }
    out.net = round_to(out.net, 2);
    out.money_in = round_to(out.money_in, 2);
    out.money_out = round_to(out.money_out, 2);

    const bool debe_haber = mapping.is_object() && mapping.value("amount_mode", "") == "debe_haber";
    // Either the pair or the single amount column can be set, never both, so the code below may
    // try all three and get nothing from the unused ones.
    const std::optional<size_t> debe_col = debe_haber ? mapped_column(table, mapping, "debe_col") : std::nullopt;
    const std::optional<size_t> haber_col = debe_haber ? mapped_column(table, mapping, "haber_col") : std::nullopt;
    const std::optional<size_t> amount_col = debe_haber ? std::nullopt : mapped_column(table, mapping, "amount_col");
    const std::optional<size_t> date_col = mapped_column(table, mapping, "date_col");
    std::optional<size_t> balance_col;
    if (balance) {
        ptrdiff_t i = table.column_index(balance->column);
        if (i >= 0) balance_col = static_cast<size_t>(i);
    }
    // The order found by the balance check comes first, then that of the dates; with neither,
    // oldest first is assumed. It decides which end of the table holds the opening balance.
    const bool newest_first = balance ? balance->newest_first : dates_newest_first(records).value_or(false);
    // With -1 the balance falls by a positive amount, so the sums below follow the balance
    // column's own direction.
    const int step_sign = balance ? balance->sign : 1;

    // The running balance of each line.
    if (balance && balance->checked > 0) {
        Proof p;
        p.kind = "running_balance";
        p.label = "Saldo de cada línea (columna «" + balance->column + "»)";
        p.expected = static_cast<double>(balance->checked);
        p.found = static_cast<double>(balance->confirmed);
        p.holds = balance->confirmed == balance->checked;
        // With 9 lines checked out of 10 movements and all 9 closing, the proof holds but does not
        // cover everything.
        p.covers_all = balance->checked == n;
        for (const BalanceBreak& b : balance->breaks) p.break_rows.push_back(b.row);
        out.proofs.push_back(std::move(p));
    }

    // Balance lines, headings and total lines of the table.
    const size_t first_row = n ? row_of(0) : 0;
    const size_t last_row = n ? row_of(n - 1) : 0;
    size_t openings = 0, headings = 0;
    std::optional<double> opening_line, closing_line;
    std::string opening_text, closing_text;
    size_t block_start = 0;  // index of the first record after the last total or heading line
    size_t next_record = 0;
    // next_record just moves forward, so skipped lines and records both need to come in row order.
    // Once advanced it is the number of movements above this line, and [block_start, next_record)
    // is the open block.
    for (const SkippedRow& s : notes.skipped) {
        if (s.kind == RowKind::blank || s.kind == RowKind::excluded) continue;
        while (next_record < n && row_of(next_record) < s.row) ++next_record;
        if (s.kind == RowKind::heading) {
            if (next_record > 0) ++headings;  // a heading above every movement opens no second block
            block_start = next_record;
            continue;
        }
        // A line with a date and an amount that is no movement.
        if (date_col) {
            bool dated = parse_date(table.raw_cell(s.row, *date_col)).first.has_value();
            bool amount = false;
            for (auto c : {amount_col, debe_col, haber_col})
                if (auto x = cell_amount(table, s.row, c); x && std::fabs(*x) >= CENT_TOLERANCE) amount = true;
            // Balance and total lines count here too; headings have already been passed over.
            if (dated && amount) ++out.dated_amount_lines_skipped;
        }
        if (s.kind == RowKind::balance) {
            // Without a balance column the single amount column is read instead. A debit and
            // credit pair without a balance column gives no value, and the line is ignored.
            auto value = cell_amount(table, s.row, balance_col ? balance_col : amount_col);
            if (!value) continue;
            const std::string key = folded_key(s.text);
            bool opening;
            // Words come first, opening ones before closing ones, so a folded "saldo final
            // anterior" is an opening. Failing that, the place decides: a line above the first
            // movement is the opening when the oldest comes first and the closing when the newest
            // does. A line between movements without such a word is left out.
            if (has_word(key, OPENING_WORDS)) opening = true;
            else if (has_word(key, CLOSING_WORDS)) opening = false;
            else if (n && s.row < first_row) opening = !newest_first;
            else if (n && s.row > last_row) opening = newest_first;
            else continue;
            const std::string text = "línea «" + s.text + "», fila " + std::to_string(s.row + 1) + " de los datos";
            if (opening) {
                ++openings;
                // The first opening line is kept, while a later closing line replaces an earlier
                // one.
                if (!opening_line) opening_line = *value, opening_text = text;
            } else {
                closing_line = *value;
                closing_text = text;
            }
            // block_start stays put: a balance line ends no block, so a later total still sums the
            // movements on both sides of it.
            continue;
        }
        // A total line: its amounts against the movements of its block.
        if (next_record > block_start) {
            // `which` picks the side: -1 debe, 1 haber, 0 the signed amount. A sign flip leaves
            // debe and haber alone, and the single sum is compared without its sign, so the result
            // is the same in either reading.
            auto add_total = [&](std::optional<size_t> col, int which) {
                auto printed = cell_amount(table, s.row, col);
                if (!printed) return;
                double sum = 0.0;
                for (size_t i = block_start; i < next_record; ++i) {
                    if (which < 0) sum += std::fabs(records[i].debe);
                    else if (which > 0) sum += std::fabs(records[i].haber);
                    else sum += amount_of(i);
                }
                Proof p;
                p.kind = "printed_total";
                p.label = "«" + s.text + "», columna " + column_label(table, *col);
                p.expected = round_to(std::fabs(*printed), 2);
                p.found = round_to(which == 0 ? std::fabs(sum) : sum, 2);
                p.holds = same_cents(p.expected, p.found);
                p.covers_all = block_start == 0 && next_record == n;
                out.proofs.push_back(std::move(p));
            };
            if (debe_haber) {
                add_total(debe_col, -1);
                add_total(haber_col, 1);
            } else {
                add_total(amount_col, 0);
            }
        }
        // The next total covers the movements from here on. With totals after movements 5 and 10,
        // the second sums 6 to 10; a grand total right below it finds an empty block and adds no
        // proof.
        block_start = next_record;
    }

    // Totals and counts a reader found in the file.
    for (const PrintedTotal& t : table.notes.printed_totals) {
        double sum = 0.0;
        size_t covered = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t row = row_of(i);
            // Both limits are inclusive, and either may be absent.
            if ((t.first_row && row < *t.first_row) || (t.last_row && row > *t.last_row)) continue;
            // Counted before the direction is looked at, so a total of outgoing amounts alone
            // still covers all movements when its rows do.
            ++covered;
            const double a = amount_of(i);
            if (t.direction < 0 && a < 0) sum -= a;
            else if (t.direction > 0 && a > 0) sum += a;
            else if (t.direction == 0) sum += a;
        }
        Proof p;
        p.kind = "printed_total";
        p.label = "«" + t.label + "»";
        p.expected = round_to(std::fabs(t.amount), 2);
        p.found = round_to(std::fabs(sum), 2);
        p.holds = same_cents(p.expected, p.found);
        p.covers_all = covered == n && n > 0;
        out.proofs.push_back(std::move(p));
    }
    if (table.notes.printed_count) {
        Proof p;
        p.kind = "printed_count";
        p.label = "Cantidad de movimientos impresa";
        p.expected = static_cast<double>(*table.notes.printed_count);
        p.found = static_cast<double>(n);
        p.holds = *table.notes.printed_count == static_cast<int64_t>(n);
        p.covers_all = true;
        out.proofs.push_back(std::move(p));
    }
    out.dated_amount_lines_skipped += table.notes.dated_amount_lines_skipped;

    // The opening and closing balances: the file's own when it prints them,
    // else worked out from the balance column at the ends of the period.
    const bool one_block = openings <= 1 && headings == 0;
    if (table.notes.opening_balance && std::isfinite(*table.notes.opening_balance)) {
        out.balances.opening = {*table.notes.opening_balance,
                                table.notes.opening_source.empty() ? "indicado en el archivo"
                                                                   : table.notes.opening_source};
        out.opening_printed = true;
    } else if (opening_line && one_block) {
        out.balances.opening = {*opening_line, opening_text};
        out.opening_printed = true;
    }
    if (table.notes.closing_balance && std::isfinite(*table.notes.closing_balance)) {
        out.balances.closing = {*table.notes.closing_balance, table.notes.closing_source.empty()
                                                                  ? "indicado en el archivo"
                                                                  : table.notes.closing_source};
    } else if (closing_line && one_block) {
        out.balances.closing = {*closing_line, closing_text};
    }
    // The closing is the newest line's balance; the opening undoes the oldest line's amount: a
    // balance of 150 after +50 gives 100, or 200 where step_sign is -1.
    if (balance_col && n > 0 && one_block) {
        const size_t newest = newest_first ? 0 : n - 1;
        const size_t oldest = newest_first ? n - 1 : 0;
        if (!out.balances.closing.value)
            if (auto b = cell_amount(table, row_of(newest), balance_col))
                out.balances.closing = {*b, "último saldo de la columna «" + table.columns[*balance_col] + "»"};
        if (!out.balances.opening.value)
            if (auto b = cell_amount(table, row_of(oldest), balance_col))
                out.balances.opening = {round_to(*b - step_sign * amount_of(oldest), 2),
                                        "saldo de la primera línea de la columna «" + table.columns[*balance_col] +
                                            "» menos su importe"};
    }
    // Needs a printed opening, since one worked back from the balance column already depends on
    // the amounts under test. With step_sign 1, an opening of 1000 and a net of -250.50 must meet
    // a closing of 749.50.
    if (out.opening_printed && out.balances.closing.value && n > 0) {
        Proof p;
        p.kind = "opening_closing";
        p.label = "Saldo inicial + movimientos = saldo final";
        p.expected = round_to(*out.balances.closing.value, 2);
        p.found = round_to(*out.balances.opening.value + step_sign * out.net, 2);
        p.holds = same_cents(p.expected, p.found);
        p.covers_all = true;
        // On failure the breaks of the running balance are repeated here, to point at rows where
        // the gap may lie.
        if (!p.holds && balance)
            for (const BalanceBreak& b : balance->breaks) p.break_rows.push_back(b.row);
        out.proofs.push_back(std::move(p));
    }
    return out;
}

}  // namespace recon
