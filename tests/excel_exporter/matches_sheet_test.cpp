// The groups of the matches sheet against a plain model of them: a sorted
// map from match id to its records, filled by walking both windows.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "excel_exporter/matches_sheet.h"

using namespace recon;

namespace {

struct ModelGroup {
    std::string notes;
    std::vector<const MovementRecord*> side1, side2;
};

// The sheet's order: ids "M-<digits>" by their number (then as texts), all
// others after them as texts.
struct GroupOrder {
    static std::optional<unsigned long long> number(const std::string& id) {
        if (id.size() < 3 || id.size() > 20 || id.compare(0, 2, "M-") != 0) return std::nullopt;
        for (size_t i = 2; i < id.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(id[i]))) return std::nullopt;
        return std::stoull(id.substr(2));
    }
    bool operator()(const std::string& a, const std::string& b) const {
        const auto na = number(a), nb = number(b);
        if (na.has_value() != nb.has_value()) return na.has_value();
        if (na && *na != *nb) return *na < *nb;
        return a < b;
    }
};

std::map<std::string, ModelGroup, GroupOrder> model_groups(const RecordList& records1, const RecordList& records2) {
    std::map<std::string, ModelGroup, GroupOrder> groups;
    for (const RecordList* records : {&records1, &records2})
        for (const MovementRecord& r : *records) {
            if (!r.match_id || r.match_id->empty()) continue;
            auto [it, inserted] = groups.try_emplace(*r.match_id);
            if (inserted) it->second.notes = r.match_notes.str();
            (records == &records1 ? it->second.side1 : it->second.side2).push_back(&r);
        }
    return groups;
}

double model_side_sum(const std::vector<const MovementRecord*>& side) {
    NeumaierSum sum;
    for (const MovementRecord* r : side) sum.add(r->abs_amount);
    return sum.value();
}

// Ids that share their first eight bytes, that are prefixes of one another,
// that hold bytes above 0x7F or a zero byte, of one byte and of many.
const std::vector<std::string> IDS = {
    "M-0001", "M-0002", "M-0010", "M-10000", "M-100000", "M-1000000", "M-10000000", "M-100000000",
    "M-100000001", "M-10000000a", "M-1000000", "Grupo-12345678", "Grupo-12345679", "Grupo-1234567",
    "Grupo-1", "\xC3\xB1", "\xC3\xB1" "a", "z", "Z", "a", std::string("a\0b", 3), std::string("a\0", 2),
    "MANUAL-0001-con-nota-larga", "MANUAL-0001-con-nota-larga-2", "", "M-9", "M-9999", "M-10", "M-099",
    "M-123456789012345678", "M-1234567890123456789", "M-", "M-1a",
};

TEST(CollectReportGroups, AgreesWithASortedMapOfTheIds) {
    std::mt19937 rng(61);
    for (int round = 0; round < 200; ++round) {
        RecordList w1(rng() % 60), w2(rng() % 60);
        int k = 0;
        for (RecordList* w : {&w1, &w2})
            for (MovementRecord& r : *w) {
                r.id = "R" + std::to_string(++k);
                r.abs_amount = static_cast<double>(rng() % 100000) / 100.0 + (rng() % 7 == 0 ? 0.1 : 0.0);
                if (rng() % 4 == 0) continue;  // no group
                r.match_id = IDS[rng() % IDS.size()];
                r.match_notes = "nota " + std::to_string(rng() % 5);
            }
        const ReportGroups got = collect_report_groups(w1, w2);
        const auto expected = model_groups(w1, w2);
        ASSERT_EQ(got.groups.size(), expected.size()) << "round " << round;
        auto it = expected.begin();
        for (const ReportGroup& g : got.groups) {
            SCOPED_TRACE("round " + std::to_string(round) + ", group " + it->first);
            EXPECT_EQ(g.match_id, it->first);
            EXPECT_EQ(g.notes, it->second.notes);
            EXPECT_EQ(std::vector<const MovementRecord*>(g.side1.begin(), g.side1.end()), it->second.side1);
            EXPECT_EQ(std::vector<const MovementRecord*>(g.side2.begin(), g.side2.end()), it->second.side2);
            EXPECT_EQ(g.difference, round_to(model_side_sum(it->second.side1) - model_side_sum(it->second.side2), 2));
            ++it;
        }
    }
}

}  // namespace
