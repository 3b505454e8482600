/*
 * Counts a text's open brackets in one flat scan and refuses a text over the limits, so that the
 * JSON parser runs on what is within both bounds.
 */
#include "session/bounded_json.h"

namespace recon {

int json_text_depth(std::string_view text, int stop_at) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and let a bracket inside it count.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    // Returning here gives stop_at + 1, enough for the caller to see the limit
                    // passed: "[[[" with stop_at 1 gives 2.
                    if (deepest > stop_at) return deepest;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

nlohmann::ordered_json parse_bounded_json(std::string_view text, const JsonBounds& bounds) {
    if (text.size() > bounds.max_bytes || json_text_depth(text, bounds.max_depth) > bounds.max_depth)
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace recon
