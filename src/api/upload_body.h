// Reading an upload request without copying its file: the Base64 text of
// "content_b64" is left where it lies in the request body, and only the
// small rest of the body goes through the JSON parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace recon {

struct UploadBody {
    // The body with the content's text replaced by an empty string.
    nlohmann::ordered_json fields;
    // The content's text as it stands in the body.
    std::string_view content_b64;
};

// Succeeds when the body is a JSON object whose one top-level
// "content_b64" member is a non-empty string of printable ASCII without
// escapes (what a Base64 text is), and the rest is valid JSON; the parsed
// fields then equal those of the whole body, the content apart. Anything
// else gives nullopt, and the caller parses the whole body. The rest of the
// body goes through `parse` (the caller's parser, with its limits), which
// gives a discarded value for text that is not JSON.
using FieldsParser = nlohmann::ordered_json (*)(std::string_view text);
nlohmann::ordered_json parse_fields(std::string_view text);
std::optional<UploadBody> split_upload_body(std::string_view body, FieldsParser parse = parse_fields);

}  // namespace recon
