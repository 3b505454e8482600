// Normalisation of cell values: texts, amounts, dates and references.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "workbook/cell_value.h"

namespace recon {

std::string clean_str(const CellValue& value);
double parse_amount(const CellValue& value);
// (iso "YYYY-MM-DD" or nullopt, display text)
std::pair<std::optional<std::string>, std::string> parse_date(const CellValue& value);
std::string normalize_ref(const CellValue& value);

// The same functions for a bare text, which counts as a text cell.
std::string clean_str(std::string_view text);
double parse_amount(std::string_view text);
std::pair<std::optional<std::string>, std::string> parse_date(std::string_view text);
std::string normalize_ref(std::string_view text);

// A std::string or a literal converts both to CellValue and to
// std::string_view; these overloads settle the choice.
inline std::string clean_str(const std::string& text) { return clean_str(std::string_view(text)); }
inline std::string clean_str(const char* text) { return clean_str(std::string_view(text)); }
inline double parse_amount(const std::string& text) { return parse_amount(std::string_view(text)); }
inline double parse_amount(const char* text) { return parse_amount(std::string_view(text)); }
inline std::pair<std::optional<std::string>, std::string> parse_date(const std::string& text) {
    return parse_date(std::string_view(text));
}
inline std::pair<std::optional<std::string>, std::string> parse_date(const char* text) {
    return parse_date(std::string_view(text));
}
inline std::string normalize_ref(const std::string& text) { return normalize_ref(std::string_view(text)); }
inline std::string normalize_ref(const char* text) { return normalize_ref(std::string_view(text)); }

}  // namespace recon
