// Names derived from a window's file name for the exports: the label inside
// the reconciliation report and the download name of a single-window export.
#pragma once

#include <string>
#include <string_view>

namespace recon {

// The file name with every ".xlsx" and then every ".xls" removed (exact
// case); "Archivo n" when nothing is left.
std::string export_label(const std::string& filename, int window);

// "<name without extension, cleaned>_Exportado.xlsx"; characters other than
// Unicode letters and numbers, "_", "-" and "." become "_".
std::string single_export_download_name(const std::string& filename, int window);

// UTF-8 to ISO-8859-1 for a header value; characters outside it become "_".
std::string latin1_header_text(std::string_view utf8);

// The first non-empty value of a parameter in an
// application/x-www-form-urlencoded query, or "" when it has none.
std::string query_parameter(std::string_view query, std::string_view name);

}  // namespace recon
