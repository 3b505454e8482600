// The identifiers a record is matched with, or the members of a group, as
// the caller sent them: JSON values, where only texts name a record.
//
// A list of one text (every automatic match) is kept as that text, within
// the list itself when it is short, and not as a JSON value on the heap;
// longer lists are one shared, unchangeable vector, so that the records of
// a large manual group hold the other side's list without a copy each.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace recon {

using Json = nlohmann::ordered_json;

class IdList {
public:
    IdList() = default;
    IdList(std::vector<Json> items);
    IdList(std::initializer_list<Json> items) : IdList(std::vector<Json>(items)) {}
    // The list of the one text identifier `id`.
    static IdList of_text(std::string_view id);

    bool empty() const { return std::holds_alternative<std::monostate>(v_); }
    size_t size() const;
    void clear() { v_ = std::monostate{}; }
    void push_back(Json item);
    template <typename... Args>
    void emplace_back(Args&&... args) { push_back(Json(std::forward<Args>(args)...)); }
    Json at(size_t i) const;
    std::vector<Json> items() const;

    // Calls text(std::string_view) for each text identifier and other(const
    // Json&) for each value of another kind, in order.
    template <typename Text, typename Other>
    void visit(Text&& text, Other&& other) const {
        if (const auto* s = std::get_if<std::string>(&v_)) {
            text(std::string_view(*s));
        } else if (const auto* many = std::get_if<Many>(&v_)) {
            for (const Json& item : **many) {
                if (item.is_string()) text(std::string_view(item.get_ref<const std::string&>()));
                else other(item);
            }
        }
    }

    friend bool operator==(const IdList& a, const IdList& b);
    friend bool operator==(const IdList& a, const std::vector<Json>& b) { return a.items() == b; }

private:
    using Many = std::shared_ptr<const std::vector<Json>>;  // two or more, or one that is not a text
    std::variant<std::monostate, std::string, Many> v_;
};

// As a JSON array, for nlohmann::json conversions.
void to_json(Json& j, const IdList& list);
std::ostream& operator<<(std::ostream& os, const IdList& list);

}  // namespace recon
