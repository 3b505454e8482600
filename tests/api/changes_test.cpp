// The incremental reads: a window's records in column form, and what changed
// since a version, checked against the full state after every kind of change.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "api/api.h"
#include "api/records_binary.h"
#include "api/request_fields.h"
#include "crear_ejemplos_prueba/samples.h"

using namespace recon;
namespace fs = std::filesystem;

namespace {

// Calls the API functions directly on an AppState, without HTTP, and checks that a client applying
// change replies ends up with what the state holds. The sample workbooks are generated once for
// the suite, and each test loads them into a new state. The usual path is to note the version,
// act, ask for the changes since that version, and apply them to a held copy. Other tests compare
// the column form of the records with the state, and the binary form, read by a decoder written
// here, with the JSON form.
Json reply_json(const Reply& r) { return Json::parse(r.body); }

class Changes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes running at the same time from sharing,
        // or deleting, each other's samples.
        dir = fs::temp_directory_path() / ("changes_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        generate_samples(dir);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // GoogleTest builds a new fixture object for each test, so `state` starts empty here and no
    // matches carry over.
    void SetUp() override { ASSERT_EQ(api_load_sample(state, dir).reply.status, 200); }

    // `extra` is appended to the query as it is, so it must start with "&".
    Json changes(uint64_t since, const std::string& extra = "") {
        Reply r = api_changes(state, "since=" + std::to_string(since) + extra);
        EXPECT_EQ(r.status, 200) << r.body;
        return reply_json(r);
    }
    uint64_t version() const { return state.changes.version; }

    // The records of window n as the page would hold them after applying
    // `c` to `held` (id -> [status, match_id, notes]).
    using Held = std::map<std::string, std::array<Json, 3>>;
    // An absent match_id becomes JSON null, as in the change replies, so held copies can be
    // compared with this one directly.
    Held from_state(int n) const {
        Held h;
        for (const auto& r : state.file(n).records)
            h[r.id] = {Json(r.status), r.match_id ? Json(*r.match_id) : Json(nullptr), Json(r.match_notes)};
        return h;
    }
    static void apply(Held& held, const Json& c, int n) {
        // The reset comes before the listed changes. Done the other way round, it would wipe the
        // matches the same reply has just brought.
        if (c["matches_reset"].get<bool>())
            for (auto& [id, f] : held) f = {Json("Pendiente"), Json(nullptr), Json("")};
        const Json& ch = c["changed"][std::to_string(n)];
        // The lists run in parallel: position i of each belongs to the id at position i. An id the
        // copy did not hold is added, so a wrong id shows up as an extra entry in the comparison.
        for (size_t i = 0; i < ch["id"].size(); ++i)
            held[ch["id"][i].get<std::string>()] = {ch["status"][i], ch["match_id"][i], ch["match_notes"][i]};
    }
    std::set<std::string> group_ids() const {
        std::set<std::string> s;
        state.match_groups.for_each([&](const MatchGroup& g) { s.insert(g.match_id); });
        return s;
    }
    // Clears, then removes, then adds. An id found in both lists therefore ends up held.
    static void apply_groups(std::set<std::string>& held, const Json& c) {
        if (c["groups_reset"].get<bool>()) held.clear();
        for (const auto& id : c["groups_removed"]) held.erase(id.get<std::string>());
        for (const auto& g : c["groups_added"]) held.insert(g["match_id"].get<std::string>());
    }

    // Shared by the whole suite and removed after its last test, so tests may read the samples but
    // must not change them.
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
        // An ASSERT inside one of these functions ends only that function. The loop goes on with
        // its checks, and the trace names the step.
        std::function<void(AppState&)> run;
    } steps[] = {
        {"automatic", [](AppState& s) { ASSERT_EQ(api_auto_reconcile(s, Json::object()).reply.status, 200); }},
        {"undo M-0002", [](AppState& s) { ASSERT_EQ(api_unmatch(s, Json{{"match_id", "M-0002"}}).reply.status, 200); }},
        {"manual taking over a record of M-0001",
         [](AppState& s) {
             // `g` points into the state. Its ids are copied into the JSON body before the call
             // starts, so the call may drop the old group without harming its own input.
             const MatchGroup* g = s.match_groups.find("M-0001");
             ASSERT_NE(g, nullptr);
             Reply r = api_manual_match(s, Json{{"selected_ids_1", g->items_1}, {"selected_ids_2", g->items_2}}).reply;
             ASSERT_EQ(r.status, 200) << r.body;
         }},
        {"reset", [](AppState& s) { ASSERT_EQ(api_reset_matches(s).reply.status, 200); }},
        {"automatic again", [](AppState& s) { ASSERT_EQ(api_auto_reconcile(s, Json::object()).reply.status, 200); }},
    };
    // Kept until the end, where a single reply has to cover all five steps.
    const uint64_t start = version();
    Held held1 = from_state(1), held2 = from_state(2);
    std::set<std::string> groups = group_ids();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken just before the step, so the reply covers this step alone.
        const uint64_t before = version();
        step.run(state);
        EXPECT_GT(version(), before);
        Json c = changes(before);
        EXPECT_EQ(c["version"], version());
        // Matching steps rewrite no record list, so no window has to be read whole.
        EXPECT_EQ(c["reload"], Json::array());
        apply(held1, c, 1);
        apply(held2, c, 2);
        apply_groups(groups, c);
        // The held copies are never rebuilt from the state inside the loop, so an error in one
        // step's reply is carried into the comparisons after it.
        EXPECT_EQ(held1, from_state(1));
        EXPECT_EQ(held2, from_state(2));
        EXPECT_EQ(groups, group_ids());
        EXPECT_EQ(c["summary"]["total_groups"], state.summary().total_groups);
        EXPECT_EQ(c["summary"]["matched_records_1"], state.summary().matched_records_1);
        EXPECT_EQ(c["next_match_id"], state.next_match_id);
    }
    // Everything at once, from the start.
    Json all = changes(start);
    // The start version dates from just after the load, when no record was matched, so the copy
    // begins with every record pending. The span includes the reset step, so one reply must give
    // the final result across a reset.
    Held fresh1;
    for (const auto& r : state.file1.records) fresh1[r.id] = {Json("Pendiente"), Json(nullptr), Json("")};
    apply(fresh1, all, 1);
    EXPECT_EQ(fresh1, from_state(1));
}

TEST_F(Changes, OneUndoSendsOnlyItsRecordsAndGroup) {
    api_auto_reconcile(state, Json::object());
    // Copied by value: the undo below removes the group, and its ids are still needed for the
    // comparison.
    const MatchGroup g = *state.match_groups.find("M-0003");
    const uint64_t v = version();
    api_unmatch(state, Json{{"match_id", "M-0003"}});
    Json c = changes(v);
    // JSON arrays compare in order, so the ids must come in the group's own order, with nothing
    // before or after them.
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

// A version that moved without a change would make clients fetch for nothing, so both refused
// requests and plain reads must leave it alone.
TEST_F(Changes, RefusalsChangeNoVersion) {
    const uint64_t v = version();
    EXPECT_EQ(api_manual_match(state, manual({"A1_1"}, {"A2_2"})).reply.status, 400);
    EXPECT_EQ(api_unmatch(state, Json::object()).reply.status, 400);
    EXPECT_EQ(version(), v);
    api_state(state);
    api_records(state, "file_num=1");
    EXPECT_EQ(version(), v);
}

TEST_F(Changes, NewRecordListsAskForAFullRead) {
    struct Case {
        const char* what;
        std::function<void(AppState&)> run;
        Json reload;
    } cases[] = {
        {"header row chosen in window 2",
         [](AppState& s) {
             // The mapping sent is the one already in use; it is the header row that brings the
             // full read. The same call without header_row, in the mapping test further down,
             // leaves "reload" empty.
             ASSERT_EQ(api_set_mapping(s, Json{{"file_num", 2}, {"mapping", s.file2.mapping}, {"header_row", 1}}).reply.status,
                       200);
         },
         Json::array({2})},
        {"samples", [](AppState& s) { api_load_sample(s, dir).reply; }, Json::array({1, 2})},
        {"clear", [](AppState& s) { api_clear_all(s).reply; }, Json::array({1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case matches and groups to lose; the two reset flags are checked with
        // something behind them.
        api_auto_reconcile(state, Json::object());
        const uint64_t v = version();
        c.run(state);
        Json j = changes(v);
        // Names the windows to read again: choosing a header row in window 2 lists only 2, while
        // loading the samples or clearing lists both.
        EXPECT_EQ(j["reload"], c.reload);
        EXPECT_TRUE(j["matches_reset"].get<bool>());
        EXPECT_TRUE(j["groups_reset"].get<bool>());
        EXPECT_EQ(j["groups_added"], Json::array());
        // A window not read again only needs its matches undone.
        for (int n = 1; n <= 2; ++n)
            if (!j["changed"].contains(std::to_string(n))) continue;
            else EXPECT_EQ(j["changed"][std::to_string(n)]["id"], Json::array());
        // The "clear" case empties both windows, so the samples are loaded again before another
        // case could run.
        ASSERT_EQ(api_load_sample(state, dir).reply.status, 200);
    }
}

TEST_F(Changes, UnknownVersionsReadEverything) {
    api_auto_reconcile(state, Json::object());
    // Three ways a version can be useless: zero, one ahead of the current version, and the current
    // number under another instance name. The last shows that the number alone does not identify a
    // state.
    for (const std::string& q : {std::string("since=0"), "since=" + std::to_string(version() + 5),
                                "since=" + std::to_string(version()) + "&instance=otra"}) {
        SCOPED_TRACE(q);
        Json c = reply_json(api_changes(state, q));
        EXPECT_EQ(c["reload"], Json::array({1, 2}));
        EXPECT_TRUE(c["groups_reset"].get<bool>());
        // The reply is complete in itself: after clearing, the client gets every group, in order
        // from M-0001.
        EXPECT_EQ(c["groups_added"].size(), state.match_groups.size());
        EXPECT_EQ(c["groups_added"][0]["match_id"], "M-0001");
    }
    // With the right instance and the current version there is nothing to read again.
    Json same = reply_json(api_changes(state, "since=" + std::to_string(version()) + "&instance=" + state.changes.instance));
    EXPECT_EQ(same["reload"], Json::array());
    // Malformed numbers throw, so these calls give no Reply whose status could be checked.
    EXPECT_THROW(api_changes(state, "since=-3"), BadRequest);
    EXPECT_THROW(api_changes(state, "since=tres"), BadRequest);
}

TEST_F(Changes, RecordsInColumnsByPage) {
    api_auto_reconcile(state, Json::object());
    const RecordList& recs = state.file1.records;
    // Without offset or limit the page is the whole window, so "count" equals "total".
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
        // In the JSON form an absent date is null; the binary form further down sends an empty
        // text for it.
        EXPECT_EQ(cols["date"][i], recs[i].date ? Json(*recs[i].date) : Json(nullptr));
        EXPECT_EQ(cols["date_display"][i], recs[i].date_display);
        EXPECT_EQ(cols["concept"][i], recs[i].concept_);
        EXPECT_EQ(cols["ref"][i], recs[i].ref);
        EXPECT_DOUBLE_EQ(cols["amount"][i].get<double>(), recs[i].amount);
        EXPECT_DOUBLE_EQ(cols["abs_amount"][i].get<double>(), recs[i].abs_amount);
        EXPECT_EQ(cols["status"][i], recs[i].status);
        EXPECT_EQ(cols["match_id"][i], recs[i].match_id ? Json(*recs[i].match_id) : Json(nullptr));
        EXPECT_EQ(cols["match_notes"][i], recs[i].match_notes.str());
    }
    const CellTable* source = state.file1.df();
    ASSERT_TRUE(source);
    EXPECT_EQ(all["original_columns"], Json(source->columns));
    // The file's own columns are sent only when "extra" asks for them.
    EXPECT_EQ(all["original"], Json::object());

    // The limit runs past the end and "count" reports what was really sent: everything from offset
    // 10 on. The columns in "extra" are named by number, in any order, and come back under those
    // numbers as text keys.
    Json page = reply_json(api_records(state, "file_num=1&offset=10&limit=100&extra=2,0"));
    EXPECT_EQ(page["offset"], 10);
    EXPECT_EQ(page["count"], recs.size() - 10);
    EXPECT_EQ(page["columns"]["id"][0], recs[10].id);
    ASSERT_EQ(page["original"]["2"].size(), recs.size() - 10);
    // row_index counts from 1 and the table's rows from 0, hence the minus one. std::get throws if
    // that cell does not hold a text.
    EXPECT_EQ(page["original"]["2"][0], Json(std::get<std::string>(source->raw_cell(static_cast<size_t>(recs[10].row_index - 1), 2))));
    EXPECT_TRUE(page["original"].contains("0"));

    // base=0 drops the record columns and leaves only the requested columns of the file, here for
    // all rows.
    Json only = reply_json(api_records(state, "file_num=1&base=0&extra=1"));
    EXPECT_EQ(only["columns"], Json::object());
    EXPECT_EQ(only["original"]["1"].size(), recs.size());

    // An offset past the end is an empty page, not an error, and the column lists are still
    // present.
    Json past = reply_json(api_records(state, "file_num=2&offset=999"));
    EXPECT_EQ(past["count"], 0);
    EXPECT_EQ(past["columns"]["id"], Json::array());

    for (const char* bad : {"file_num=3", "file_num=1&limit=-1", "file_num=1&extra=99", "file_num=1&extra=a"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(api_records(state, bad), BadRequest);
    }
}

namespace {

// Reads the binary form back into the JSON form's "columns" object, and the
// header (without its "sections").
struct DecodedRecords {
    Json header;
    Json columns = Json::object();
    // The encoding of each column, kept so that tests can check which one was chosen as well as
    // the values it gave.
    std::map<std::string, std::string> kinds;
    std::string id_prefix;
};

// Layout: the four-byte mark, a four-byte header length, the JSON header, then one block per entry
// of "sections", in that order. Each block is an eight-byte length and its bytes. The header and
// every block are padded to a multiple of 8. A cut or overlong body throws instead of giving
// partial columns.
DecodedRecords decode_records_binary(const std::string& b) {
    DecodedRecords d;
    if (b.size() < 8 || b.compare(0, 4, "CRB1") != 0) throw std::runtime_error("sin la marca CRB1");
    uint32_t header_len = 0;
    // Copied with memcpy because the position in the string need not be aligned for the number's
    // type; this also uses the machine's own byte order.
    std::memcpy(&header_len, b.data() + 4, 4);
    d.header = Json::parse(b.substr(8, header_len));
    size_t p = 8 + header_len;
    // Pads to the next multiple of 8. With a header of 21 bytes, p is 29 and 3 is added to give
    // 32. The outer remainder keeps a p that is already a multiple, such as 32, from gaining 8.
    p += (8 - p % 8) % 8;
    for (const auto& s : d.header.at("sections")) {
        const std::string name = s[0].get<std::string>(), kind = s[1].get<std::string>();
        uint64_t len = 0;
        // Checked before the length is read, and the length again before the bytes, since substr
        // would silently shorten a cut block.
        if (p + 8 > b.size()) throw std::runtime_error("sección cortada");
        std::memcpy(&len, b.data() + p, 8);
        p += 8;
        if (p + len > b.size()) throw std::runtime_error("sección cortada");
        const std::string bytes = b.substr(p, len);
        Json values = Json::array();
        if (kind == "dict8" || kind == "dict16") {
            const size_t width = kind == "dict8" ? 1 : 2;
            for (size_t i = 0; i + width <= bytes.size(); i += width) {
                // Starts at zero because a dict8 code fills only one of the two bytes; the other
                // must not hold leftovers. On a little-endian machine that one byte is the low
                // one.
                uint16_t code = 0;
                std::memcpy(&code, bytes.data() + i, width);
                // The code is an index into the list of distinct texts carried in the header
                // entry; at() throws if it lies outside that list.
                values.push_back(s.at(2).at(code));
            }
        } else if (kind == "row_id") {
            // Only the prefix is kept here. The ids need row_index, whose block may come later, so
            // they are built after the loop.
            d.id_prefix = s.at(2).get<std::string>();
        } else if (kind == "f64") {
            for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
                double v;
                std::memcpy(&v, bytes.data() + i, 8);
                values.push_back(v);
            }
        } else if (kind == "json") {
            values = Json::parse(bytes);
        } else if (d.header.at("count").get<size_t>() > 0) {
            // Texts are joined by NULs, so n values have n - 1 separators. An empty block could
            // mean no records or one empty text; the count decides. With count 1 it gives one
            // empty text, and with count 0 this branch is not entered.
            size_t start = 0;
            for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
                values.push_back(bytes.substr(start, nul - start));
            // The last text has no NUL after it, so the loop above leaves it out.
            values.push_back(bytes.substr(start));
        }
        d.columns[name] = values;
        d.kinds[name] = kind;
        p += len;
        p += (8 - p % 8) % 8;
    }
    // The last block's padding must end exactly at the end of the body.
    if (p != b.size()) throw std::runtime_error("bytes de más al final");
    // Joins the prefix and the row number: "B" and 700 give "B700". Numbers arrive as doubles, so
    // the cast removes the decimals before the text is made.
    if (d.kinds["id"] == "row_id")
        for (const auto& row : d.columns.at("row_index"))
            d.columns["id"].push_back(d.id_prefix + std::to_string(static_cast<int64_t>(row.get<double>())));
    // The section list exists only in the binary form; without it the header can be compared with
    // the JSON reply's.
    d.header.erase("sections");
    return d;
}

}  // namespace

// The binary form carries what the JSON form does: the same header, every
// column (absent dates and groups as empty texts, no abs_amount), by page.
TEST_F(Changes, RecordsInBinaryForm) {
    api_auto_reconcile(state, Json::object());
    // A concept holding a NUL cannot be joined by NULs: that column goes as JSON.
    state.file2.records[1].concept_ = std::string("con\0nul", 7);
    // Ids that are not the row number behind one prefix travel whole.
    state.file1.records[0].id = "X";
    // Many different dates: codes of two bytes.
    RecordList many(700, state.file2.records.front());
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].row_index = static_cast<int64_t>(i + 1);
        many[i].id = "B" + std::to_string(i + 1);
        // The remainder gives 300 different texts, more than the 256 that one byte can number.
        many[i].date_display = "día " + std::to_string(i % 300);
    }
    // The callback writes the header's own fields. "count" has to be among them because the
    // decoder reads it for text columns.
    DecodedRecords wide = decode_records_binary(records_binary([](JsonWriter& w) { w.key("count").integer(700); }, many, 0, 700));
    EXPECT_EQ(wide.kinds["date_display"], "dict16");
    EXPECT_EQ(wide.kinds["id"], "row_id");
    // Record 699 has 699 % 300 = 99. Its code lies within either width, so the dict16 check above
    // is what shows the wider form.
    EXPECT_EQ(wide.columns["date_display"][699], "día 99");
    EXPECT_EQ(wide.columns["id"][699], "B700");
    for (const char* q : {"file_num=1", "file_num=2", "file_num=1&offset=3&limit=4", "file_num=2&offset=999"}) {
        SCOPED_TRACE(q);
        Reply bin = api_records(state, std::string(q) + "&form=binary");
        ASSERT_EQ(bin.status, 200);
        Json json = reply_json(api_records(state, q));
        DecodedRecords d = decode_records_binary(bin.body);
        Json json_header = json;
        // What is left after removing both bodies of data is the header that the two forms must
        // share.
        json_header.erase("columns");
        json_header.erase("original");
        EXPECT_EQ(d.header, json_header);
        const Json& cols = json["columns"];
        // Window 2 holds the concept with a NUL, so its column is JSON. The page at offset 999
        // contains no records, and so no NUL, and goes as text like window 1.
        EXPECT_EQ(d.kinds["concept"], std::string(q).find("file_num=2") == 0 && json["count"] > 0 ? "json" : "text");
        EXPECT_EQ(d.kinds["amount"], "f64");
        // Pages of four records or fewer are checked for their values but not for these encodings.
        if (json["count"] > 4) {
            EXPECT_EQ(d.kinds["status"], "dict8");
            // Window 1 has the id "X", which cannot be rebuilt from its row number; window 2 still
            // follows the pattern.
            EXPECT_EQ(d.kinds["id"], std::string(q).find("file_num=1") == 0 ? "text" : "row_id");
        }
        for (const char* name : {"id", "row_index", "date", "date_display", "concept", "ref", "amount", "status",
                                 "match_id", "match_notes"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(d.columns.contains(name));
            Json expected = cols[name];
            for (auto& v : expected)
                if (v.is_null()) v = "";  // absent values travel as empty texts
            EXPECT_EQ(d.columns[name], expected);
        }
        EXPECT_FALSE(d.columns.contains("abs_amount"));
    }
    // The file's own columns of the first records, for the preview.
    DecodedRecords head = decode_records_binary(api_records(state, "file_num=1&offset=2&form=binary&head=3").body);
    // Builds "0,1,2" and so on, to ask the JSON form for every column of the file.
    std::string all_columns;
    for (size_t c = 0; c < state.file1.df()->column_count(); ++c)
        all_columns += (c ? "," : "") + std::to_string(c);
    Json originals = reply_json(api_records(state, "file_num=1&offset=2&limit=3&extra=" + all_columns)).at("original");
    // The preview counts from the page's offset: head=3 with offset=2 matches the JSON form's
    // limit=3 at the same offset. It does not shorten the page itself, which still has all records
    // but the first two.
    ASSERT_EQ(head.header.at("original_head").size(), originals.size());
    for (const auto& [c, values] : originals.items()) EXPECT_EQ(head.header["original_head"][c], values) << c;
    EXPECT_EQ(head.columns["id"].size(), state.file1.records.size() - 2);
    EXPECT_THROW(api_records(state, "file_num=1&form=xml"), BadRequest);
    EXPECT_THROW(api_records(state, "file_num=1&form=binary&extra=0"), BadRequest);
}

// A mapping that reads the same rows again rewrites some columns in place:
// the changes name them, and reading only those columns brings a held copy
// up to date. A mapping that changes which rows are movements reads the
// window whole.
TEST_F(Changes, MappingOverTheSameRowsNamesTheColumnsItRewrote) {
    using Columns = std::map<std::string, Json>;
    // Reads the five columns that a mapping can rewrite, as one snapshot to compare before and
    // after.
    auto grid_columns = [&](int n, const std::string& only = "") {
        Json j = reply_json(api_records(state, "file_num=" + std::to_string(n)))["columns"];
        Columns out;
        for (const char* name : {"date", "date_display", "concept", "ref", "amount"})
            if (only.empty() || only.find(name) != std::string::npos) out[name] = j[name];
        return out;
    };
    const Json original = state.file2.mapping;
    // A null under a mapping key leaves that field without a source column.
    auto without = [&](const char* key) {
        Json m = original;
        m[key] = nullptr;
        return m;
    };
    struct Case {
        const char* what;
        Json mapping;
        Json columns;  // expected "columns" of window 2; null: read whole
    } cases[] = {
        {"same mapping", original, Json::array()},
        {"no concept column", without("concept_col"), Json::array({"concept"})},
        {"reference read from the concept's column",
         [&] {
             Json m = original;
             m["ref_col"] = original["concept_col"];
             return m;
         }(),
         Json::array({"ref"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case goes back to the original mapping and matches again, so an earlier case's
        // columns are not counted and there are matches to reset.
        ASSERT_EQ(api_set_mapping(state, Json{{"file_num", 2}, {"mapping", original}}).reply.status, 200);
        api_auto_reconcile(state, Json::object());
        const Columns held_before = grid_columns(2);
        const uint64_t v = version();
        ASSERT_EQ(api_set_mapping(state, Json{{"file_num", 2}, {"mapping", c.mapping}}).reply.status, 200);
        Json j = changes(v, "&instance=" + state.changes.instance);
        EXPECT_EQ(j["reload"], Json::array());
        // Matches are undone even when the mapping sent is the one in use and no column differs.
        EXPECT_TRUE(j["matches_reset"].get<bool>());
        // A window with nothing rewritten may be absent from "columns", which counts as an empty
        // list here.
        EXPECT_EQ(j["columns"].value("2", Json::array()), c.columns);
        EXPECT_FALSE(j["columns"].contains("1"));
        // The held copy with the named columns read again equals the state.
        Columns held = held_before;
        std::string names;
        for (const auto& name : c.columns) names += (names.empty() ? "" : ",") + name.get<std::string>();
        if (!names.empty()) {
            // The JSON form brings all columns, but only the named ones are copied into `held`. A
            // column that changed without being named would stay old and fail the comparison at
            // the end of the case.
            Json part = reply_json(api_records(state, "file_num=2"))["columns"];
            for (const auto& name : c.columns) held[name.get<std::string>()] = part[name.get<std::string>()];
            DecodedRecords bin = decode_records_binary(api_records(state, "file_num=2&form=binary&columns=" + names).body);
            // The binary form with "columns" must bring exactly the named ones and nothing more.
            EXPECT_EQ(bin.columns.size(), c.columns.size());
            EXPECT_EQ(bin.header["mapping"], state.file2.mapping);
            for (const auto& name : c.columns) {
                Json expected = part[name.get<std::string>()];
                for (auto& x : expected)
                    if (x.is_null()) x = "";
                EXPECT_EQ(bin.columns[name.get<std::string>()], expected);
            }
        }
        EXPECT_EQ(held, grid_columns(2));
        // Asked from before an earlier full read, the window is read whole.
        EXPECT_EQ(changes(0)["reload"], Json::array({1, 2}));
    }
    // An unknown name, or the empty name after a trailing comma, refuses the whole request even
    // though "concept" is valid.
    EXPECT_THROW(api_records(state, "file_num=2&form=binary&columns=concept,saldo"), BadRequest);
    EXPECT_THROW(api_records(state, "file_num=2&form=binary&columns=concept,"), BadRequest);
}

// Which grid columns differ between two readings of a window; none when the
// rows are not the same ones.
TEST(RewrittenColumns, NamesTheColumnsThatDifferOverTheSameRows) {
    // Three records on rows 2 to 4, with ids that follow their row numbers.
    RecordList base(3);
    for (size_t i = 0; i < base.size(); ++i) {
        base[i].row_index = static_cast<int64_t>(i + 2);
        base[i].id = "A2_" + std::to_string(i + 2);
        base[i].date = "2025-09-0" + std::to_string(i + 1);
        base[i].date_display = "0" + std::to_string(i + 1) + "/09/2025";
        // The amounts are 0, 10 and 20. The zero matters to the case that turns it negative: 0.0
        // == -0.0 is true in C++, so a plain comparison would not report the column.
        base[i].amount = 10.0 * static_cast<double>(i);
    }
    struct Case {
        const char* what;
        std::function<void(RecordList&)> change;
        // An empty list says the rows are the same and nothing differs; no value says the rows
        // themselves differ, so columns cannot be named.
        std::optional<std::vector<std::string>> expected;
    } cases[] = {
        {"nothing", [](RecordList&) {}, std::vector<std::string>{}},
        {"a date gone", [](RecordList& r) { r[1].date.reset(); }, std::vector<std::string>{"date"}},
        {"texts", [](RecordList& r) { r[2].concept_ = "otro"; r[0].ref = "R"; r[0].date_display = "x"; },
         std::vector<std::string>{"date_display", "concept", "ref"}},
        {"zero turned negative", [](RecordList& r) { r[0].amount = -0.0; }, std::vector<std::string>{"amount"}},
        {"one row fewer", [](RecordList& r) { r.pop_back(); }, std::nullopt},
        {"another row", [](RecordList& r) { r[1].row_index = 9; r[1].id = "A2_9"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList after = base;
        c.change(after);
        // The names come in a fixed column order, not in the order of the edits: the "texts" case
        // changes the concept first, yet date_display leads its list.
        EXPECT_EQ(rewritten_columns(base, after), c.expected);
    }
}
