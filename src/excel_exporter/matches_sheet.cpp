#include "excel_exporter/matches_sheet.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "excel_exporter/xlsx_text.h"

namespace recon {

namespace {

constexpr size_t HEADER_LABEL_LENGTH = 15;


double side_sum(std::span<const MovementRecord* const> side) {
    NeumaierSum sum;
    for (const MovementRecord* r : side) sum.add(r->abs_amount);
    return sum.value();
}

}  // namespace

ReportGroups collect_report_groups(const RecordList& records1, const RecordList& records2) {
    // Each record's group, numbered as first met (window 1 first); then the
    // members laid out group by group, each window's in stored order.
    struct Found {
        std::string_view match_id, notes;
        uint32_t count1 = 0, count2 = 0;
    };
    std::vector<Found> found;
    std::unordered_map<std::string_view, uint32_t> index;
    index.reserve(records1.size() + records2.size());
    std::vector<uint32_t> group_of1(records1.size(), UINT32_MAX), group_of2(records2.size(), UINT32_MAX);
    auto walk = [&](const RecordList& records, std::vector<uint32_t>& group_of, bool first_window) {
        for (size_t i = 0; i < records.size(); ++i) {
            const MovementRecord& r = records[i];
            if (!r.match_id || r.match_id->empty()) continue;
            auto [it, inserted] = index.try_emplace(std::string_view(*r.match_id), static_cast<uint32_t>(found.size()));
            if (inserted) found.push_back(Found{*r.match_id, r.match_notes});
            group_of[i] = it->second;
            ++(first_window ? found[it->second].count1 : found[it->second].count2);
        }
    };
    walk(records1, group_of1, true);
    walk(records2, group_of2, false);

    ReportGroups out;
    std::vector<size_t> next1(found.size()), next2(found.size());
    size_t at = 0;
    for (size_t g = 0; g < found.size(); ++g) {
        next1[g] = at;
        next2[g] = at + found[g].count1;
        at += found[g].count1 + found[g].count2;
    }
    out.members.resize(at);
    for (size_t i = 0; i < records1.size(); ++i)
        if (group_of1[i] != UINT32_MAX) out.members[next1[group_of1[i]]++] = &records1[i];
    for (size_t i = 0; i < records2.size(); ++i)
        if (group_of2[i] != UINT32_MAX) out.members[next2[group_of2[i]]++] = &records2[i];

    out.groups.reserve(found.size());
    at = 0;
    for (const Found& f : found) {
        const std::span<const MovementRecord* const> all(out.members.data() + at, f.count1 + f.count2);
        ReportGroup g{f.match_id, f.notes, all.first(f.count1), all.subspan(f.count1), 0.0};
        g.difference = round_to(side_sum(g.side1) - side_sum(g.side2), 2);
        out.groups.push_back(g);
        at += f.count1 + f.count2;
    }
    // Byte order, which for UTF-8 is code-point order; ids are unique.
    std::sort(out.groups.begin(), out.groups.end(),
              [](const ReportGroup& a, const ReportGroup& b) { return a.match_id < b.match_id; });
    return out;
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

    auto write_side = [&](uint32_t row, uint16_t first_col, std::span<const MovementRecord* const> side,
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
    const ReportGroups collected = collect_report_groups(records1, records2);
    for (const ReportGroup& g : collected.groups) {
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
