/*
 * Turns a table of cells into movement records, a mapping and a report, and settles what a mapping
 * leaves open: the year of dates without one and which sign means money in. Both public readers
 * fix the header row and the mapping, let settle_year fill in the year, then call finish. There
 * the records are prepared with a default sign and checked against the balance column. The sign
 * helpers may then replace or flip them, and must keep records, notes and balance check in
 * agreement, because proofs and report are built from all three afterwards.
 */
#include "intake/sheet_reading.h"

#include <algorithm>
#include <cmath>

#include "intake/balance_check.h"
#include "intake/column_mapping.h"
#include "intake/header_choice.h"
#include "intake/folded_key.h"
#include "intake/normalize.h"
#include "intake/prepare_records.h"
#include "intake/statement_proofs.h"
#include "intake/window.h"
#include "intake/year_guess.h"
#include "workbook/header_rows.h"

namespace recon {

namespace {

using Json = nlohmann::ordered_json;

// Gives nothing for a mapping that is no object, a name that is not text or a column the table
// lacks; settle_year then leaves the year alone.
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
    // `mapping` and `effective` may be one object, as on an upload. That works because the column
    // and the given year are read from `mapping` before anything is written to `effective`.
    YearInfo info;
    auto col = date_column(table, mapping);
    if (!col) return info;
    info.yearless = count_yearless_dates(table, *col);
    if (info.yearless == 0) return info;
    // A year the mapping gives is read by the same rule as the records' dates.
    if (const ColumnMapping m = read_column_mapping(mapping); m.year_given) {
        info.year = m.date_year;
        return info;
    }
    if (!guess) return info;
    if (auto g = guess_year(table, *col, filename)) {
        info.year = g->year;
        info.source = g->source;
        // The guess goes into the mapping because prepare_records takes no YearInfo; `info`
        // carries the same year to the report. A period whose ends begin with 2023 and 2024 sets
        // spans_years.
        effective["date_year"] = g->year;
        if (g->period) {
            effective["date_period"] = Json::array({g->period->from, g->period->to});
            info.spans_years = g->period->from.substr(0, 4) != g->period->to.substr(0, 4);
        }
    } else {
        // An explicit null records that a year was looked for and none was found.
        effective["date_year"] = nullptr;
    }
    return info;
}

// The name of the mapped column of debit/credit letters, in the single
// amount rule; empty without one.
std::string sign_column(const CellTable& table, const Json& mapping) {
    // A debit and a credit column give the sign by themselves, so letters count just beside a
    // single amount column. A mapped name the table lacks is treated as no letters column.
    const ColumnMapping m = read_column_mapping(mapping);
    if (m.debe_haber || !m.sign_col) return {};
    return table.has_column(*m.sign_col) ? *m.sign_col : std::string();
}

// What a debit letter means in this file. A ledger's Debe adds to the
// account (money in) and a bank statement's debit takes money out, so the
// window decides by default: window 1 holds the ledger, window 2 the
// statement. A balance column decides better: the reading whose amounts
// the balance grows by is the file's own. The records, notes and balance
// check are replaced when the other reading is the one the balance keeps.
void settle_debit_letters(const CellTable& table, const Json& effective, Window window, const std::string& column,
                          RecordList& records, PreparationNotes& notes, std::optional<BalanceCheck>& balance) {
    const std::string prefix(window_prefix(window));
    int debit_sign = window == Window::ledger ? 1 : -1;
    bool by_balance = false;
    if (balance && balance->confirmed > 0) {
        by_balance = true;
        // A negative sign means the balance moves against the amounts as read. Say a statement's
        // debit of 30 was read as -30 while the balance goes from 100 to 130: the sheet is
        // prepared again with debits positive, and 100 + 30 closes.
        if (balance->sign < 0) {
            PreparationNotes other_notes;
            RecordList other = prepare_records(table, effective, prefix, &other_notes, -debit_sign);
            auto other_balance = check_balances(table, effective, other, other_notes);
            // The second reading wins when its balance runs with the amounts and it confirms no
            // fewer lines. All three results are replaced together, since the proofs combine them.
            // Otherwise the first reading stays and the remark claims no support from the balance.
            if (other_balance && other_balance->sign > 0 && other_balance->confirmed >= balance->confirmed) {
                debit_sign = -debit_sign;
                records = std::move(other);
                notes = std::move(other_notes);
                balance = std::move(other_balance);
            } else {
                by_balance = false;
                debit_sign = window == Window::ledger ? 1 : -1;
            }
        }
    }
    const std::string as_read = debit_sign < 0 ? "salidas de dinero (importe negativo)"
                                               : "entradas, como el Debe de un mayor (importe positivo)";
    if (by_balance) {
        notes.remarks.push_back("La columna «" + column + "» da el signo: los importes marcados como débito " +
                                (debit_sign < 0 ? "restan del" : "suman al") + " saldo de la columna «" +
                                balance->column + "», así que se tomaron como " + as_read + ".");
    } else {
        notes.remarks.push_back("La columna «" + column +
                                "» da el signo: sin un saldo que lo confirme, los importes "
                                "marcados como débito se tomaron como " +
                                as_read + ", como en " +
                                (window == Window::ledger ? "el mayor contable de la ventana 1."
                                                          : "el extracto bancario de la ventana 2."));
    }
}

// find on JSON that is no object gives end(), so such a mapping yields an empty name rather than
// an exception.
std::string mapped_name(const Json& mapping, const char* key) {
    auto it = mapping.find(key);
    return it != mapping.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every amount with the other sign (a zero stays +0).
void flip_amounts(RecordList& records, PreparationNotes& notes) {
    // Both lists hold the amounts, and collect_proofs prefers those in the notes when the counts
    // match, so flipping one alone would set the proofs against the records. The debe and haber
    // fields keep their values.
    for (MovementRecord& r : records)
        if (r.amount != 0.0) r.amount = -r.amount;
    for (PreparationNotes::Movement& m : notes.movements)
        if (m.amount != 0.0) m.amount = -m.amount;
}

// +1 when a signed amount column of the file ("Importe", "Monto") other
// than the debit/credit pair holds debit minus credit on every sampled
// movement, -1 when it holds credit minus debit, 0 otherwise: a table a PDF
// reader built carries one.
int signed_column_says(const CellTable& table, const Json& mapping, const RecordList& records) {
    // Expects records that still hold debit minus credit, so it has to run before any flip. A
    // debit of 50 is +50 there; a cell of -50 in the signed column counts as opposite.
    const std::string debe = mapped_name(mapping, "debe_col"), haber = mapped_name(mapping, "haber_col");
    constexpr size_t SAMPLE = 300;
    for (size_t c = 0; c < table.column_count(); ++c) {
        const std::string& name = table.columns[c];
        if (name == debe || name == haber) continue;
        const std::string key = folded_key(name);
        if (key != "importe" && key != "monto" && key != "amount") continue;
        size_t same = 0, opposite = 0, seen = 0;
        for (const MovementRecord& r : records) {
            // A zero fits both signs and tells nothing, so it is passed over before counting.
            if (r.amount == 0.0) continue;
            if (++seen > SAMPLE) break;
            // row_index counts from 1, raw_cell from 0.
            const double v = parse_amount(table.raw_cell(static_cast<size_t>(r.row_index - 1), c));
            if (std::fabs(v - r.amount) < 0.005) ++same;
            else if (std::fabs(v + r.amount) < 0.005) ++opposite;
        }
        if (seen == 0) continue;
        // On a longer sheet the break leaves `seen` at 301, so it is cut back to the 300 rows
        // compared.
        const size_t sampled = std::min(seen, SAMPLE);
        // One amount that fits neither way, or a mix of both, keeps this column from deciding, and
        // the search goes on to the next one.
        if (same == sampled) return 1;
        if (opposite == sampled) return -1;
    }
    return 0;
}

// The signs of a statement: money in positive, as its balance decides.
void settle_statement_signs(const CellTable& table, const Json& effective, RecordList& records,
                            PreparationNotes& notes, std::optional<BalanceCheck>& balance) {
    // value() throws on JSON that is no object, hence the test before it.
    const bool debe_haber = effective.is_object() && effective.value("amount_mode", "") == "debe_haber";
    const std::string debe = mapped_name(effective, "debe_col"), haber = mapped_name(effective, "haber_col");
    const bool pair = debe_haber && !debe.empty() && !haber.empty();
    // The reading as prepared has debit minus credit; a statement's debit
    // is money out unless its own signed column says otherwise.
    const int said = pair ? signed_column_says(table, effective, records) : 0;
    // For a pair this tracks what the debit column currently means, so it has to change with each
    // flip. Without a pair it affects neither amounts nor remark.
    bool debit_adds = !pair || said > 0;
    if (pair && !debit_adds) {
        flip_amounts(records, notes);
        // The earlier check describes the amounts before the flip; its sign and counts would
        // mislead the tests below.
        balance = check_balances(table, effective, records, notes);
    }
    bool turned = false;
    // The balance outranks both the file's signed column and the statement default. More lines
    // must close with this sign than with the other: 6 against 4 turns the amounts, 5 against 5
    // leaves them. For a pair this is a second flip, back to debit minus credit, unless the signed
    // column had already kept that reading.
    if (balance && balance->sign < 0 && balance->confirmed > balance->confirmed_other_sign) {
        flip_amounts(records, notes);
        balance = check_balances(table, effective, records, notes);
        debit_adds = !debit_adds;
        turned = true;
    }
    // Judged on the check made after the last flip, so the remark cites the balance just when it
    // supports the amounts as they now stand.
    const bool by_balance = balance && balance->sign > 0 && balance->confirmed > 0 &&
                            balance->confirmed > balance->confirmed_other_sign;
    std::string holds_text;
    if (balance && by_balance)
        holds_text = balance->confirmed == balance->checked
                         ? " (confirma " + std::to_string(balance->confirmed) + " de " +
                               std::to_string(balance->checked) + ")"
                         : "; aun así confirma solo " + std::to_string(balance->confirmed) + " de " +
                               std::to_string(balance->checked) + ": revise las filas que no cierran";
    // A pair gets a remark in each case, naming the strongest ground: balance, then the file's
    // signed column, then the statement default. A single amount column gets one just when its
    // signs were turned.
    if (pair) {
        const char* in = "entradas de dinero (importe positivo)";
        const char* out = "salidas de dinero (importe negativo)";
        std::string why;
        if (by_balance)
            why = "porque así sube el saldo de la columna «" + balance->column + "» con las entradas de dinero" +
                  holds_text;
        else if (said != 0)
            why = "como lo indica el importe con signo del propio archivo";
        else
            why = "como en un extracto bancario, sin un saldo que lo confirme";
        notes.remarks.push_back("Los importes de «" + debe + "» se tomaron como " + (debit_adds ? in : out) +
                                " y los de «" + haber + "» como " + (debit_adds ? out : in) + ", " + why + ".");
    } else if (turned) {
        notes.remarks.push_back("El saldo de la columna «" + balance->column +
                                "» solo cierra con los importes de signo contrario: en un extracto el saldo sube "
                                "con las entradas de dinero, así que se invirtió el signo de los " +
                                std::to_string(records.size()) + " movimientos" + holds_text + ".");
    }
}

// The note on the order when the balance closes both ways.
void note_order(const std::optional<BalanceCheck>& balance, PreparationNotes& notes) {
    // Equal steps can close both ways: amounts of 10 with balances 100, 110, 120 fit oldest first
    // with plus and newest first with minus. A line that fails in either order ends the function
    // without a note.
    if (!balance || balance->checked == 0 || balance->confirmed != balance->checked ||
        balance->confirmed_other_order != balance->checked)
        return;
    const char* chosen = balance->newest_first ? "recientes primero" : "antiguos primero";
    // The reason given is the first that applies: the dates, then a sign that differs between the
    // two orders, then the usual order.
    notes.remarks.push_back(std::string("El saldo cierra leyendo las filas en los dos órdenes; se tomó «") + chosen +
                            "», " +
                            (balance->dates_newest_first         ? "el orden de las fechas."
                             : balance->other_order_sign != balance->sign ? "la lectura que no invierte los signos."
                                                                          : "el orden habitual, porque las fechas no "
                                                                            "lo indican."));
}

// The order of steps matters: the letters and the statement signs may replace or flip the records,
// so the order note, the proofs and the report come after both.
SheetReading finish(const CellTable& table, Json mapping, Json effective, Window window, const HeaderInfo& header,
                    const YearInfo& year) {
    SheetReading out;
    PreparationNotes notes;
    const std::string letters = sign_column(table, effective);
    const std::string prefix(window_prefix(window));
    const int debit_sign = window == Window::ledger ? 1 : -1;
    // Without a letters column the sign argument is 1, which leaves a pair in the form
    // signed_column_says relies on.
    out.records = prepare_records(table, effective, prefix, &notes, letters.empty() ? 1 : debit_sign);
    auto balance = check_balances(table, effective, out.records, notes);
    if (!letters.empty() && notes.marked > 0)
        settle_debit_letters(table, effective, window, letters, out.records, notes, balance);
    // A ledger skips this step, so its pair stays debit minus credit, with the debit as money in.
    if (window == Window::statement) settle_statement_signs(table, effective, out.records, notes, balance);
    note_order(balance, notes);
    StatementProofs proofs = collect_proofs(table, effective, out.records, notes, balance);
    out.report = build_reading_report(table, out.records, notes, header, balance, year, proofs);
    // Compared on the finished report, because the net depends on the signs settled above.
    if (auto it = effective.find("reading_accepted"); it != effective.end() && *it == reading_fingerprint(out.report))
        out.report["accepted"] = true;
    out.balances = std::move(proofs.balances);
    out.mapping = std::move(mapping);
    return out;
}

}  // namespace

Json reading_fingerprint(const Json& report) {
    // A report without totals gives a net of 0.0. JSON numbers compare by value across integer and
    // float, so an accepted net stored as 0 still matches 0.0.
    const Json* totals = report.is_object() && report.contains("totals") ? &report["totals"] : nullptr;
    return Json{{"movements", report.value("movements", 0)},
                {"net", totals && totals->contains("net") ? (*totals)["net"] : Json(0.0)}};
}

SheetReading read_uploaded_sheet(const CellTable& table, const std::string& filename, Window window) {
    HeaderChoice choice = choose_header_row(table);
    std::optional<CellTable> reheaded;
    if (choice.moved) reheaded = with_header_row(table, choice.row);
    // `used` may refer into `reheaded`, so that table is moved out at the end, once finish has
    // returned.
    const CellTable& used = reheaded ? *reheaded : table;

    Json mapping = detect_column_mappings(used);
    // Passing `mapping` twice puts the guessed year into the mapping that is returned.
    YearInfo year = settle_year(used, mapping, mapping, filename, true);
    HeaderInfo header{choice.row, choice.reason, false};
    SheetReading out = finish(used, mapping, mapping, window, header, year);
    out.reheaded = std::move(reheaded);
    return out;
}

SheetReading reread_sheet(const CellTable& table, const Json& mapping, std::optional<size_t> header_row,
                          const std::string& filename, Window window, const Json& previous_header) {
    // Another header row renames the columns, so the received mapping and the previous header are
    // ignored here and the year is settled anew.
    if (header_row) {
        CellTable reheaded = with_header_row(table, *header_row);
        Json detected = detect_column_mappings(reheaded);
        YearInfo year = settle_year(reheaded, detected, detected, filename, true);
        HeaderInfo header{*header_row, "Elegida en la página.", true};
        SheetReading out = finish(reheaded, detected, detected, window, header, year);
        out.reheaded = std::move(reheaded);
        return out;
    }
    // A guessed year goes into this copy, which the records are read with; the caller gets
    // `mapping` back as received.
    Json effective = mapping;
    YearInfo year = settle_year(table, mapping, effective, filename, true);
    HeaderInfo header{header_row_of(table), "", false};
    // The report counts rows from 1: header row 4 here matches a stored 5. A missing "row" reads
    // as 0 and cannot match, so a reason given for another row is not carried over.
    if (previous_header.is_object() && previous_header.value("row", 0) == static_cast<int64_t>(header.row + 1)) {
        header.reason = previous_header.value("reason", "");
        header.by_user = previous_header.value("chosen_by", "") == "usuario";
    }
    if (header.reason.empty())
        header.reason = table.header_rows.empty() ? "La primera fila de la hoja nombra las columnas."
                                                  : "Es la primera fila con palabras de encabezado (fila " +
                                                        std::to_string(header.row + 1) + ").";
    return finish(table, mapping, std::move(effective), window, header, year);
}

}  // namespace recon
