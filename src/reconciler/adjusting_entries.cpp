/*
 * Proposes the accounting entries that book what the bank recorded and the books lack or hold
 * differently, and converts the account settings to and from JSON. Items of the working paper are
 * grouped by month and charge class, each group is netted to cents, and each net other than zero
 * becomes one entry whose debits equal its credits. The accounts and the computable share of the
 * Ley 25.413 tax come from EntrySettings. Parsing changes those settings as a whole or not at all.
 */
#include "reconciler/adjusting_entries.h"

#include <cmath>
#include <map>
#include <utility>

#include "intake/records.h"
#include "reconciler/pair_linking.h"
#include "reconciler/suggestion_texts.h"
#include "workbook/cell_value.h"
#include "workbook/rounding.h"

namespace recon {

namespace {

// Amounts are rounded before they are compared with 0.0, since sums of doubles can leave a tiny
// remainder.
double cents(double x) { return round_to(x, 2); }

bool is_ley25413(ChargeClass c) {
    return c == ChargeClass::ley25413_debitos || c == ChargeClass::ley25413_creditos;
}

// "2025-01-31" for the month "2025-01".
std::string last_day_of_month(const std::string& month) {
    // Steps back one day from the first of the next month, which takes care of month lengths and
    // leap years: "2024-02" gives 2024-03-01 less a day, 2024-02-29. The month must be in the form
    // YYYY-MM, as std::stoi throws on text without digits; callers test for an empty month first.
    const int y = std::stoi(month.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(month.substr(5, 2)));
    const int64_t next = m == 12 ? days_from_civil(y + 1, 1, 1) : days_from_civil(y, m + 1, 1);
    int32_t yy;
    unsigned mm, dd;
    civil_from_days(next - 1, yy, mm, dd);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(yy), mm, dd);
    return buf;
}

std::string month_words(const std::string& month) {
    if (month.empty()) return "sin fecha";
    const int y = std::stoi(month.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(month.substr(5, 2)));
    return suggest::month_text(days_from_civil(y, m, 1));
}

}  // namespace

// The array is indexed by the value of ChargeClass, so a class added to the enum needs its own
// line here to start with a named account. Codes start empty; both Ley 25.413 classes share one
// account.
std::array<EntryAccount, CHARGE_CLASS_COUNT> EntrySettings::default_class_accounts() {
    std::array<EntryAccount, CHARGE_CLASS_COUNT> a;
    auto set = [&](ChargeClass c, const char* name) { a[static_cast<size_t>(c)] = {"", name}; };
    set(ChargeClass::ley25413_debitos, "Impuesto Ley 25.413 (gasto)");
    set(ChargeClass::ley25413_creditos, "Impuesto Ley 25.413 (gasto)");
    set(ChargeClass::retenciones_iibb, "Retenciones y percepciones de IIBB a computar");
    set(ChargeClass::percepciones_iva, "Percepciones de IVA a computar");
    set(ChargeClass::comisiones, "Gastos bancarios");
    set(ChargeClass::iva_comisiones, "IVA crédito fiscal");
    set(ChargeClass::sellos, "Impuesto de sellos");
    set(ChargeClass::intereses, "Intereses bancarios");
    set(ChargeClass::otros, "Partidas bancarias a imputar");
    set(ChargeClass::redondeo, "Diferencias de redondeo");
    set(ChargeClass::error_registracion, "Errores de registración a imputar");
    return a;
}

std::vector<AdjustingEntry> propose_adjusting_entries(const WorkingPaper& paper, const EntrySettings& settings) {
    // Month, then class: the order the entries are proposed in.
    struct Key {
        std::string month;
        ChargeClass cls;
        // Months compare correctly as text because the year comes first with fixed widths. An
        // empty month sorts before all others.
        bool operator<(const Key& o) const { return month != o.month ? month < o.month : cls < o.cls; }
    };
    struct Gathered {
        // Compensated summation, so that small amounts are not lost beside large ones before the
        // net is rounded.
        NeumaierSum sum;
        size_t count = 0;
        std::string latest;  // YYYY-MM-DD
    };
    const std::string cutoff_month = paper.cutoff_date.size() >= 7 ? paper.cutoff_date.substr(0, 7) : "";
    std::map<Key, Gathered> groups;
    for (const PaperItem& item : paper.items) {
        if (item.section != PaperSection::bank_items && item.section != PaperSection::booked_differences) continue;
        // An item whose date cannot be read joins the group of the cutoff month, so with a cutoff
        // of 2025-03-31 it is booked in "2025-03". Its month is empty only when the cutoff date
        // itself is too short to hold one.
        const bool dated = day_number(item.date).has_value();
        Key key{dated ? item.date->substr(0, 7) : cutoff_month, item.cls};
        Gathered& g = groups[key];
        // Items of opposite sign in a group offset each other, yet each still counts in the number
        // of items shown in the concept.
        g.sum.add(item.amount);
        ++g.count;
        if (dated && *item.date > g.latest) g.latest = *item.date;
    }

    std::vector<AdjustingEntry> entries;
    // Held within 0 to 100 so that the computable part can neither exceed the tax nor turn
    // negative.
    const double share = std::clamp(settings.ley25413_computable_percent, 0.0, 100.0) / 100.0;
    for (const auto& [key, g] : groups) {
        const double net = cents(g.sum.value());
        // Skipped before a number is assigned, so the entries are numbered without gaps.
        if (net == 0.0) continue;
        AdjustingEntry e;
        e.number = static_cast<int>(entries.size()) + 1;
        e.month = key.month;
        e.cls = key.cls;
        e.item_count = g.count;
        e.amount = net;
        if (!key.month.empty()) {
            e.date = last_day_of_month(key.month);
            // An entry is not dated after the cutoff within its own month: with a cutoff of
            // 2025-03-15 the March entry takes that day, while February's keeps 2025-02-28.
            // Comparing the texts works because both are YYYY-MM-DD.
            if (paper.cutoff_date.starts_with(key.month) && paper.cutoff_date < e.date) e.date = paper.cutoff_date;
        } else {
            e.date = paper.cutoff_date;
        }
        e.concept_ = std::string(charge_class_label(key.cls)) + ", " + month_words(key.month) + " (" +
                     std::to_string(g.count) + (g.count == 1 ? " partida)" : " partidas)");
        const double size = std::fabs(net);
        // The class's side: split for the Ley 25.413 tax.
        std::vector<std::pair<EntryAccount, double>> class_side;
        const EntryAccount& class_account = settings.class_accounts[static_cast<size_t>(key.cls)];
        if (is_ley25413(key.cls) && share > 0.0) {
            // Only the computable part is rounded from the share; the expense is what remains, so
            // the two add up to the bank's line. For 100.01 at 33 percent, 33.0033 becomes 33.00
            // and the expense 67.01. A part of zero gets no line, as happens with the expense at
            // 100 percent.
            const double computable = cents(size * share);
            const double expense = cents(size - computable);
            if (expense != 0.0) class_side.emplace_back(class_account, expense);
            if (computable != 0.0) class_side.emplace_back(settings.ganancias, computable);
        } else {
            class_side.emplace_back(class_account, size);
        }
        if (net < 0) {  // money out: the class's accounts are debited, the bank credited
            for (const auto& [account, value] : class_side) e.lines.push_back({account, value, 0.0});
            e.lines.push_back({settings.bank, 0.0, size});
        } else {
            // Money in mirrors the other case: a net of 50.00 debits the bank with 50.00 and
            // credits the class's accounts with the same total.
            e.lines.push_back({settings.bank, size, 0.0});
            for (const auto& [account, value] : class_side) e.lines.push_back({account, 0.0, value});
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

nlohmann::ordered_json account_json(const EntryAccount& a) { return {{"code", a.code}, {"name", a.name}}; }

constexpr size_t MAX_ACCOUNT_TEXT = 120;

// Returns the error text, or nothing on success. It starts from the account already in `out`, so a
// field that is absent keeps its value: {"code": "5.1"} changes the code and leaves the name.
// `out` is written only after every check has passed.
std::optional<std::string> read_account(const nlohmann::ordered_json& v, const std::string& what, EntryAccount& out) {
    if (!v.is_object()) return "La cuenta de " + what + " debe indicar código y nombre.";
    EntryAccount a = out;
    for (const char* field : {"code", "name"}) {
        auto it = v.find(field);
        if (it == v.end()) continue;
        if (!it->is_string()) return "La cuenta de " + what + " tiene un " +
                                     (field[0] == 'c' ? "código" : "nombre") + " que no es texto.";
        const auto& text = it->get_ref<const std::string&>();
        if (text.size() > MAX_ACCOUNT_TEXT)
            return "La cuenta de " + what + " tiene un texto demasiado largo (hasta " +
                   std::to_string(MAX_ACCOUNT_TEXT) + " caracteres).";
        (field[0] == 'c' ? a.code : a.name) = text;
    }
    // Either field may be empty, but not both; clearing the name of an account that has no code is
    // refused.
    if (a.name.empty() && a.code.empty()) return "La cuenta de " + what + " no puede quedar vacía.";
    out = std::move(a);
    return std::nullopt;
}

}  // namespace

// Writes the same keys that parse_entry_settings looks up, so a key renamed in one must be renamed
// in the other. Every class is written, under the key given by charge_class_key.
nlohmann::ordered_json entry_settings_json(const EntrySettings& s) {
    nlohmann::ordered_json classes = nlohmann::ordered_json::object();
    for (size_t i = 0; i < CHARGE_CLASS_COUNT; ++i)
        classes[std::string(charge_class_key(static_cast<ChargeClass>(i)))] = account_json(s.class_accounts[i]);
    return {{"bank", account_json(s.bank)},
            {"ganancias", account_json(s.ganancias)},
            {"ley25413_computable_percent", s.ley25413_computable_percent},
            {"class_accounts", classes}};
}

std::optional<std::string> parse_entry_settings(const nlohmann::ordered_json& value, EntrySettings& out) {
    if (!value.is_object()) return "La configuración de los asientos debe ser un objeto.";
    // Works on a copy that is moved into `out` only at the end, so an error in the last class
    // leaves the bank account read before it unapplied. Keys that are absent keep their present
    // values, and unknown keys at this level are ignored.
    EntrySettings s = out;
    if (auto it = value.find("bank"); it != value.end())
        if (auto e = read_account(*it, "banco", s.bank)) return e;
    if (auto it = value.find("ganancias"); it != value.end())
        if (auto e = read_account(*it, "anticipo de Ganancias", s.ganancias)) return e;
    if (auto it = value.find("ley25413_computable_percent"); it != value.end()) {
        if (!it->is_number()) return "El porcentaje computable de la Ley 25.413 debe ser un número.";
        const double p = it->get<double>();
        // Phrased as a negated range so that a NaN, which fails every comparison, is refused too.
        if (!(p >= 0.0 && p <= 100.0)) return "El porcentaje computable de la Ley 25.413 debe estar entre 0 y 100.";
        s.ley25413_computable_percent = p;
    }
    if (auto it = value.find("class_accounts"); it != value.end()) {
        if (!it->is_object()) return "Las cuentas por clase deben ser un objeto.";
        for (const auto& [key, account] : it->items()) {
            const auto cls = charge_class_from_key(key);
            // Unlike an unknown key at the top level, an unknown class rejects the whole
            // configuration.
            if (!cls) return "La clase «" + key + "» no existe.";
            if (auto e = read_account(account, std::string(charge_class_label(*cls)),
                                      s.class_accounts[static_cast<size_t>(*cls)]))
                return e;
        }
    }
    out = std::move(s);
    return std::nullopt;
}

}  // namespace recon
