/*
 * Carries the bank statement's balance over to the books: unmatched records and booked differences
 * become items with a signed effect, and the balance plus those effects is compared with the
 * books' balance, what is left being the unexplained amount. compute_working_paper keeps a fixed
 * order because each step feeds later ones: statement sign, cut-off date, both balances, items,
 * sorting, subtotals. known_balance and sign_from_balances work on sums from balance_sum.
 * Assumptions such as a missing balance are written to the remarks.
 */
#include "reconciler/working_paper.h"

#include <algorithm>
#include <cmath>

#include "reconciler/pair_linking.h"
#include "reconciler/sign_convention.h"
#include "reconciler/suggestion_texts.h"
#include "workbook/rounding.h"

namespace recon {

namespace {

// The result is still in currency units, not a number of cents: 12.346 gives 12.35.
double cents(double x) { return round_to(x, 2); }

// Rounds to the nearest cent instead of cutting: 0.29 * 100 falls just under 29 in binary, and a
// cut would show 0,28.
std::string money(double x) { return suggest::money_text(std::llround(x * 100.0)); }

// The sum of a window's amounts that its balances cover: carried records
// were already in the opening balance.
double balance_sum(const RecordList& records, const std::unordered_map<std::string, ItemAnnotation>* notes) {
    NeumaierSum sum;
    for (const MovementRecord& r : records) {
        // Without annotations no record is known to be carried, so all of them count.
        if (notes) {
            auto it = notes->find(r.id);
            if (it != notes->end() && it->second.carried) continue;
        }
        sum.add(r.amount);
    }
    return sum.value();
}

std::optional<std::string> latest_date(const RecordList& records) {
    // Day numbers are compared but the record's own text is returned. Records without a readable
    // date are passed over; if none has one, the result is empty.
    std::optional<int64_t> best;
    std::optional<std::string> text;
    for (const MovementRecord& r : records) {
        auto d = day_number(r.date);
        if (d && (!best || *d > *best)) {
            best = d;
            text = r.date;
        }
    }
    return text;
}

// What a window's balance at the cut-off is, when its balances tell it: the
// stated closing, or the stated opening plus the movements.
struct KnownBalance {
    std::optional<double> closing;
    std::optional<double> opening;
    // Wording for the paper of where the closing comes from; set together with it.
    std::string source;
};

// Sets both figures or neither, which compute_working_paper relies on when it reads an opening
// unchecked. signed_sum must have money in as positive: opening 1000 with a sum of -250 gives
// closing 750, and closing 750 alone gives opening 1000. When both are stated they are taken as
// they are, without comparing them with the movements.
KnownBalance known_balance(const StatedBalances& b, double signed_sum, const char* movements_text) {
    KnownBalance k;
    if (b.opening.value) k.opening = *b.opening.value;
    if (b.closing.value) {
        k.closing = *b.closing.value;
        k.source = b.closing.source.empty() ? "saldo final indicado" : b.closing.source;
        if (!k.opening) k.opening = cents(*b.closing.value - signed_sum);
    } else if (b.opening.value) {
        k.closing = cents(*b.opening.value + signed_sum);
        k.source = "saldo inicial (" + (b.opening.source.empty() ? std::string("indicado") : b.opening.source) +
                   ") más " + movements_text;
    }
    return k;
}

// Sections sort by the enumerators' numeric values, so reordering PaperSection reorders the paper.
int section_rank(const PaperItem& i) { return static_cast<int>(i.section); }

}  // namespace

std::string display_iso_date(const std::string& iso) {
    // The check comes first because the fixed positions below hold only for a yyyy-mm-dd text;
    // anything else is returned unchanged.
    if (!day_number(iso)) return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Tells whether positive statement amounts are money in (1) or out (-1) by trying both. Opening
// 1000, closing 1200 and a sum of -200 give 800 with plus and 1200 with minus, so the answer is
// -1.
std::optional<int> sign_from_balances(const StatedBalances& balances, double movement_sum) {
    if (!balances.opening.value || !balances.closing.value) return std::nullopt;
    const double opening = *balances.opening.value, closing = *balances.closing.value;
    // Half a cent of tolerance, since two equal amounts of money may differ slightly as doubles.
    const bool plus = std::fabs(cents(opening + movement_sum) - closing) < 0.005;
    const bool minus = std::fabs(cents(opening - movement_sum) - closing) < 0.005;
    // Both fit when the movements sum to zero, and neither fits when the balances don't tie to
    // them; in either case the sign stays undecided.
    if (plus == minus) return std::nullopt;
    return plus ? 1 : -1;
}

WorkingPaper compute_working_paper(const PaperInputs& in) {
    // Stands in for a window that was not given, so the code below can loop without null checks.
    static const RecordList NONE;
    const RecordList& ledger = in.ledger ? *in.ledger : NONE;
    const RecordList& statement = in.statement ? *in.statement : NONE;
    const auto* notes = in.annotations;
    WorkingPaper paper;

    // The statement's sign.
    const double statement_sum = balance_sum(statement, notes);
    const double ledger_sum = balance_sum(ledger, notes);
    // The sign is taken from the first source that has one: the caller's choice, the statement's
    // own balances, then a comparison of the two windows.
    if (in.statement_sign == 1 || in.statement_sign == -1) {
        paper.statement_sign = in.statement_sign;
    } else if (auto s = sign_from_balances(in.statement_balances, statement_sum)) {
        paper.statement_sign = *s;
    } else {
        switch (detect_sign_convention(ledger, statement)) {
            case SignConvention::DebeIsCredit: paper.statement_sign = 1; break;
            case SignConvention::DebeIsDebit: paper.statement_sign = -1; break;
            case SignConvention::Unknown:
                paper.statement_sign = 1;
                if (!statement.empty())
                    paper.remarks.push_back(
                        "No se pudo saber qué signo tienen los créditos del extracto: se toman los importes "
                        "positivos como créditos (dinero que entra).");
                break;
        }
    }
    // From here on the bank's sum reads like the ledger's, positive for money in, as known_balance
    // and the balances below need.
    const double bank_sum = paper.statement_sign * statement_sum;

    // The cut-off date.
    if (!in.cutoff_date.empty() && day_number(in.cutoff_date)) {
        paper.cutoff_date = in.cutoff_date;
    } else {
        // An empty cut-off is an ordinary case and gets no remark; only a text that is not a date
        // does.
        if (!in.cutoff_date.empty())
            paper.remarks.push_back("La fecha de corte «" + in.cutoff_date +
                                    "» no es una fecha válida: se usa la última fecha de los movimientos.");
        // The ledger's dates are used only when no statement record has a readable one.
        auto latest = latest_date(statement);
        if (!latest) latest = latest_date(ledger);
        if (latest) paper.cutoff_date = *latest;
    }
    const std::optional<int64_t> cutoff_day = day_number(paper.cutoff_date);

    // The two balances.
    KnownBalance bank = known_balance(in.statement_balances, bank_sum, "los movimientos del extracto");
    KnownBalance books = known_balance(in.ledger_balances, ledger_sum, "los movimientos del mayor");
    // The last field marks a balance that rests on an assumed opening; it is false here because
    // the window's own figures give it.
    if (bank.closing) {
        paper.statement_balance = {*bank.closing, bank.source, false};
    }
    if (books.closing) {
        paper.books_balance = {*books.closing, books.source, false};
    }
    if (!bank.closing && !books.closing) {
        paper.statement_balance = {cents(bank_sum), "movimientos del extracto desde saldo inicial $ 0,00", true};
        paper.books_balance = {cents(ledger_sum), "movimientos del mayor desde saldo inicial $ 0,00", true};
        paper.remarks.push_back(
            "Ninguna ventana indica saldo inicial ni final: se toma $ 0,00 como saldo inicial de ambas.");
    } else if (!bank.closing) {
        // Has a value whenever books.closing does, by the way known_balance fills both.
        const double opening = *books.opening;
        paper.statement_balance = {cents(opening + bank_sum), "saldo inicial tomado del mayor más los movimientos",
                                   true};
        paper.remarks.push_back("El extracto no indica saldo: se toma como saldo inicial el del mayor (" +
                                money(opening) + ").");
    } else if (!books.closing) {
        const double opening = *bank.opening;
        paper.books_balance = {cents(opening + ledger_sum), "saldo inicial tomado del extracto más los movimientos",
                               true};
        paper.remarks.push_back("El mayor no indica saldo: se toma como saldo inicial el del extracto (" +
                                money(opening) + ").");
    }

    // The items.
    const ChargeClassifier classifier(in.rules ? *in.rules : default_charge_rules());
    size_t after_cutoff = 0;
    auto fill_common = [&](PaperItem& item, const MovementRecord& r) {
        item.id = r.id;
        item.date = r.date;
        item.date_display = r.date_display;
        item.ref = r.ref;
        item.concept_ = r.concept_;
        if (auto d = day_number(r.date); d && cutoff_day) {
            // With a cut-off of 31/03, a record of 28/03 is 3 days old and one of 02/04 is -2. The
            // later one is still listed and counts towards the remark.
            item.age_days = *cutoff_day - *d;
            if (*item.age_days < 0) ++after_cutoff;
        }
        if (notes) {
            auto it = notes->find(r.id);
            if (it != notes->end()) {
                item.carried = it->second.carried;
                item.origin = it->second.origin;
                item.note = it->second.note;
            }
        }
    };
    for (const MovementRecord& r : ledger) {
        if (r.is_matched()) continue;
        // Tested after rounding, so an amount under half a cent also counts as zero and is not
        // listed.
        if (cents(r.amount) == 0.0) {
            ++paper.zero_items;
            continue;
        }
        PaperItem item;
        item.section = r.amount > 0 ? PaperSection::deposits_in_transit : PaperSection::payments_pending;
        item.amount = cents(r.amount);
        // The books have this record and the bank does not, so it moves the bank's balance by its
        // own sign: a deposit of 500 adds 500, a payment of -200 takes 200 off.
        item.effect = item.amount;
        fill_common(item, r);
        paper.items.push_back(std::move(item));
    }
    for (const MovementRecord& r : statement) {
        if (r.is_matched()) continue;
        if (cents(r.amount) == 0.0) {
            ++paper.zero_items;
            continue;
        }
        PaperItem item;
        item.section = PaperSection::bank_items;
        item.cls = classifier.classify(r.concept_);
        // The bank's balance already includes this record and the books lack it, so its effect
        // undoes it. With statement sign -1, a fee written as 30 becomes an amount of -30 and an
        // effect of +30.
        item.amount = cents(paper.statement_sign * r.amount);
        item.effect = -item.amount;
        fill_common(item, r);
        paper.items.push_back(std::move(item));
    }
    for (const BookedDifference& d : in.differences) {
        // Not counted in zero_items, whose remark is about pending records.
        if (cents(d.amount) == 0.0) continue;
        PaperItem item;
        item.section = PaperSection::booked_differences;
        item.cls = difference_reason_class(d.reason);
        // Here the id is the group's match id and not a record's.
        item.id = d.match_id;
        item.date = d.date;
        if (d.date) item.date_display = display_iso_date(*d.date);
        // A date after the cut-off gives a negative age but is left out of after_cutoff, which
        // counts pending records.
        if (auto day = day_number(d.date); day && cutoff_day) item.age_days = *cutoff_day - *day;
        item.concept_ = "Diferencia del grupo " + d.match_id + ": " + d.reason;
        item.note = d.note;
        item.amount = cents(d.amount);
        // Taken back like a bank item: a difference of -12.50 adds 12.50.
        item.effect = -item.amount;
        paper.items.push_back(std::move(item));
    }
    if (after_cutoff > 0)
        paper.remarks.push_back(std::to_string(after_cutoff) +
                                (after_cutoff == 1 ? " partida pendiente tiene fecha posterior"
                                                   : " partidas pendientes tienen fecha posterior") +
                                " a la fecha de corte.");
    if (paper.zero_items > 0)
        paper.remarks.push_back(std::to_string(paper.zero_items) +
                                (paper.zero_items == 1 ? " partida pendiente de importe $ 0,00 no se lista."
                                                       : " partidas pendientes de importe $ 0,00 no se listan."));

    // The subtotals below are made from runs of neighbouring items, so each section, and each
    // class within the two classed sections, must end up in one block. Being stable, the sort
    // keeps items of equal date in the order they were added.
    std::stable_sort(paper.items.begin(), paper.items.end(), [](const PaperItem& a, const PaperItem& b) {
        if (section_rank(a) != section_rank(b)) return section_rank(a) < section_rank(b);
        const bool classed = a.section == PaperSection::bank_items || a.section == PaperSection::booked_differences;
        if (classed && a.cls != b.cls) return a.cls < b.cls;
        const auto da = day_number(a.date), db = day_number(b.date);
        // Undated items go after dated ones; two undated items compare as equal, which the sort
        // needs for a consistent order.
        if (da.has_value() != db.has_value()) return da.has_value();
        return da && *da < *db;
    });

    // Subtotals and the closing figures.
    NeumaierSum all;
    all.add(paper.statement_balance.value);
    // Each turn takes one section's run from i to j and writes its total row first, followed by
    // its class rows. Sections without items get no row.
    for (size_t i = 0; i < paper.items.size();) {
        const PaperItem& first = paper.items[i];
        PaperSubtotal section{first.section, std::nullopt, std::string(paper_section_label(first.section))};
        NeumaierSum section_sum;
        size_t j = i;
        while (j < paper.items.size() && paper.items[j].section == first.section) {
            section_sum.add(paper.items[j].effect);
            // The grand total adds the items themselves, not the section figures, so no amount
            // enters twice through the class rows.
            all.add(paper.items[j].effect);
            ++j;
        }
        section.count = j - i;
        section.effect = cents(section_sum.value());
        paper.subtotals.push_back(section);
        if (first.section == PaperSection::bank_items || first.section == PaperSection::booked_differences) {
            // A second walk over the same run splits it by class; it only adds rows and leaves the
            // grand total alone.
            for (size_t k = i; k < j;) {
                const ChargeClass cls = paper.items[k].cls;
                NeumaierSum class_sum;
                size_t m = k;
                while (m < j && paper.items[m].cls == cls) class_sum.add(paper.items[m++].effect);
                paper.subtotals.push_back(
                    {first.section, cls, std::string(charge_class_label(cls)), m - k, cents(class_sum.value())});
                k = m;
            }
        }
        i = j;
    }
    // A statement balance of 1000 with effects of +500, -200 and +30 gives 1330; if the books say
    // 1325, the unexplained amount is -5.
    paper.reconciled_books = cents(all.value());
    paper.unexplained = cents(paper.books_balance.value - paper.reconciled_books);
    if (paper.unexplained == 0.0) paper.unexplained = 0.0;  // no "-0,00"
    return paper;
}

}  // namespace recon
