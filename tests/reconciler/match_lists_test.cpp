// Identifier lists and shared texts of matches: whatever form a list is
// kept in, it gives back the values it was given, in order, and compares,
// hashes into JSON and prints as that list.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "intake/id_list.h"
#include "intake/shared_text.h"

namespace recon {
namespace {

TEST(IdList, KeepsWhatItWasGivenInEveryForm) {
    const std::vector<std::vector<Json>> cases = {
        {},
        {Json("A1_3")},
        {Json("A2_123456789012345678")},  // longer than a short string
        {Json("")},
        {Json(7)},
        {Json(nullptr)},
        {Json("A1_1"), Json("A1_2")},
        {Json("A1_1"), Json(7), Json("a\"b\u00e1")},
    };
    for (const auto& items : cases) {
        SCOPED_TRACE(Json(items).dump());
        const IdList list(items);
        EXPECT_EQ(list.items(), items);
        EXPECT_EQ(list.size(), items.size());
        EXPECT_EQ(list.empty(), items.empty());
        EXPECT_EQ(Json(list), Json(items));
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(list.at(i), items[i]);
        EXPECT_THROW(list.at(items.size()), std::out_of_range);

        // Texts go to the first function, the rest to the second, in order.
        std::vector<Json> seen;
        list.visit([&](std::string_view text) { seen.emplace_back(std::string(text)); },
                   [&](const Json& other) {
                       EXPECT_FALSE(other.is_string());
                       seen.push_back(other);
                   });
        EXPECT_EQ(seen, items);

        // Built one item at a time, it is the same list.
        IdList grown;
        for (const auto& item : items) grown.push_back(item);
        EXPECT_EQ(grown, list);
        EXPECT_EQ(grown.items(), items);

        IdList copy = list;
        copy.clear();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(list.items(), items);  // copies share nothing a change can reach
    }
}

TEST(IdList, OneTextEqualsItsListForm) {
    EXPECT_EQ(IdList::of_text("A2_9"), IdList({Json("A2_9")}));
    EXPECT_EQ(IdList::of_text("A2_9"), std::vector<Json>{Json("A2_9")});
    EXPECT_FALSE(IdList::of_text("A2_9") == IdList({Json("A2_9"), Json("A2_9")}));
    EXPECT_FALSE(IdList::of_text("9") == IdList({Json(9)}));
    EXPECT_FALSE(IdList::of_text("A2_9") == IdList());
}

TEST(SharedText, ViewsOfOneBlockOutliveTheirMaker) {
    SharedText first, second;
    {
        auto block = std::make_shared<const std::string>("Coincidencia A|Coincidencia B");
        first = SharedText(block, 0, 14);
        second = SharedText(block, 15, 14);
    }
    EXPECT_EQ(first, "Coincidencia A");
    EXPECT_EQ(second.view(), "Coincidencia B");
    SharedText copy = second;
    second.clear();
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(second, "");
    EXPECT_EQ(copy.str(), "Coincidencia B");

    const SharedText own(std::string("notas propias"));
    EXPECT_EQ(own.size(), 13u);
    EXPECT_EQ(own, SharedText("notas propias"));
    EXPECT_TRUE(SharedText("").empty());
    EXPECT_TRUE(SharedText().view().empty());
}

}  // namespace
}  // namespace recon
