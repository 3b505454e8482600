/*
 * Builds the Spanish sentences that go with a suggestion out of day numbers, whole cents and
 * direction classes. The formatters turn one value or list into text, noun and window_name choose
 * what a record is called, and combination_text, two_sided_text and monthly_text join those
 * pieces, so a change of wording in a helper reaches the sentences built on it. Nothing is kept
 * between calls, and counts, classes and days are taken as the caller gives them.
 */
#include "reconciler/suggestion_texts.h"

#include <algorithm>
#include <cstdio>

#include "workbook/cell_value.h"
#include "workbook/unicode_text.h"

namespace recon::suggest {

namespace {

void civil(int64_t day, int32_t& y, unsigned& m, unsigned& d) { civil_from_days(day, y, m, d); }

std::string short_date_text(int64_t day) {
    int32_t y;
    unsigned m, d;
    civil(day, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u", d, m);
    return buf;
}

// A concept as quoted in a sentence: trimmed and at most 60 characters.
std::string quoted(const std::string& concept_text) {
    std::string s = concept_text;
    if (s.size() > 60) s = std::string(utf8_prefix(s, 60)) + "…";
    return "«" + s + "»";
}

}  // namespace

std::string money_text(int64_t cents) {
    // Negating the lowest int64_t would overflow, so 1 is added before the negation and given back
    // after it in unsigned: -5 becomes -(-4) + 1 = 5.
    const uint64_t abs_cents = cents < 0 ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
    std::string whole = std::to_string(abs_cents / 100);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A dot goes before a digit when the digits left, this one included, are a multiple of
        // three: "1234567" gets one at i = 1 and i = 4, giving 1.234.567.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    char frac[4];
    std::snprintf(frac, sizeof frac, "%02u", static_cast<unsigned>(abs_cents % 100));
    return std::string(cents < 0 ? "-" : "") + "$ " + grouped + "," + frac;
}

std::string full_date_text(int64_t day) {
    int32_t y;
    unsigned m, d;
    civil(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", d, m, static_cast<int>(y));
    return buf;
}

std::string day_list_text(std::vector<int64_t> days) {
    // Sorted first because unique drops only neighbouring repeats. The list is a copy, so the
    // caller's order stays as it was.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.empty()) return "";
    // Counts distinct days, not records: five records on two days are still listed day by day.
    if (days.size() > 3)
        return "entre el " + short_date_text(days.front()) + " y el " + short_date_text(days.back());
    std::string out;
    for (size_t i = 0; i < days.size(); ++i) {
        if (i > 0) out += i + 1 == days.size() ? " y " : ", ";
        out += short_date_text(days[i]);
    }
    // The preposition is part of the result, as "entre el" is above, so callers put only a space
    // before it.
    return "del " + out;
}

std::string month_text(int64_t day) {
    static const char* MONTHS[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                   "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    int32_t y;
    unsigned m, d;
    civil(day, y, m, d);
    // Months count from 1 and the table from 0; the remainder keeps the index within the twelve
    // names.
    return std::string(MONTHS[(m - 1) % 12]) + " de " + std::to_string(y);
}

std::string window_name(int window) { return window == 0 ? "del mayor" : "del extracto"; }

std::string noun(int window, int cls, bool known, bool plural) {
    std::string out = "movimiento";
    // Only bank records are named by direction. Class 0 or an unknown convention keeps the neutral
    // word, and all three words take a plain "s" in the plural.
    if (window == 1 && known && cls != 0) out = cls > 0 ? "crédito" : "débito";
    if (plural) out += "s";
    return out;
}

std::string record_noun(int window, int cls, bool known, bool plural) {
    return noun(window, cls, known, plural) + " " + window_name(window);
}

std::string combination_text(const CombinationText& t) {
    const int parts_window = 1 - t.target_window;
    return "El " + record_noun(t.target_window, t.target_cls, t.known, false) + " del " +
           full_date_text(t.target_day) + " por " + money_text(t.cents) + " suma " +
           std::to_string(t.part_days.size()) + " " + record_noun(parts_window, t.parts_cls, t.known, true) + " " +
           day_list_text(t.part_days) + ".";
}

std::string two_sided_text(int cls, bool known, const std::vector<int64_t>& days1,
                           const std::vector<int64_t>& days2, int64_t cents) {
    // The numbers count records while the day lists drop repeats, so two records of one day read
    // "2 movimientos del mayor del 03/09".
    return std::to_string(days1.size()) + " " + record_noun(0, cls, known, true) + " " + day_list_text(days1) +
           " suman " + money_text(cents) + ", lo mismo que " + std::to_string(days2.size()) + " " +
           record_noun(1, cls, known, true) + " " + day_list_text(days2) + ".";
}

std::string monthly_text(const MonthlyText& t) {
    std::string concepts;
    for (size_t i = 0; i < t.concepts.size(); ++i) {
        if (i > 0) concepts += i + 1 == t.concepts.size() ? " y " : ", ";
        concepts += quoted(t.concepts[i]);
    }
    const int target_window = 1 - t.group_window;
    return "Los " + std::to_string(t.count) + " " + noun(t.group_window, t.group_cls, t.known, true) + " " + concepts + " " + window_name(t.group_window) + " de " + month_text(t.month_day) + " suman " +
           money_text(t.cents) + ", lo mismo que el " + record_noun(target_window, t.target_cls, t.known, false) +
           " del " + full_date_text(t.target_day) + ".";
}

}  // namespace recon::suggest
