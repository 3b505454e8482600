#include "excel_exporter/matches_sheet.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "excel_exporter/xlsx_text.h"

namespace recon {

namespace {

constexpr size_t HEADER_LABEL_LENGTH = 15;


double side_sum(const std::vector<const MovementRecord*>& side) {
    NeumaierSum sum;
    for (const MovementRecord* r : side) sum.add(r->abs_amount);
    return sum.value();
}

}  // namespace

std::vector<ReportGroup> collect_report_groups(const RecordList& records1, const RecordList& records2) {
    std::vector<ReportGroup> groups;
    std::unordered_map<std::string_view, size_t> index;
    auto walk = [&](const RecordList& records, bool first_window) {
        for (const auto& r : records) {
            if (!r.match_id || r.match_id->empty()) continue;
            auto [it, inserted] = index.try_emplace(std::string_view(*r.match_id), groups.size());
            if (inserted) groups.push_back(ReportGroup{*r.match_id, r.match_notes, {}, {}, 0.0});
            ReportGroup& g = groups[it->second];
            (first_window ? g.side1 : g.side2).push_back(&r);
        }
    };
    walk(records1, true);
    walk(records2, false);
    // std::string compares bytes as unsigned, which for UTF-8 is code-point
    // order.
    std::sort(groups.begin(), groups.end(),
              [](const ReportGroup& a, const ReportGroup& b) { return a.match_id < b.match_id; });
    for (auto& g : groups) g.difference = round_to(side_sum(g.side1) - side_sum(g.side2), 2);
    return groups;
}

void write_matches_sheet(ReportWorkbook& book, const RecordList& records1, const RecordList& records2,
                         const std::string& label1, const std::string& label2) {
    ReportSheet& sheet = add_sheet(book, MATCHES_SHEET_TITLE);
    const std::string l1 = first_code_points(label1, HEADER_LABEL_LENGTH);
    const std::string l2 = first_code_points(label2, HEADER_LABEL_LENGTH);
    const std::string headers[] = {
        "ID Match",       "Fecha " + l1, "Comprobante " + l1, "Concepto " + l1,
        "Importe " + l1,  "Fecha " + l2, "Comprobante " + l2, "Concepto " + l2,
        "Importe " + l2,  "Diferencia",  "Criterio de Match",
    };
    CellStyle header{Fill::navy_header, Font::white_bold};
    header.align = HAlign::center;
    header.vertical_center = true;
    header.wrap = true;
    set_row_height(sheet, 0, 26);
    for (uint16_t c = 0; c < std::size(headers); ++c) write_text(sheet, 0, c, headers[c], header);

    const CellStyle line{Fill::green_soft, Font::regular_font, Border::thin_border};
    CellStyle centred = line;
    centred.align = HAlign::center;
    CellStyle left = line;
    left.align = HAlign::left;
    CellStyle amount = line;
    amount.align = HAlign::right;
    amount.number_format = NumberFormat::curr_format;

    auto write_side = [&](uint32_t row, uint16_t first_col, const std::vector<const MovementRecord*>& side,
                          size_t k) {
        if (k >= side.size()) {
            for (uint16_t c = 0; c < 4; ++c) write_text(sheet, row, first_col + c, "-", centred);
            return;
        }
        const MovementRecord& r = *side[k];
        write_text(sheet, row, first_col, text_or_hyphen(r.date_display), centred);
        write_text(sheet, row, first_col + 1, text_or_hyphen(r.ref), centred);
        write_text(sheet, row, first_col + 2, text_or_hyphen(r.concept_), left);
        write_real(sheet, row, first_col + 3, r.abs_amount, amount);
    };

    uint32_t row = 1;
    for (const ReportGroup& g : collect_report_groups(records1, records2)) {
        const size_t lines = std::max<size_t>({g.side1.size(), g.side2.size(), 1});
        for (size_t k = 0; k < lines; ++k, ++row) {
            write_text(sheet, row, 0, g.match_id, centred);
            write_side(row, 1, g.side1, k);
            write_side(row, 5, g.side2, k);
            write_real(sheet, row, 9, g.difference, amount);
            write_text(sheet, row, 10, g.notes, left);
        }
    }

    auto_fit_columns(sheet, 3, 12, 45, false);
}

}  // namespace recon
