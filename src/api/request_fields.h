// Reading fields of a request body: integer conversion, JSON truthiness and
// the lenient Base64 decoder of uploads.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "workbook/failure.h"

namespace recon {

using Json = nlohmann::ordered_json;

// A client input that cannot be used; answered with 400 and a Spanish message.
struct BadRequest : Failure {
    explicit BadRequest(const std::string& message) : Failure(FailureKind::client_error, message) {}
};

// JSON numbers truncated toward zero, decimal texts (sign and blanks around
// allowed), booleans as 1/0. Anything else gives nullopt.
std::optional<int64_t> json_to_int(const Json& v);

// Reads a decimal integer text: optional blanks, optional sign, digits,
// optional blanks. Leading zeros allowed.
std::optional<int64_t> parse_decimal_int(std::string_view text);

// false, null, 0, 0.0, "", [] and {} are false; everything else is true.
bool json_truthy(const Json& v);

// Standard-alphabet Base64, leniently: ASCII characters outside the alphabet
// are skipped, a "=" that cannot complete a group is skipped, decoding stops
// at the padding that completes a group. Throws std::runtime_error for
// non-ASCII input or leftover data characters that make no whole group.
std::string decode_base64(std::string_view text);
// Standard-alphabet Base64 with padding.
std::string encode_base64(std::string_view bytes);

}  // namespace recon
