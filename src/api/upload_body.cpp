#include "api/upload_body.h"

namespace recon {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Scanner {
    std::string_view text;
    size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return text[pos]; }
    void skip_blanks() {
        while (!at_end() && is_blank(peek())) ++pos;
    }
    // A string starting at pos (on its opening quote); pos moves past the
    // closing quote. Sets `plain` when the string has no escape.
    bool skip_string(bool& plain) {
        plain = true;
        ++pos;
        while (!at_end()) {
            const char c = text[pos++];
            if (c == '"') return true;
            if (c == '\\') {
                plain = false;
                if (at_end()) return false;
                ++pos;
            }
        }
        return false;
    }
    // Any value; only its extent matters (the JSON parser checks it later).
    bool skip_value() {
        if (at_end()) return false;
        if (peek() == '"') {
            bool plain;
            return skip_string(plain);
        }
        size_t depth = 0;
        while (!at_end()) {
            const char c = peek();
            if (c == '"') {
                bool plain;
                if (!skip_string(plain)) return false;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) return true;
                --depth;
            } else if (c == ',' && depth == 0) {
                return true;
            }
            ++pos;
        }
        return depth == 0;
    }
};

// Whether every byte is printable ASCII other than a backslash (the caller
// has cut the text at its first quote).
bool all_base64_text_bytes(std::string_view text) {
    unsigned char bad = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        bad |= static_cast<unsigned char>((c < 0x20) | (c >= 0x7F) | (c == '\\'));
    }
    return bad == 0;
}

}  // namespace

nlohmann::ordered_json parse_fields(std::string_view text) {
    return nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::optional<UploadBody> split_upload_body(std::string_view body, FieldsParser parse) {
    Scanner s{body};
    s.skip_blanks();
    if (s.at_end() || s.peek() != '{') return std::nullopt;
    ++s.pos;
    size_t content_begin = 0, content_end = 0;
    bool found = false;
    s.skip_blanks();
    if (!s.at_end() && s.peek() == '}') return std::nullopt;
    while (true) {
        s.skip_blanks();
        if (s.at_end() || s.peek() != '"') return std::nullopt;
        const size_t key_begin = s.pos + 1;
        bool plain_key;
        if (!s.skip_string(plain_key) || !plain_key) return std::nullopt;
        const std::string_view key = body.substr(key_begin, s.pos - 1 - key_begin);
        s.skip_blanks();
        if (s.at_end() || s.peek() != ':') return std::nullopt;
        ++s.pos;
        s.skip_blanks();
        if (key == "content_b64") {
            if (found || s.at_end() || s.peek() != '"') return std::nullopt;
            const size_t begin = s.pos + 1;
            // The text ends at the next quote; every byte before it must be
            // a Base64 text byte (checked whole, without stopping early).
            const size_t end = body.find('"', begin);
            if (end == std::string_view::npos || end == begin ||
                !all_base64_text_bytes(body.substr(begin, end - begin)))
                return std::nullopt;
            content_begin = begin;
            content_end = end;
            found = true;
            s.pos = end + 1;
        } else if (!s.skip_value()) {
            return std::nullopt;
        }
        s.skip_blanks();
        if (s.at_end()) return std::nullopt;
        if (s.peek() == ',') {
            ++s.pos;
            continue;
        }
        if (s.peek() == '}') break;
        return std::nullopt;
    }
    if (!found) return std::nullopt;

    std::string rest;
    rest.reserve(body.size() - (content_end - content_begin));
    rest.append(body.substr(0, content_begin));
    rest.append(body.substr(content_end));
    UploadBody out;
    out.fields = parse(rest);
    if (out.fields.is_discarded() || !out.fields.is_object()) return std::nullopt;
    out.content_b64 = body.substr(content_begin, content_end - content_begin);
    return out;
}

}  // namespace recon
