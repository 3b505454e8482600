/*
 * Lays out a bank reconciliation as one printable sheet, from the statement balance through the
 * reconciling items to the books balance and the unexplained difference. Every figure is taken
 * ready-made from the WorkingPaper and written as a plain value; nothing is added up here and no
 * formulas are used. A single row counter moves only downwards, as streamed rows require, while a
 * single item cursor walks the items in step with the list of subtotals. The two lists must
 * therefore agree in their order.
 */
#include "excel_exporter/working_paper_sheet.h"

#include "excel_exporter/page_setup.h"

namespace recon {

namespace {

constexpr uint16_t COLS = 8;  // A to H
// Item amounts and class subtotals go in G, balances and section subtotals in H, so the two levels
// do not mix in one column.
constexpr uint16_t COL_DATE = 0, COL_AGE = 1, COL_REF = 2, COL_CONCEPT = 3, COL_NOTE = 4, COL_ORIGIN = 5,
                   COL_AMOUNT = 6, COL_SUBTOTAL = 7;

// Rearranges by position: "2024-03-31" becomes "31/03/2024". Text of any other length, including
// none, comes back unchanged; the separators are not checked.
std::string display_date(const std::string& iso) {
    if (iso.size() != 10) return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

struct Styles {
    CellStyle title{Fill::none, Font::title_font};
    CellStyle label{Fill::none, Font::regular_bold};
    CellStyle value{Fill::none, Font::regular_font};
    CellStyle remark{Fill::none, Font::subtitle_font};
    CellStyle header{Fill::navy_header, Font::white_bold};
    CellStyle section{Fill::total_fill, Font::regular_bold, Border::thin_border};
    CellStyle text{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle date{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle integer{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle amount{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle subtotal_label{Fill::none, Font::regular_bold, Border::thin_border};
    CellStyle subtotal{Fill::none, Font::regular_bold, Border::thin_border};
    CellStyle balance_label{Fill::none, Font::black_bold, Border::total_border};
    CellStyle balance{Fill::none, Font::black_bold, Border::total_border};
    CellStyle difference_ok{Fill::green_soft, Font::black_bold, Border::total_border};
    CellStyle difference_bad{Fill::red_soft, Font::black_bold, Border::total_border};

    Styles() {
        header.align = HAlign::center;
        header.vertical_center = true;
        header.wrap = true;
        date.number_format = NumberFormat::date_format;
        date.align = HAlign::center;
        integer.align = HAlign::center;
        // The money styles share format and alignment, so a new figure style belongs in this list.
        for (CellStyle* s : {&amount, &subtotal, &balance, &difference_ok, &difference_bad}) {
            s->number_format = NumberFormat::curr_format;
            s->align = HAlign::right;
        }
        text.wrap = true;
    }
};

// A row whose label spans A to F and whose figure is in G or H.
void figure_row(ReportSheet& sheet, uint32_t row, const std::string& label, double value, uint16_t col,
                const CellStyle& label_style, const CellStyle& value_style) {
    merge_text(sheet, row, 0, COL_ORIGIN, label, label_style);
    // Both G and H get a cell, the unused one blank in the label's style, so that the border has
    // no gap. `col` must be one of these two, otherwise the value is not written at all.
    for (uint16_t c = COL_AMOUNT; c <= COL_SUBTOTAL; ++c) {
        if (c == col)
            write_real(sheet, row, c, value, value_style);
        else
            write_blank(sheet, row, c, label_style);
    }
}

}  // namespace

std::string working_paper_title(const WorkingPaper& paper) {
    if (paper.cutoff_date.empty()) return "Conciliación bancaria";
    return "Conciliación bancaria al " + display_date(paper.cutoff_date);
}

// Appends to a workbook that may already have sheets. The sheet title is fixed and titles must
// differ, so it can be called once per workbook.
void write_working_paper_sheet(ReportWorkbook& book, const WorkingPaper& paper, const PaperHeading& heading) {
    ReportSheet& sheet = add_sheet(book, WORKING_PAPER_SHEET_TITLE);
    const Styles st;
    uint32_t row = 0;
    set_row_height(sheet, row, 24);
    merge_text(sheet, row++, 0, COLS - 1, working_paper_title(paper), st.title);
    for (const auto& [label, value] : heading.fields) {
        write_text(sheet, row, 0, label, st.label);
        merge_text(sheet, row++, 1, COLS - 1, value, st.value);
    }
    for (const std::string& remark : paper.remarks) merge_text(sheet, row++, 0, COLS - 1, remark, st.remark);
    // Leaves one empty row between the heading and the table.
    ++row;

    // Kept because its place depends on the heading: with four fields and one remark the title is
    // row index 0, the rest fill 1 to 5, 6 stays empty and this is 7. The frozen panes and the
    // repeated print row use it later.
    const uint32_t header_row = row;
    const char* headers[COLS] = {"Fecha",        "Días al corte", "Referencia",   "Concepto",
                                 "Grupo / nota", "Origen",        "Importe (±)", "Subtotal"};
    set_row_height(sheet, row, 30);
    for (uint16_t c = 0; c < COLS; ++c) write_text(sheet, row, c, headers[c], st.header);
    ++row;

    // Carries its own leading space, so that without a cut-off date the labels close up with no
    // double space.
    const std::string cutoff = paper.cutoff_date.empty() ? "" : " al " + display_date(paper.cutoff_date);
    figure_row(sheet, row++, "Saldo según extracto bancario" + cutoff + " (" + paper.statement_balance.source + ")",
               paper.statement_balance.value, COL_SUBTOTAL, st.balance_label, st.balance);

    // Never reset: each section takes up where the last one stopped. Items must be grouped by
    // section in the order of the section subtotals; one whose section does not come up in turn
    // would hold back all those after it.
    size_t item = 0;
    for (size_t s = 0; s < paper.subtotals.size(); ++s) {
        const PaperSubtotal& sub = paper.subtotals[s];
        if (sub.cls) continue;  // class subtotals are written inside their section
        merge_text(sheet, row++, 0, COLS - 1, sub.label, st.section);
        // Only these two sections are split by class; the others list their items in one run.
        const bool classed = sub.section == PaperSection::bank_items || sub.section == PaperSection::booked_differences;
        // The class subtotals of this section follow it in the list.
        size_t next_class = s + 1;
        // Each pass writes one run of items of equal class, or the whole section when it is not
        // split. The first item always matches itself, so every pass advances the cursor and the
        // loop ends.
        while (item < paper.items.size() && paper.items[item].section == sub.section) {
            const PaperItem& first = paper.items[item];
            // Runs and class subtotals are paired by position, not by comparing classes: the first
            // run takes entry s + 1, the second s + 2. When the next entry is not a class
            // subtotal, the run is still listed, without its heading and subtotal.
            if (classed && next_class < paper.subtotals.size() && paper.subtotals[next_class].cls)
                merge_text(sheet, row++, 0, COLS - 1, "  " + paper.subtotals[next_class].label, st.subtotal_label);
            while (item < paper.items.size() && paper.items[item].section == sub.section &&
                   (!classed || paper.items[item].cls == first.cls)) {
                const PaperItem& it = paper.items[item++];
                // A date that converts is stored as a number with a date format, so it sorts and
                // calculates as a date. Otherwise the display text is shown, or a hyphen.
                if (auto serial = date_serial(it.date))
                    write_real(sheet, row, COL_DATE, *serial, st.date);
                else
                    write_text(sheet, row, COL_DATE, text_or_hyphen(it.date_display), st.text);
                // Tests whether there is an age, not its value: an item of 0 days shows 0, not a
                // hyphen.
                if (it.age_days)
                    write_integer(sheet, row, COL_AGE, *it.age_days, st.integer);
                else
                    write_text(sheet, row, COL_AGE, "-", st.integer);
                write_text(sheet, row, COL_REF, text_or_hyphen(it.ref), st.text);
                write_text(sheet, row, COL_CONCEPT, text_or_hyphen(it.concept_), st.text);
                write_text(sheet, row, COL_NOTE, it.note, st.text);
                write_text(sheet, row, COL_ORIGIN, it.carried ? it.origin : "", st.text);
                write_real(sheet, row, COL_AMOUNT, it.effect, st.amount);
                // Empty in item rows, but written so that the border reaches H.
                write_blank(sheet, row, COL_SUBTOTAL, st.text);
                ++row;
            }
            if (classed && next_class < paper.subtotals.size() && paper.subtotals[next_class].cls) {
                // Advances only after the run is finished, since its heading and its subtotal come
                // from the same entry.
                const PaperSubtotal& cs = paper.subtotals[next_class++];
                figure_row(sheet, row++,
                           "  Subtotal " + cs.label + " (" + std::to_string(cs.count) +
                               (cs.count == 1 ? " partida)" : " partidas)"),
                           cs.effect, COL_AMOUNT, st.subtotal_label, st.subtotal);
            }
        }
        figure_row(sheet, row++,
                   "Subtotal (" + std::to_string(sub.count) + (sub.count == 1 ? " partida)" : " partidas)"),
                   sub.effect, COL_SUBTOTAL, st.subtotal_label, st.subtotal);
    }

    figure_row(sheet, row++, "Saldo según libros conciliado", paper.reconciled_books, COL_SUBTOTAL,
               st.balance_label, st.balance);
    figure_row(sheet, row++, "Saldo según libros (mayor)" + cutoff + " (" + paper.books_balance.source + ")",
               paper.books_balance.value, COL_SUBTOTAL, st.balance_label, st.balance);
    // Asked once, so that wording and colour cannot disagree. The label uses the figure's style
    // too, which carries the green or red across the whole row.
    const bool closes = paper.closes();
    figure_row(sheet, row++, closes ? "Diferencia no explicada" : "Diferencia no explicada: revisar",
               paper.unexplained, COL_SUBTOTAL, closes ? st.difference_ok : st.difference_bad,
               closes ? st.difference_ok : st.difference_bad);

    // Two empty rows set the signature block apart from the figures.
    row += 2;
    write_text(sheet, row, 0, "Preparó:", st.label);
    merge_text(sheet, row, 1, 3, heading.preparo, st.value);
    write_text(sheet, row, 4, "Revisó:", st.label);
    merge_text(sheet, row, 5, COLS - 1, heading.reviso, st.value);
    ++row;
    write_text(sheet, row, 0, "Fecha:", st.label);
    // Same treatment as the item dates, but text that does not convert is shown as given.
    if (auto serial = date_serial(heading.printed_on))
        write_real(sheet, row, 1, *serial, CellStyle{Fill::none, Font::regular_font, Border::none,
                                                     NumberFormat::date_format, HAlign::left});
    else
        write_text(sheet, row, 1, heading.printed_on, st.value);

    const int widths[COLS] = {11, 8, 14, 44, 26, 16, 16, 17};
    for (uint16_t c = 0; c < COLS; ++c) set_column_width(sheet, c, widths[c]);
    // Everything down to and including the header row stays in view, hence the + 1.
    freeze_panes(sheet, header_row + 1, 0);
    PrintLayout layout;
    // A one-row range: the column headers are printed again on each page, under the sheet's title
    // as page header.
    layout.repeat_first = header_row;
    layout.repeat_last = header_row;
    layout.header = working_paper_title(paper);
    set_print_layout(sheet, layout);
}

std::string generate_working_paper_excel(const WorkingPaper& paper, const PaperHeading& heading) {
    ReportWorkbook book;
    write_working_paper_sheet(book, paper, heading);
    return serialise_workbook(book);
}

}  // namespace recon
