// Reading the tables of an HTML page (the "Excel" export of many home
// banking sites, often saved with an .xls name) into raw sheets.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// Every <table> with any text becomes a sheet named "Tabla N" (N counts the
// page's tables in order); the table with the most filled cells comes
// first, the others follow in page order. Cells are the text of <td> and
// <th> with white space collapsed; colspan and rowspan leave the covered
// cells empty. The charset is a byte-order mark, the page's meta charset, or
// sniffed (UTF-8 or Windows-1252). Amount texts are given in plain form
// (amount_text.h). Throws std::runtime_error with a Spanish description when
// the page holds no table with data.
std::vector<RawSheet> read_html_sheets(std::string_view bytes);

// The charset a page declares in a <meta> tag, or "" when it declares none.
std::string declared_html_charset(std::string_view bytes);

}  // namespace recon
