// Which reader a workbook calls for, told by its file name or by its content.
#pragma once

#include <string_view>

namespace recon {

enum class WorkbookFormat { none, xlsx, xls, xlsb, ods, spreadsheet_xml, html, csv };

// By the lower-cased name's ending: ".xlsb", then ".xls", then ".xlsx" or
// ".xlsm"; ".ods"; ".xml"; ".htm" or ".html"; ".csv", ".tsv" or ".txt"; any
// other name gives none.
WorkbookFormat workbook_format_by_name(std::string_view name);

// By the bytes: a compound document or a bare BIFF stream is .xls; a ZIP
// package with xl/workbook.xml is .xlsx, with xl/workbook.bin .xlsb, with an
// OpenDocument spreadsheet mimetype or content.xml .ods. Text is an Excel
// 2003 XML workbook when it names the spreadsheet namespace, HTML when it
// holds an <html> or <table> tag, and otherwise a delimited text.
WorkbookFormat workbook_format_by_content(std::string_view bytes);

// A PDF document: the bytes begin with "%PDF-".
bool is_pdf_content(std::string_view bytes);

// What a format is, for messages: "una página HTML", "un archivo de texto
// (CSV)" and so on.
std::string_view describe_workbook_format(WorkbookFormat format);

}  // namespace recon
