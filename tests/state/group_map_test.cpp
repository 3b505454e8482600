// The group map against an ordered map and a list of ids in order of
// creation, over random additions, replacements, removals and clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "state/state.h"

namespace recon {
namespace {

// The reason is derived from the id and the total is the caller's, so a lookup can tell both a
// wrong entry and a stale one.
MatchGroup group(const std::string& id, double total) {
    MatchGroup g;
    g.match_id = id;
    g.reason = "motivo " + id;
    g.items_1 = IdList::of_text("A1_" + id);
    g.total_1 = total;
    return g;
}

TEST(GroupMap, AgreesWithAPlainMapOverRandomChanges) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        GroupMap map;
        std::map<std::string, double> want;
        std::vector<std::string> order;  // ids in order of first addition since the last clear
        // Odd seeds draw from 40 ids, so replacements and removals keep hitting entries that
        // exist; even seeds draw from 3000, so the map holds many more entries.
        const int ids = seed % 2 ? 40 : 3000;
        for (int step = 0; step < 4000; ++step) {
            const std::string id = format_match_id(static_cast<int64_t>(rng() % ids) + 1);
            const int what = static_cast<int>(rng() % 100);
            if (what < 55) {
                // The step number differs on every addition, so a replacement that kept the old
                // total would show.
                const double total = step;
                map.add(group(id, total));
                // The count must be read before the assignment below inserts the id. A replaced id
                // keeps its place in the order; one removed and added again goes to the end.
                if (!want.count(id)) order.push_back(id);
                want[id] = total;
            } else if (what < 98) {
                EXPECT_EQ(map.remove(id), want.erase(id) == 1);
                order.erase(std::remove(order.begin(), order.end(), id), order.end());
                if (want.empty()) order.clear();
            } else if (what < 99) {
                // Neither model changes here: making room, even for 0 or for fewer than the map
                // holds, must leave size, contents and order alone.
                map.make_room(rng() % 500);
            } else {
                map.clear();
                want.clear();
                order.clear();
            }
            ASSERT_EQ(map.size(), want.size());
            const MatchGroup* found = map.find(id);
            ASSERT_EQ(found != nullptr, want.count(id) == 1);
            if (found) {
                EXPECT_EQ(found->match_id, id);
                EXPECT_EQ(found->total_1, want[id]);
                EXPECT_EQ(found->reason, "motivo " + id);
            }
        }
        std::vector<std::string> seen;
        map.for_each([&](const MatchGroup& g) {
            seen.push_back(g.match_id);
            EXPECT_EQ(g.total_1, want.at(g.match_id));
        });
        EXPECT_EQ(seen, order);
        for (const auto& [id, total] : want) ASSERT_NE(map.find(id), nullptr) << id;
        // The ids drawn start at 1, so this one was never added.
        EXPECT_EQ(map.find("M-0000"), nullptr);
    }
}

}  // namespace
}  // namespace recon
