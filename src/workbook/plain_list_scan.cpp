#include "workbook/plain_list_scan.h"

namespace recon {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A byte that stands for itself in text and attribute values: no markup,
// no reference, no carriage return (the parser turns it into a line feed)
// and no other control character.
bool is_plain_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) return c == '\t' || c == '\n';
    return c != '<' && c != '&';
}

// The part of a name after its namespace prefix.
std::string_view local_part(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Scanner {
    const char* p;
    const char* end;

    bool at_end() const { return p == end; }
    void skip_spaces() {
        while (p != end && is_space(*p)) ++p;
    }
    bool starts_with(std::string_view s) const {
        return static_cast<size_t>(end - p) >= s.size() && std::string_view(p, s.size()) == s;
    }

    // At a '<': whether the element `name` starts here; moves past its name.
    bool opens(std::string_view name) {
        if (static_cast<size_t>(end - p) < name.size() + 2 || p[0] != '<' ||
            std::string_view(p + 1, name.size()) != name)
            return false;
        const char next = p[1 + name.size()];
        if (!is_space(next) && next != '>' && next != '/') return false;
        p += 1 + name.size();
        return true;
    }

    // At a '<': whether the end tag of `name` stands here, written
    // "</name>"; moves past it.
    bool closes(std::string_view name) {
        if (static_cast<size_t>(end - p) < name.size() + 3 || p[0] != '<' || p[1] != '/' ||
            std::string_view(p + 2, name.size()) != name || p[2 + name.size()] != '>')
            return false;
        p += 3 + name.size();
        return true;
    }

    // The attributes and the end of a start tag whose name was just read:
    // each attribute goes to `attribute(name, value)`; `empty` tells a
    // tag closed by "/>".
    template <class F>
    bool tag_rest(bool& empty, F attribute) {
        for (;;) {
            const char* before = p;
            skip_spaces();
            if (at_end()) return false;
            if (*p == '>') {
                ++p;
                empty = false;
                return true;
            }
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>') return false;
                p += 2;
                empty = true;
                return true;
            }
            if (p == before || !is_name_start(*p)) return false;
            const char* name_begin = p;
            while (p != end && is_name_char(*p)) ++p;
            const std::string_view name(name_begin, static_cast<size_t>(p - name_begin));
            if (end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\'')) return false;
            const char quote = p[1];
            p += 2;
            const char* value_begin = p;
            while (p != end && *p != quote) {
                if (!is_plain_byte(*p)) return false;
                ++p;
            }
            if (at_end()) return false;
            attribute(name, std::string_view(value_begin, static_cast<size_t>(p - value_begin)));
            ++p;
        }
    }

    // Text up to the next '<' (which must be there). A text that is not
    // kept may hold references: the parser never refuses one.
    bool text(std::string_view& out, bool kept) {
        const char* begin = p;
        while (p != end && *p != '<') {
            if (!is_plain_byte(*p) && (kept || *p != '&')) return false;
            ++p;
        }
        if (at_end()) return false;
        out = std::string_view(begin, static_cast<size_t>(p - begin));
        return true;
    }

    // The rest of an element after its name, up to its end tag; its text
    // goes to `content` (empty for "<name/>"). Only text may stand inside.
    bool text_element(std::string_view name, std::string_view& content, bool kept) {
        bool empty = false;
        if (!tag_rest(empty, [](std::string_view, std::string_view) {})) return false;
        if (empty) {
            content = std::string_view(p, 0);
            return true;
        }
        return text(content, kept) && closes(name);
    }

    bool cell(ScannedCell& c) {
        bool empty = false;
        const bool tag = tag_rest(empty, [&](std::string_view name, std::string_view value) {
            const std::string_view local = local_part(name);
            if (local.size() != 1) return;
            std::string_view* slot = local[0] == 'r' ? &c.r : local[0] == 't' ? &c.t : local[0] == 's' ? &c.s : nullptr;
            if (slot && !slot->data()) *slot = value;
        });
        if (!tag) return false;
        if (empty) return true;
        for (;;) {
            skip_spaces();
            if (at_end() || *p != '<') return false;
            if (closes("c")) return true;
            std::string_view content;
            if (opens("v")) {
                if (!text_element("v", content, true)) return false;
                if (!c.v.data()) c.v = content;
            } else if (opens("f")) {
                if (!text_element("f", content, false)) return false;
            } else {
                return false;
            }
        }
    }

    bool row(PlainRowsScan& out) {
        ScannedRow& r = out.rows.emplace_back();
        r.first_cell = static_cast<uint32_t>(out.cells.size());
        bool empty = false;
        const bool tag = tag_rest(empty, [&](std::string_view name, std::string_view value) {
            if (!r.r.data() && local_part(name) == "r") r.r = value;
        });
        if (!tag) return false;
        if (!empty) {
            for (;;) {
                skip_spaces();
                if (at_end() || *p != '<') return false;
                if (closes("row")) break;
                if (!opens("c") || !cell(out.cells.emplace_back())) return false;
            }
        }
        r.cell_count = static_cast<uint32_t>(out.cells.size() - r.first_cell);
        return true;
    }
};

}  // namespace

bool scan_plain_string_items(std::string_view run, std::vector<std::string_view>& texts) {
    texts.clear();
    Scanner s{run.data(), run.data() + run.size()};
    for (;;) {
        s.skip_spaces();
        if (s.at_end()) return true;
        if (!s.opens("si")) return false;
        bool empty = false;
        if (!s.tag_rest(empty, [](std::string_view, std::string_view) {})) return false;
        std::string_view text(s.p, 0);
        if (!empty) {
            bool seen = false;
            for (;;) {
                s.skip_spaces();
                if (s.at_end() || *s.p != '<') return false;
                if (s.closes("si")) break;
                if (seen || !s.opens("t") || !s.text_element("t", text, true)) return false;
                seen = true;
            }
        }
        texts.push_back(text);
    }
}

bool scan_plain_rows(std::string_view run, PlainRowsScan& out) {
    out.rows.clear();
    out.cells.clear();
    if (run.size() >= UINT32_MAX) return false;
    Scanner s{run.data(), run.data() + run.size()};
    for (;;) {
        s.skip_spaces();
        if (s.at_end()) return true;
        if (!s.opens("row") || !s.row(out)) return false;
    }
}

}  // namespace recon
