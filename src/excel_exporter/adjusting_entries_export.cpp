/*
 * Lays out adjusting entries either as a styled workbook sheet or as semicolon-separated text.
 * Both walk entries and then their lines, repeating the entry's number, date and concept on every
 * line so that each row can be read alone. The sheet writer adds totals and print settings and can
 * be called on a workbook that has other sheets; the Excel generator wraps it around a new one.
 * The CSV has no totals row.
 */
#include "excel_exporter/adjusting_entries_export.h"

#include <cmath>
#include <cstdio>

#include "excel_exporter/page_setup.h"
#include "workbook/rounding.h"

namespace recon {

namespace {

// Only the length is checked: "2025-01-31" becomes "31/01/2025", while an empty date or one of
// another length passes through unchanged.
std::string display_date(const std::string& iso) {
    if (iso.size() != 10) return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Only an exact zero gives an empty field. 1234.5 is printed as "1234.50" and then becomes
// "1234,50"; 0.004 still gives "0,00".
std::string csv_amount(double x) {
    if (x == 0.0) return "";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", round_to(x, 2));
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Quotes inside a quoted field are doubled, so a;"b" becomes "a;""b""". Text without special
// characters is returned as it is.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void write_adjusting_entries_sheet(ReportWorkbook& book, const std::vector<AdjustingEntry>& entries,
                                   const std::string& subtitle) {
    ReportSheet& sheet = add_sheet(book, ENTRIES_SHEET_TITLE);
    CellStyle title{Fill::none, Font::title_font};
    CellStyle sub{Fill::none, Font::subtitle_font};
    CellStyle header{Fill::navy_header, Font::white_bold};
    header.align = HAlign::center;
    header.vertical_center = true;
    header.wrap = true;
    const CellStyle text{Fill::none, Font::regular_font, Border::thin_border};
    // Each style starts as a copy of an earlier one, so the order matters: `date` inherits the
    // centring set on `number`.
    CellStyle number = text;
    number.align = HAlign::center;
    CellStyle date = number;
    date.number_format = NumberFormat::date_format;
    CellStyle amount = text;
    amount.number_format = NumberFormat::curr_format;
    amount.align = HAlign::right;
    CellStyle total_label{Fill::total_fill, Font::black_bold, Border::total_border};
    CellStyle total = total_label;
    total.number_format = NumberFormat::curr_format;
    total.align = HAlign::right;

    uint32_t row = 0;
    merge_text(sheet, row++, 0, 5, ENTRIES_SHEET_TITLE, title);
    merge_text(sheet, row++, 0, 5, subtitle, sub);
    // Leaves zero-based row 2 blank, which puts the headers on row 3 and the first line on row 4.
    ++row;
    const uint32_t header_row = row;
    const char* headers[] = {"Asiento", "Fecha", "Cuenta", "Debe", "Haber", "Concepto"};
    for (uint16_t c = 0; c < 6; ++c) write_text(sheet, row, c, headers[c], header);
    ++row;
    // The sums run over the unrounded amounts and are rounded once, when the totals are written.
    double debe = 0.0, haber = 0.0;
    for (const AdjustingEntry& e : entries) {
        for (const EntryLine& line : e.lines) {
            write_integer(sheet, row, 0, e.number, number);
            // A date that yields no serial number is kept as text, so the row still shows what was
            // given.
            if (auto serial = date_serial(e.date))
                write_real(sheet, row, 1, *serial, date);
            else
                write_text(sheet, row, 1, text_or_hyphen(e.date), number);
            write_text(sheet, row, 2, line.account.text(), text);
            write_real(sheet, row, 3, line.debe, amount);
            write_real(sheet, row, 4, line.haber, amount);
            write_text(sheet, row, 5, e.concept_, text);
            debe += line.debe;
            haber += line.haber;
            ++row;
        }
    }
    // The notice takes a row of its own, so with no entries the totals row still follows, showing
    // zeros.
    if (entries.empty()) merge_text(sheet, row++, 0, 5, "No hay asientos de ajuste que proponer.", text);
    merge_text(sheet, row, 0, 2, "Totales", total_label);
    write_real(sheet, row, 3, round_to(debe, 2), total);
    write_real(sheet, row, 4, round_to(haber, 2), total);
    write_blank(sheet, row, 5, total_label);

    const int widths[] = {9, 12, 44, 17, 17, 60};
    for (uint16_t c = 0; c < 6; ++c) set_column_width(sheet, c, widths[c]);
    freeze_panes(sheet, header_row + 1, 0);
    PrintLayout layout;
    layout.repeat_first = header_row;
    layout.repeat_last = header_row;
    layout.header = ENTRIES_SHEET_TITLE;
    set_print_layout(sheet, layout);
}

std::string generate_adjusting_entries_excel(const std::vector<AdjustingEntry>& entries,
                                             const std::string& subtitle) {
    ReportWorkbook book;
    write_adjusting_entries_sheet(book, entries, subtitle);
    return serialise_workbook(book);
}

std::string adjusting_entries_csv(const std::vector<AdjustingEntry>& entries) {
    // The literal is split after the byte order mark because "A" is a hexadecimal digit and would
    // otherwise be read as part of the \xBF escape.
    std::string out = "\xEF\xBB\xBF" "Asiento;Fecha;Cuenta;Debe;Haber;Concepto\r\n";
    for (const AdjustingEntry& e : entries)
        for (const EntryLine& line : e.lines) {
            out += std::to_string(e.number);
            out += ';';
            out += display_date(e.date);
            out += ';';
            out += csv_field(line.account.text());
            out += ';';
            out += csv_amount(line.debe);
            out += ';';
            out += csv_amount(line.haber);
            out += ';';
            out += csv_field(e.concept_);
            out += "\r\n";
        }
    return out;
}

}  // namespace recon
