// Element and attribute look-up by local name, with or without a namespace
// prefix ("ss:Name", "table:name"), for the XML spreadsheet readers.
#pragma once

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace recon::xml_names {

inline bool name_is(const char* name, std::string_view local) {
    if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0') return true;
    const char* colon = std::strrchr(name, ':');
    return colon && std::strncmp(colon + 1, local.data(), local.size()) == 0 && colon[1 + local.size()] == '\0';
}

inline bool is(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && name_is(n.name(), local);
}

inline pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is(c, local)) return c;
    return {};
}

inline pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (name_is(a.name(), local)) return a;
    return {};
}

// A whole non-negative number attribute; `fallback` when absent or unreadable.
inline uint64_t uint_attr(const pugi::xml_node& n, std::string_view local, uint64_t fallback) {
    const char* v = attr(n, local).value();
    if (!*v) return fallback;
    uint64_t out = 0;
    for (; *v; ++v) {
        if (*v < '0' || *v > '9') return fallback;
        if (out > (UINT64_MAX - 9) / 10) return fallback;
        out = out * 10 + static_cast<uint64_t>(*v - '0');
    }
    return out;
}

// All character data under a node, in document order, without recursion.
inline std::string text_under(const pugi::xml_node& node) {
    std::string out;
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            out += n.value();
            continue;
        }
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    }
    return out;
}

}  // namespace recon::xml_names
