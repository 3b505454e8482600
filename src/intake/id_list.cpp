/*
 * Keeps a list in one of three states: nothing, one text, or a shared vector. The constructor
 * picks the state, and push_back rebuilds the list through it, so a lone text is not left in a
 * vector and equality can rely on that.
 */
#include "intake/id_list.h"

#include <stdexcept>

namespace recon {

IdList::IdList(std::vector<Json> items) {
    if (items.empty()) return;
    if (items.size() == 1 && items[0].is_string()) {
        v_ = std::move(items[0].get_ref<std::string&>());
        return;
    }
    v_ = std::make_shared<const std::vector<Json>>(std::move(items));
}

IdList IdList::of_text(std::string_view id) {
    IdList list;
    list.v_ = std::string(id);
    return list;
}

size_t IdList::size() const {
    if (std::holds_alternative<std::string>(v_)) return 1;
    if (const auto* many = std::get_if<Many>(&v_)) return (*many)->size();
    return 0;
}

void IdList::push_back(Json item) {
    // Works on a copy, since other lists may share the old vector; each call therefore costs the
    // whole length of the list.
    std::vector<Json> all = items();
    all.push_back(std::move(item));
    *this = IdList(std::move(all));
}

Json IdList::at(size_t i) const {
    if (const auto* s = std::get_if<std::string>(&v_)) {
        if (i == 0) return Json(*s);
    } else if (const auto* many = std::get_if<Many>(&v_)) {
        return (*many)->at(i);
    }
    throw std::out_of_range("IdList::at");
}

std::vector<Json> IdList::items() const {
    if (const auto* s = std::get_if<std::string>(&v_)) return {Json(*s)};
    if (const auto* many = std::get_if<Many>(&v_)) return **many;
    return {};
}

bool operator==(const IdList& a, const IdList& b) {
    const auto* sa = std::get_if<std::string>(&a.v_);
    const auto* sb = std::get_if<std::string>(&b.v_);
    // A single text is equal to nothing but the same single text.
    if (sa || sb) return sa && sb && *sa == *sb;
    return a.items() == b.items();
}

void to_json(Json& j, const IdList& list) { j = Json(list.items()); }

std::ostream& operator<<(std::ostream& os, const IdList& list) { return os << Json(list.items()).dump(); }

}  // namespace recon
