// Amounts written as text in CSV and HTML exports ("1.500,00EUR",
// "$ -12.340,00", "(1,234.56)"): which decimal mark a sheet uses, and the
// plain point-decimal form ("1500.00", "-12340.00") that the reading rules
// then type as numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "workbook/raw_sheet.h"

namespace recon {

// The plain form of an amount text under the given decimal mark ('.' or
// ','), or nullopt when the text is not an amount: optional currency sign or
// code before or after the number, one sign ("-" before or after, or
// parentheses), thousands separators in groups of three.
std::optional<std::string> plain_amount(std::string_view text, char decimal_mark);

// The decimal mark most of a sheet's amount texts use; ',' when they do not
// tell (a lone "1.500" is read as fifteen hundred, as Argentine exports write it).
char sniff_decimal_mark(const RawSheet& sheet);

// Replaces every text cell that is an amount in a form the reading rules
// would not read as a number by its plain form. Texts already in plain form
// ("0012", "12.5") are left alone. Each text cell must own its pool entry.
// When no text told the decimal mark and some read either way ("1.500"),
// a warning saying how they were read goes to the sheet's warnings.
void plain_amount_texts(RawSheet& sheet);

}  // namespace recon
