#include "excel_exporter/matches_sheet.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "excel_exporter/xlsx_text.h"

namespace recon {

namespace {

constexpr size_t HEADER_LABEL_LENGTH = 15;

// The first eight bytes of the id as a big-endian number, zeros after a
// shorter id: ordering by it agrees with byte order wherever it differs.
uint64_t id_prefix(std::string_view id) {
    uint64_t prefix = 0;
    // For "M-1" the bytes 4D 2D 31 and five zeros give 0x4D2D310000000000. The cast keeps bytes
    // above 0x7F from being sign-extended over the earlier ones.
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
    return prefix;
}

// The number of an id "M-" followed by one to 18 digits; UINT64_MAX for any
// other id, which then sorts after the numbered ones.
uint64_t id_number(std::string_view id) {
    if (id.size() < 3 || id.size() > 20 || id[0] != 'M' || id[1] != '-') return UINT64_MAX;
    uint64_t n = 0;
    for (size_t i = 2; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return UINT64_MAX;
        n = n * 10 + static_cast<uint64_t>(id[i] - '0');
    }
    return n;
}

}  // namespace

ReportGroups collect_report_groups(const RecordList& records1, const RecordList& records2) {
    // Each record's group, numbered as first met (window 1 first); then the
    // members laid out group by group, each window's in stored order. Each
    // side's amounts are summed while walking, in that same order, so that
    // the records are read once, in sequence.
    struct Found {
        std::string_view match_id, notes;
        uint64_t prefix = 0;
        uint32_t count1 = 0, count2 = 0;
        NeumaierSum sum1, sum2;
    };
    std::vector<Found> found;
    // At most one group per record: the pages are taken only as groups come.
    found.reserve(records1.size() + records2.size());
    // Group numbers by match id, open addressing: the number plus one (0 for
    // an empty slot) and the high half of the id's hash.
    struct Slot {
        uint32_t group = 0;
        uint32_t tag = 0;
    };
    size_t size = 16;
    while (size < 2 * (records1.size() + records2.size())) size *= 2;
    std::vector<Slot> slots(size);
    const size_t mask = size - 1;
    std::vector<uint32_t> group_of1(records1.size(), UINT32_MAX), group_of2(records2.size(), UINT32_MAX);
    auto walk = [&](const RecordList& records, std::vector<uint32_t>& group_of, bool first_window) {
        for (size_t i = 0; i < records.size(); ++i) {
            const MovementRecord& r = records[i];
            if (!r.match_id || r.match_id->empty()) continue;
            const std::string_view id = *r.match_id;
            const size_t h = std::hash<std::string_view>{}(id);
            const auto tag = static_cast<uint32_t>(h >> 32);
            const uint64_t prefix = id_prefix(id);
            uint32_t g = 0;
            for (size_t at = h & mask;; at = (at + 1) & mask) {
                Slot& slot = slots[at];
                if (slot.group == 0) {
                    g = static_cast<uint32_t>(found.size());
                    slot = {g + 1, tag};
                    found.push_back(Found{id, r.match_notes, prefix, 0, 0, {}, {}});
                    break;
                }
                if (slot.tag == tag && found[slot.group - 1].match_id == id) {
                    g = slot.group - 1;
                    break;
                }
            }
            group_of[i] = g;
            Found& f = found[g];
            if (first_window) {
                ++f.count1;
                f.sum1.add(r.abs_amount);
            } else {
                ++f.count2;
                f.sum2.add(r.abs_amount);
            }
        }
    };
    walk(records1, group_of1, true);
    walk(records2, group_of2, false);

    ReportGroups out;
    std::vector<size_t> start(found.size()), next1(found.size()), next2(found.size());
    size_t at = 0;
    for (size_t g = 0; g < found.size(); ++g) {
        start[g] = next1[g] = at;
        next2[g] = at + found[g].count1;
        at += found[g].count1 + found[g].count2;
    }
    out.members.resize(at);
    for (size_t i = 0; i < records1.size(); ++i)
        if (group_of1[i] != UINT32_MAX) out.members[next1[group_of1[i]]++] = &records1[i];
    for (size_t i = 0; i < records2.size(); ++i)
        if (group_of2[i] != UINT32_MAX) out.members[next2[group_of2[i]]++] = &records2[i];

    // Group-number order ("M-9" before "M-10"), the other ids after them
    // in byte order (for UTF-8, code-point order); ids are unique. The first
    // eight bytes, as one number, decide most of the remaining comparisons.
    struct Key {
        uint64_t number;
        uint64_t prefix;
        uint32_t group;
    };
    std::vector<Key> order(found.size());
    for (size_t g = 0; g < found.size(); ++g)
        order[g] = {id_number(found[g].match_id), found[g].prefix, static_cast<uint32_t>(g)};
    std::sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
        if (a.number != b.number) return a.number < b.number;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return found[a.group].match_id < found[b.group].match_id;
    });

    out.groups.reserve(found.size());
    for (const Key& k : order) {
        const Found& f = found[k.group];
        const std::span<const MovementRecord* const> all(out.members.data() + start[k.group], f.count1 + f.count2);
        out.groups.push_back(ReportGroup{f.match_id, f.notes, all.first(f.count1), all.subspan(f.count1),
                                         round_to(f.sum1.value() - f.sum2.value(), 2)});
    }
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
        // The shorter side is filled with hyphens, as text even in the amount column, so no 0.00
        // suggests a record that does not exist.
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
        // Two records against one take two lines, the second with hyphens in columns 5 to 8.
        const size_t lines = std::max<size_t>({g.side1.size(), g.side2.size(), 1});
        for (size_t k = 0; k < lines; ++k, ++row) {
            write_text(sheet, row, 0, g.match_id, centred);
            write_side(row, 1, g.side1, k);
            write_side(row, 5, g.side2, k);
            // The difference belongs to the group and is repeated on each of its lines, as are the
            // id and the notes; it is not the difference of the two records beside it.
            write_real(sheet, row, 9, g.difference, amount);
            write_text(sheet, row, 10, g.notes, left);
        }
    }

    auto_fit_columns(sheet, 3, 12, 45, false);
}

}  // namespace recon
