/*
 * Converts the state in memory to the rows of a session and rebuilds it from them. Saving keeps
 * each window's file and mapping rather than its records, plus the match fields of the records
 * that have some. Rebuilding therefore runs in a fixed order: the files are read into records, the
 * match fields are laid over them by position, the groups are checked against those records, and
 * the month close is applied to the groups. Each step relies on the results of the one before it.
 */
#include "session/stored_rows.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <future>
#include <stdexcept>
#include <unordered_map>

#include "state/window_file.h"
#include "intake/prepare_records.h"
#include "intake/sheet_reading.h"
#include "session/bounded_json.h"
#include "workbook/rounding.h"
#include "workbook/workbook_reader.h"

namespace recon {

namespace {

std::string json_array_text(const IdList& items) { return Json(items).dump(); }

// Anything but an array is refused, so a damaged row cannot pass for an empty list. The elements
// are moved out of the parsed value, which is not used again.
IdList json_array_items(const std::string& text) {
    Json a = parse_bounded_json(text, {MAX_STORED_LIST_BYTES});
    if (!a.is_array()) throw std::runtime_error("una lista guardada es ilegible o anida demasiados niveles");
    return IdList(std::vector<Json>(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end())));
}

// The number of a group id as format_match_id writes it ("M-0042"), or -1.
int64_t match_number(const std::string& id) {
    // Six characters are "M-" and four digits, the shortest form accepted.
    if (id.size() < 6 || id.size() > 22 || id.compare(0, 2, "M-") != 0) return -1;
    int64_t n = 0;
    auto [end, ec] = std::from_chars(id.data() + 2, id.data() + id.size(), n);
    // Formatting the number again and comparing leaves one spelling for each number: "M-00042"
    // parses as 42, but 42 is written "M-0042", so the result is -1. A number too large for
    // int64_t sets ec and is refused as well.
    if (ec != std::errc() || end != id.data() + id.size() || n < 0 || format_match_id(n) != id) return -1;
    return n;
}

// A side's total as the matchers compute it, from the records the group
// names (repetitions counted, as a manual selection counts them): the
// amount of a single record as it is, the sum of the amounts rounded to
// cents, or the signed sum (either sign, as signed groups compare them)
// rounded to cents. Of these, the one the stored total was written with;
// none when the stored total is none of them, since then it was not
// computed from these records.
std::optional<double> recomputed_total(const IdList& items, const RecordList& records,
                                       const std::unordered_map<std::string_view, size_t>& by_id, double stored) {
    // For two records with amounts 100 and -30 and abs_amount 100 and 30, the candidates are 130,
    // 70 and -70; a stored total of 70 picks the second.
    NeumaierSum sum, signed_sum, negated_sum;
    double single = 0.0;
    items.visit(
        [&](std::string_view id) {
            auto it = by_id.find(id);
            // An identifier that no record of this window has adds nothing to the sums, and
            // neither does a list element that is not an identifier.
            if (it == by_id.end()) return;
            const MovementRecord& r = records[it->second];
            single = r.abs_amount;
            sum.add(r.abs_amount);
            signed_sum.add(r.amount);
            negated_sum.add(-r.amount);
        },
        [](const Json&) {});
    std::vector<double> candidates;
    // Offered unrounded: a single record of 10.004 stored as 10.004 keeps that value, which is
    // nearer than the rounded 10.00.
    if (sum.count == 1) candidates.push_back(single);
    candidates.push_back(sum.rounded(2).value);
    candidates.push_back(signed_sum.rounded(2).value);
    candidates.push_back(negated_sum.rounded(2).value);
    // The nearest candidate within half a cent wins, and on a tie the earlier one stays. A stored
    // NaN fails every comparison and so yields none.
    std::optional<double> best;
    for (double c : candidates)
        if (std::fabs(c - stored) <= 0.005 && (!best || std::fabs(c - stored) < std::fabs(*best - stored))) best = c;
    return best;
}

// The keys are views of the records' ids, so the map is valid only while the list is left
// unchanged. When an id is repeated, the first record keeps the entry.
std::unordered_map<std::string_view, size_t> records_by_id(const RecordList& records) {
    std::unordered_map<std::string_view, size_t> by_id;
    by_id.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) by_id.try_emplace(records[i].id, i);
    return by_id;
}

// Every group id is unique and below the counter; every record that names a
// group is named by it, and no group names a record of another group (so a
// record is in one group at most); each group has records in both windows
// and totals that its records add up to. The totals kept are the ones
// worked out here.
void check_groups(AppState& state, std::vector<MatchGroup>& groups) {
    const std::array<const RecordList*, 2> lists = {&state.file1.records, &state.file2.records};
    const std::array<std::unordered_map<std::string_view, size_t>, 2> by_id = {records_by_id(*lists[0]),
                                                                                records_by_id(*lists[1])};
    // The keys point into the ids held by groups, so the vector must not grow, shrink or be
    // reordered during the checks; only totals and differences are changed.
    std::unordered_map<std::string_view, std::array<size_t, 2>> members;  // records naming each group
    members.reserve(groups.size());
    for (const MatchGroup& g : groups) {
        const int64_t n = match_number(g.match_id);
        // Refuses the -1 of an unreadable id and the number 0 alike.
        if (n < 1) throw std::runtime_error("el identificador de grupo «" + g.match_id.substr(0, 40) + "» es inválido");
        // With next_match_id at 43, "M-0042" passes and "M-0043" does not, since the next group
        // formed would take that number.
        if (n >= state.next_match_id)
            throw std::runtime_error("el grupo " + g.match_id +
                                     " no es anterior al contador de grupos: el siguiente repetiría su número");
        if (!members.try_emplace(g.match_id, std::array<size_t, 2>{0, 0}).second)
            throw std::runtime_error("el grupo " + g.match_id + " aparece dos veces");
    }
    for (size_t w = 0; w < 2; ++w)
        for (const MovementRecord& r : *lists[w]) {
            // The stored status was copied into the record without a check, so an unknown one is
            // caught here.
            if (r.status != STATUS_PENDING && r.status != STATUS_MATCHED)
                throw std::runtime_error("un movimiento tiene un estado desconocido");
            if (!r.match_id) continue;
            auto it = members.find(*r.match_id);
            if (it == members.end())
                throw std::runtime_error("un movimiento señala el grupo " + r.match_id->substr(0, 40) +
                                         ", que no existe");
            ++it->second[w];
        }
    for (MatchGroup& g : groups) {
        const auto& count = members[g.match_id];
        // The counts come from the records that name the group, not from the group's own lists, so
        // listing identifiers is not enough to pass.
        if (count[0] == 0 || count[1] == 0)
            throw std::runtime_error("el grupo " + g.match_id + " no tiene movimientos en las dos ventanas");
        const IdList* items[2] = {&g.items_1, &g.items_2};
        for (size_t w = 0; w < 2; ++w)
            items[w]->visit(
                [&](std::string_view id) {
                    auto it = by_id[w].find(id);
                    // Each list is looked up only in its own window. An identifier not found there
                    // has no owner to compare.
                    if (it == by_id[w].end()) return;
                    const auto& m = (*lists[w])[it->second].match_id;
                    if (!m || *m != g.match_id)
                        throw std::runtime_error("el grupo " + g.match_id + " incluye el movimiento " +
                                                 std::string(id.substr(0, 40)) + ", que pertenece a otro grupo");
                },
                [](const Json&) {});
        // The stored totals only choose among the sums worked out from the records; they are never
        // kept themselves.
        auto t1 = recomputed_total(g.items_1, *lists[0], by_id[0], g.total_1);
        auto t2 = recomputed_total(g.items_2, *lists[1], by_id[1], g.total_2);
        if (!t1 || !t2)
            throw std::runtime_error("el total guardado del grupo " + g.match_id +
                                     " no es la suma de sus movimientos");
        // The gap has no sign, so a negative stored difference beyond half a cent is refused
        // below.
        const double gap = round_to(std::fabs(*t1 - *t2), 2);
        double difference = 0.0;
        // A stored difference of zero stays zero even when the totals differ; any other must agree
        // with the gap. With totals 100.00 and 99.98, a stored 0 or 0.02 is accepted and 0.05 is
        // refused.
        if (std::fabs(g.difference) > 0.005) {
            if (std::fabs(g.difference - gap) > 0.005)
                throw std::runtime_error("la diferencia guardada del grupo " + g.match_id +
                                         " no es la de sus totales");
            difference = gap;
        }
        g.total_1 = *t1;
        g.total_2 = *t2;
        g.difference = difference;
    }
}

// Reads the stored bytes again and applies the saved sheet and mapping, which must lead to the
// same records as when the session was saved. It works only on its arguments and a local
// LoadedFile, so both windows can be rebuilt at once.
LoadedFile rebuild_window(const StoredWindow& w, const WorkLimits& limits) {
    WorkLimitsScope scope(limits);
    LoadedFile f;
    f.filename = w.filename;
    if (!w.bytes) throw std::runtime_error("falta el archivo guardado de la ventana");
    f.sheets = read_window_file(*w.bytes, w.filename);
    if (f.sheets.empty()) throw std::runtime_error("el archivo «" + w.filename + "» ya no tiene hojas legibles");
    const CellTable* table = f.sheets.find(w.sheet);
    if (!table) throw std::runtime_error("el archivo «" + w.filename + "» no tiene la hoja «" + w.sheet + "»");
    f.current_sheet = w.sheet;
    f.mapping = parse_bounded_json(w.mapping_json, {MAX_STORED_TEXT_BYTES});
    if (!f.mapping.is_object()) throw std::runtime_error("el mapeo guardado de «" + w.filename + "» es ilegible");
    restore_chosen_header_row(f);
    // Looked up again so that the pointer does not depend on what restore_chosen_header_row did to
    // the sheets.
    table = f.sheets.find(w.sheet);
    SheetReading reading = reread_sheet(*table, f.mapping, std::nullopt, f.filename,
                                        w.window == 1 ? Window::ledger : Window::statement, Json());
    f.records = std::move(reading.records);
    f.reading = std::move(reading.report);
    // Match rows name records by position, so with a different number of records they could land
    // on the wrong ones.
    if (static_cast<int64_t>(f.records.size()) != w.record_count)
        throw std::runtime_error("el archivo «" + w.filename + "» da otra cantidad de movimientos que al guardarlo");
    return f;
}

}  // namespace

// Tests the same four fields that stored_match writes and rebuild_state restores. A new match
// field has to be added in all three places, or it is lost on saving.
bool has_match_fields(const MovementRecord& r) {
    return r.status != STATUS_PENDING || r.match_id || !r.matched_with.empty() || !r.match_notes.empty();
}

// The row holds the record's index, not its id, so it is valid only with the sheet and mapping
// that gave this order.
StoredMatch stored_match(int window, size_t position, const MovementRecord& r) {
    StoredMatch m;
    m.window = window;
    m.position = static_cast<int64_t>(position);
    m.status = r.status;
    m.match_id = r.match_id;
    m.matched_with_json = json_array_text(r.matched_with);
    m.notes = r.match_notes.str();
    return m;
}

// The adjustment, the reviewed mark and the note of a group are not in this row; month_close_json
// stores them under the group's id.
StoredGroup stored_group(const MatchGroup& g) {
    StoredGroup s;
    s.match_id = g.match_id;
    s.reason = g.reason.str();
    s.items_1_json = json_array_text(g.items_1);
    s.items_2_json = json_array_text(g.items_2);
    s.total_1 = g.total_1;
    s.total_2 = g.total_2;
    s.difference = g.difference;
    return s;
}

// The hash is taken from source and not computed here, so source must belong to the very file that
// f was read from.
StoredWindow stored_window(const LoadedFile& f, int window, const WindowSource& source) {
    StoredWindow w;
    w.window = window;
    w.filename = f.filename;
    w.bytes = source.bytes;
    w.sha256 = source.sha256;
    w.sheet = f.current_sheet;
    w.mapping_json = f.stored_mapping_json();
    w.record_count = static_cast<int64_t>(f.records.size());
    return w;
}

SessionChange full_state_change(const AppState& state, const std::array<WindowSource, 2>& sources) {
    SessionChange c;
    // Both flags are applied before the new rows, so nothing of the earlier session is left, not
    // even a window that is no longer loaded.
    c.drop_windows = true;
    c.reset_matches = true;
    for (int n = 1; n <= 2; ++n) {
        const LoadedFile& f = state.file(n);
        if (!f.loaded()) continue;
        c.windows.push_back(stored_window(f, n, sources[static_cast<size_t>(n - 1)]));
        for (size_t i = 0; i < f.records.size(); ++i)
            if (has_match_fields(f.records[i])) c.matches.push_back(stored_match(n, i, f.records[i]));
    }
    state.match_groups.for_each([&](const MatchGroup& g) { c.added_groups.push_back(stored_group(g)); });
    c.next_match_id = state.next_match_id;
    // Invalid UTF-8 in a typed text is written as the replacement character; with the default
    // handler dump() would throw and nothing could be saved.
    c.month_close_json = month_close_json(state).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return c;
}

AppState rebuild_state(const SessionContents& contents, const WorkLimits& limits) {
    AppState state;
    std::future<LoadedFile> second;
    // The task holds references to contents and limits. If reading the first window throws, the
    // destructor of this future waits for the task, so the references do not dangle.
    if (contents.windows[1])
        second = std::async(std::launch::async, rebuild_window, std::cref(*contents.windows[1]), std::cref(limits));
    if (contents.windows[0]) state.file1 = rebuild_window(*contents.windows[0], limits);
    // An error thrown while reading the second window is rethrown here.
    if (second.valid()) state.file2 = second.get();

    for (const auto& m : contents.matches) {
        if (m.window != 1 && m.window != 2) throw std::runtime_error("fila de conciliación con ventana inválida");
        RecordList& records = state.file(m.window).records;
        // The sign is tested first, since a negative position would turn into a huge unsigned
        // index.
        if (m.position < 0 || static_cast<uint64_t>(m.position) >= records.size())
            throw std::runtime_error("una conciliación guardada señala un movimiento que no existe");
        MovementRecord& r = records[static_cast<size_t>(m.position)];
        r.status = m.status;
        r.match_id = m.match_id;
        r.matched_with = json_array_items(m.matched_with_json);
        r.match_notes = m.notes;
    }
    if (contents.next_match_id < 1 || contents.next_match_id > MAX_MATCH_COUNTER)
        throw std::runtime_error("contador de grupos guardado inválido");
    // Set before check_groups, which compares every group number with it.
    state.next_match_id = contents.next_match_id;
    // Held apart from the state until check_groups has accepted them and replaced their totals.
    std::vector<MatchGroup> groups;
    groups.reserve(contents.groups.size());
    for (const auto& s : contents.groups) {
        MatchGroup g;
        g.match_id = s.match_id;
        g.reason = s.reason;
        g.items_1 = json_array_items(s.items_1_json);
        g.items_2 = json_array_items(s.items_2_json);
        g.total_1 = s.total_1;
        g.total_2 = s.total_2;
        g.difference = s.difference;
        groups.push_back(std::move(g));
    }
    check_groups(state, groups);
    for (auto& g : groups) state.match_groups.add(std::move(g));
    // Comes after the groups are added, because the stored adjustments and notes are written into
    // groups found by id. With exceptions off, unreadable text parses to a discarded value, which
    // is not an object, so the month close starts from its defaults instead of stopping the load.
    if (!contents.month_close_json.empty())
        apply_month_close_json(state, nlohmann::ordered_json::parse(contents.month_close_json, nullptr, false));
    return state;
}

}  // namespace recon
