// The incremental reads: a window's records in column form, and what changed
// since a version, checked against the full state after every kind of change.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/api.h"
#include "app/request_fields.h"
#include "crear_ejemplos_prueba/samples.h"

using namespace recon;
namespace fs = std::filesystem;

namespace {

// Parsing throws when the body isn't valid JSON, so a malformed reply fails the test that asked
// for it.
Json reply_json(const Reply& r) { return Json::parse(r.body); }

// GoogleTest builds a new fixture object for each test, so `state` starts empty every time and no
// match or version leaks from one test to the next. The sample workbooks are shared by the whole
// suite.
class Changes : public ::testing::Test {
protected:
    // Runs once before the first test, so the workbooks are generated a single time. The process
    // id in the folder name keeps test processes running at the same time out of each other's
    // files.
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("changes_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        generate_samples(dir);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // An ASSERT that fails in SetUp makes GoogleTest skip the test body, so no test runs on a
    // state without samples.
    void SetUp() override { ASSERT_EQ(api_load_sample(state, dir).status, 200); }

    // Uses EXPECT because the ASSERT macros can't be used in a function that returns a value.
    // `extra` is appended as it stands, so it has to bring its own leading "&".
    Json changes(uint64_t since, const std::string& extra = "") {
        Reply r = api_changes(state, "since=" + std::to_string(since) + extra);
        EXPECT_EQ(r.status, 200) << r.body;
        return reply_json(r);
    }
    uint64_t version() const { return state.changes.version; }

    // The records of window n as the page would hold them after applying
    // `c` to `held` (id -> [status, match_id, notes]).
    using Held = std::map<std::string, std::array<Json, 3>>;
    // A record without a match gets a JSON null, the form a reply uses too, so both sides can be
    // compared directly.
    Held from_state(int n) const {
        Held h;
        for (const auto& r : state.file(n).records)
            h[r.id] = {Json(r.status), r.match_id ? Json(*r.match_id) : Json(nullptr), Json(r.match_notes)};
        return h;
    }
    // The reset comes first and the listed rows are written over it; the other way round, rows
    // matched after the reset would go back to pending. The arrays in `ch` are parallel, with
    // index i meaning the same record in each. The reply must have an entry for window n, since
    // reading a missing key of a const Json is not allowed. An id not yet held is inserted, so a
    // stray one shows up in the comparison.
    static void apply(Held& held, const Json& c, int n) {
        if (c["matches_reset"].get<bool>())
            for (auto& [id, f] : held) f = {Json("Pendiente"), Json(nullptr), Json("")};
        const Json& ch = c["changed"][std::to_string(n)];
        for (size_t i = 0; i < ch["id"].size(); ++i)
            held[ch["id"][i].get<std::string>()] = {ch["status"][i], ch["match_id"][i], ch["match_notes"][i]};
    }
    // A set makes the comparison independent of the order in which the groups are visited.
    std::set<std::string> group_ids() const {
        std::set<std::string> s;
        state.match_groups.for_each([&](const MatchGroup& g) { s.insert(g.match_id); });
        return s;
    }
    // Clears, then removes, then adds, so an id listed as both removed and added ends up held.
    static void apply_groups(std::set<std::string>& held, const Json& c) {
        if (c["groups_reset"].get<bool>()) held.clear();
        for (const auto& id : c["groups_removed"]) held.erase(id.get<std::string>());
        for (const auto& g : c["groups_added"]) held.insert(g["match_id"].get<std::string>());
    }

    // Being static, it can be used by the suite-wide set-up and by lambdas that capture nothing.
    static inline fs::path dir;
    AppState state;
};

Json manual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return Json{{"selected_ids_1", a}, {"selected_ids_2", b}};
}

}  // namespace

TEST_F(Changes, EveryMatchingStepBringsAHeldCopyUpToDate) {
    // A page that read everything at `v` and then applies each change reply
    // holds what the state holds, step after step and across several steps.
    struct Step {
        const char* what;
        // An ASSERT that fails in one of these lambdas leaves only the lambda, so the comparisons
        // for that step still run.
        std::function<void(AppState&)> run;
    } steps[] = {
        {"automatic", [](AppState& s) { ASSERT_EQ(api_auto_reconcile(s, Json::object()).status, 200); }},
        {"undo M-0002", [](AppState& s) { ASSERT_EQ(api_unmatch(s, Json{{"match_id", "M-0002"}}).status, 200); }},
        {"manual taking over a record of M-0001",
         [](AppState& s) {
             // `g` points into the state that the manual match is about to change. The two id
             // lists are copied into the request before the call, and `g` isn't used afterwards.
             const MatchGroup* g = s.match_groups.find("M-0001");
             ASSERT_NE(g, nullptr);
             Reply r = api_manual_match(s, Json{{"selected_ids_1", g->items_1}, {"selected_ids_2", g->items_2}});
             ASSERT_EQ(r.status, 200) << r.body;
         }},
        {"undo a group that does not exist", [](AppState& s) { api_unmatch(s, Json{{"match_id", "M-0999"}}); }},
        {"reset", [](AppState& s) { ASSERT_EQ(api_reset_matches(s).status, 200); }},
        {"automatic again", [](AppState& s) { ASSERT_EQ(api_auto_reconcile(s, Json::object()).status, 200); }},
    };
    const uint64_t start = version();
    Held held1 = from_state(1), held2 = from_state(2);
    std::set<std::string> groups = group_ids();
    // The held copies are carried from step to step and not rebuilt, so a change left out of one
    // reply shows as a difference. The version has to rise at every step, even for the undo of a
    // group that doesn't exist.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const uint64_t before = version();
        step.run(state);
        EXPECT_GT(version(), before);
        Json c = changes(before);
        EXPECT_EQ(c["version"], version());
        // With no window to reload, the changed rows alone must be enough to update the copies.
        EXPECT_EQ(c["reload"], Json::array());
        apply(held1, c, 1);
        apply(held2, c, 2);
        apply_groups(groups, c);
        EXPECT_EQ(held1, from_state(1));
        EXPECT_EQ(held2, from_state(2));
        EXPECT_EQ(groups, group_ids());
        EXPECT_EQ(c["summary"]["total_groups"], state.summary().total_groups);
        EXPECT_EQ(c["summary"]["matched_records_1"], state.summary().matched_records_1);
        EXPECT_EQ(c["next_match_id"], state.next_match_id);
    }
    // Everything at once, from the start.
    Json all = changes(start);
    // No step replaces the records, so the present ids with pending values give the copy a page
    // held at `start`.
    Held fresh1;
    for (const auto& r : state.file1.records) fresh1[r.id] = {Json("Pendiente"), Json(nullptr), Json("")};
    apply(fresh1, all, 1);
    EXPECT_EQ(fresh1, from_state(1));
}

TEST_F(Changes, OneUndoSendsOnlyItsRecordsAndGroup) {
    api_auto_reconcile(state, Json::object());
    // A copy, because the undo takes the group out of the state while its item lists are still
    // needed below.
    const MatchGroup g = *state.match_groups.find("M-0003");
    const uint64_t v = version();
    api_unmatch(state, Json{{"match_id", "M-0003"}});
    Json c = changes(v);
    EXPECT_EQ(c["changed"]["1"]["id"], Json(g.items_1));
    EXPECT_EQ(c["changed"]["2"]["id"], Json(g.items_2));
    EXPECT_EQ(c["changed"]["1"]["status"][0], "Pendiente");
    EXPECT_EQ(c["changed"]["1"]["match_id"][0], nullptr);
    EXPECT_EQ(c["groups_added"], Json::array());
    EXPECT_EQ(c["groups_removed"], Json::array({"M-0003"}));
    EXPECT_FALSE(c["matches_reset"].get<bool>());
    // Nothing since the latest version.
    Json none = changes(version());
    EXPECT_EQ(none["changed"]["1"]["id"], Json::array());
    EXPECT_EQ(none["groups_removed"], Json::array());
}

// Refused requests and plain reads are both held against the same `v`, so neither kind may move
// the version.
TEST_F(Changes, RefusalsChangeNoVersion) {
    const uint64_t v = version();
    EXPECT_EQ(api_manual_match(state, manual({"A1_1"}, {"A2_2"})).status, 400);
    EXPECT_EQ(api_unmatch(state, Json::object()).status, 400);
    EXPECT_EQ(version(), v);
    api_state(state);
    api_records(state, "file_num=1");
    EXPECT_EQ(version(), v);
}

// The cases share one state. Each matches first, so there is something to reset, and takes `v`
// after that, so the reply covers only the case's own action.
TEST_F(Changes, NewRecordListsAskForAFullRead) {
    struct Case {
        const char* what;
        std::function<void(AppState&)> run;
        Json reload;
    } cases[] = {
        {"mapping of window 2",
         [](AppState& s) {
             ASSERT_EQ(api_set_mapping(s, Json{{"file_num", 2}, {"mapping", s.file2.mapping}}).status, 200);
         },
         Json::array({2})},
        {"samples", [](AppState& s) { api_load_sample(s, dir); }, Json::array({1, 2})},
        {"clear", [](AppState& s) { api_clear_all(s); }, Json::array({1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api_auto_reconcile(state, Json::object());
        const uint64_t v = version();
        c.run(state);
        Json j = changes(v);
        EXPECT_EQ(j["reload"], c.reload);
        EXPECT_TRUE(j["matches_reset"].get<bool>());
        EXPECT_TRUE(j["groups_reset"].get<bool>());
        EXPECT_EQ(j["groups_added"], Json::array());
        // A window not read again only needs its matches undone.
        for (int n = 1; n <= 2; ++n)
            if (!j["changed"].contains(std::to_string(n))) continue;
            else EXPECT_EQ(j["changed"][std::to_string(n)]["id"], Json::array());
        // Puts both windows back for the next case, as clearing leaves nothing to match.
        ASSERT_EQ(api_load_sample(state, dir).status, 200);
    }
}

TEST_F(Changes, UnknownVersionsReadEverything) {
    api_auto_reconcile(state, Json::object());
    // Three ways to be unknown: version 0, a version ahead of the state (at version 7 it asks
    // since=12), and the right version under another instance. The first is wrapped in std::string
    // so that the list has a single element type.
    for (const std::string& q : {std::string("since=0"), "since=" + std::to_string(version() + 5),
                                "since=" + std::to_string(version()) + "&instance=otra"}) {
        SCOPED_TRACE(q);
        Json c = reply_json(api_changes(state, q));
        EXPECT_EQ(c["reload"], Json::array({1, 2}));
        EXPECT_TRUE(c["groups_reset"].get<bool>());
        EXPECT_EQ(c["groups_added"].size(), state.match_groups.size());
        EXPECT_EQ(c["groups_added"][0]["match_id"], "M-0001");
    }
    // The same version with the matching instance gets an ordinary reply with nothing to reload,
    // which shows that the instance alone made the difference above.
    Json same = reply_json(api_changes(state, "since=" + std::to_string(version()) + "&instance=" + state.changes.instance));
    EXPECT_EQ(same["reload"], Json::array());
    EXPECT_THROW(api_changes(state, "since=-3"), BadRequest);
    EXPECT_THROW(api_changes(state, "since=tres"), BadRequest);
}

TEST_F(Changes, RecordsInColumnsByPage) {
    api_auto_reconcile(state, Json::object());
    const RecordList& recs = state.file1.records;
    Json all = reply_json(api_records(state, "file_num=1"));
    EXPECT_EQ(all["total"], recs.size());
    EXPECT_EQ(all["count"], recs.size());
    EXPECT_EQ(all["filename"], state.file1.filename);
    EXPECT_EQ(all["sheet"], state.file1.current_sheet);
    EXPECT_EQ(all["version"], version());
    EXPECT_EQ(all["instance"], state.changes.instance);
    const Json& cols = all["columns"];
    for (size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(recs[i].id);
        EXPECT_EQ(cols["id"][i], recs[i].id);
        EXPECT_EQ(cols["row_index"][i], recs[i].row_index);
        EXPECT_EQ(cols["date"][i], recs[i].date ? Json(*recs[i].date) : Json(nullptr));
        EXPECT_EQ(cols["date_display"][i], recs[i].date_display);
        EXPECT_EQ(cols["concept"][i], recs[i].concept_);
        EXPECT_EQ(cols["ref"][i], recs[i].ref);
        EXPECT_DOUBLE_EQ(cols["amount"][i].get<double>(), recs[i].amount);
        EXPECT_DOUBLE_EQ(cols["abs_amount"][i].get<double>(), recs[i].abs_amount);
        EXPECT_EQ(cols["status"][i], recs[i].status);
        EXPECT_EQ(cols["match_id"][i], recs[i].match_id ? Json(*recs[i].match_id) : Json(nullptr));
        EXPECT_EQ(cols["match_notes"][i], recs[i].match_notes);
    }
    ASSERT_TRUE(recs.front().original_columns);
    EXPECT_EQ(all["original_columns"], Json(*recs.front().original_columns));
    EXPECT_EQ(all["original"], Json::object());

    // The expected count holds only for samples of 10 to 110 records: 40 records would give 30,
    // while 150 would be cut to 100 by the limit. The extra columns come back keyed by their index
    // as text, whatever order they were asked in.
    Json page = reply_json(api_records(state, "file_num=1&offset=10&limit=100&extra=2,0"));
    EXPECT_EQ(page["offset"], 10);
    EXPECT_EQ(page["count"], recs.size() - 10);
    EXPECT_EQ(page["columns"]["id"][0], recs[10].id);
    ASSERT_EQ(page["original"]["2"].size(), recs.size() - 10);
    // std::get throws if the cell holds something other than text, so column 2 of this record must
    // be a text cell.
    EXPECT_EQ(page["original"]["2"][0], Json(std::get<std::string>(recs[10].original_values[2])));
    EXPECT_TRUE(page["original"].contains("0"));

    // base=0 drops the standard columns, and without a limit the extra column covers every record.
    Json only = reply_json(api_records(state, "file_num=1&base=0&extra=1"));
    EXPECT_EQ(only["columns"], Json::object());
    EXPECT_EQ(only["original"]["1"].size(), recs.size());

    // An offset past the end gives an empty page with its column arrays still present, not an
    // error.
    Json past = reply_json(api_records(state, "file_num=2&offset=999"));
    EXPECT_EQ(past["count"], 0);
    EXPECT_EQ(past["columns"]["id"], Json::array());

    // A window that doesn't exist, a negative limit, a column index out of range and one that
    // isn't a number are each refused by throwing.
    for (const char* bad : {"file_num=3", "file_num=1&limit=-1", "file_num=1&extra=99", "file_num=1&extra=a"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(api_records(state, bad), BadRequest);
    }
}
