// Records found by identifier: by the row number in the identifier when the
// list is in row order, by a search of the whole list otherwise, always the
// first record with that identifier.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "intake/record_position.h"

using namespace recon;

namespace {

MovementRecord record(const std::string& id, int64_t row) {
    MovementRecord r;
    r.id = id;
    r.row_index = row;
    return r;
}

TEST(RecordPosition, FindsTheFirstRecordWithTheIdentifier) {
    // In row order with gaps, as a sheet with title and blank rows gives.
    const RecordList ordered = {record("A1_2", 2), record("A1_3", 3), record("A1_7", 7), record("A1_10", 10),
                                record("A1_11", 11)};
    // Out of row order, an identifier that does not carry its row, and two
    // records with one identifier.
    const RecordList unordered = {record("A1_9", 9), record("A1_3", 3), record("ref-4", 4), record("A1_3", 5),
                                  record("A1_5", 3)};
    const struct {
        const char* name;
        const RecordList* list;
        std::string id;
        std::optional<size_t> expected;
    } cases[] = {
        {"first", &ordered, "A1_2", 0},
        {"middle", &ordered, "A1_7", 2},
        {"last", &ordered, "A1_11", 4},
        {"a row that is no movement", &ordered, "A1_5", std::nullopt},
        {"row zero", &ordered, "A1_0", std::nullopt},
        {"past the last row", &ordered, "A1_12", std::nullopt},
        {"the row with leading zeros", &ordered, "A1_07", std::nullopt},
        {"another window's prefix", &ordered, "A2_7", std::nullopt},
        {"no row number", &ordered, "A1_", std::nullopt},
        {"empty", &ordered, "", std::nullopt},
        {"a number too large", &ordered, "A1_99999999999999999999", std::nullopt},
        {"out of order", &unordered, "A1_9", 0},
        {"the first of two", &unordered, "A1_3", 1},
        {"a row number that is not its row", &unordered, "A1_5", 4},
        {"no row number in the identifier", &unordered, "ref-4", 2},
        {"none", &unordered, "A1_4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(record_position(*c.list, c.id), c.expected);
    }
    EXPECT_EQ(record_position(RecordList{}, "A1_1"), std::nullopt);
}

}  // namespace
