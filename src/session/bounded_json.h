// JSON texts read back from a stored session (group lists, mappings, log
// entries) are outside input: a file may hold any text there. They are
// parsed only within bounds on size and nesting, so that nothing built from
// them (or written from them, which recurses) can exhaust the stack or memory.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace recon {

// Deeper than any request body may nest (the server refuses more), so that
// whatever the program itself stored reads back.
inline constexpr int MAX_STORED_JSON_DEPTH = 64;

struct JsonBounds {
    size_t max_bytes;
    int max_depth = MAX_STORED_JSON_DEPTH;
};

// The text as JSON, or a discarded value when it is not JSON, is longer than
// max_bytes or nests arrays and objects deeper than max_depth. The nesting is
// measured by a scan without recursion before anything is built.
nlohmann::ordered_json parse_bounded_json(std::string_view text, const JsonBounds& bounds);

// Nesting depth of the arrays and objects of a JSON text (0 for a scalar),
// counted without recursion; brackets inside strings do not count. Stops
// counting once past `stop_at` and returns that value.
int json_text_depth(std::string_view text, int stop_at);

}  // namespace recon
