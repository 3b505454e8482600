/*
 * Writes the sheet that lists one window's movements, resolving the ids of their counterparts
 * through a hash table over the other window's records. That table has to be made first;
 * write_detail_sheet then goes through its own records once, turning each matched_with list into
 * text and summing the amounts for the last row. The table holds a pointer to the record list, not
 * a copy, so the list must stay alive and unchanged while the table is in use. The titles of both
 * sheets are worked out together, because a workbook can't hold two that differ only in case.
 */
#include "excel_exporter/detail_sheet.h"

#include <array>
#include <functional>

#include "excel_exporter/xlsx_text.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

constexpr size_t TITLE_LABEL_LENGTH = 20;

// The order fixes the column numbers that write_detail_sheet writes as literals: the amount is
// column 5 in the record rows and in the total row alike.
const std::array<const char*, 8> DETAIL_HEADERS = {
    "ID Match",     "Estado Conciliación", "Fecha",              "Nro. Comprobante / Ref",
    "Concepto / Detalle", "Importe (ARS)", "Referencia Cruzada", "Detalle de Coincidencia",
};


// An absent id gives "-"; a present one goes through the same text_or_hyphen as the other text
// columns.
std::string_view id_or_hyphen(const std::optional<std::string>& s) {
    return s ? text_or_hyphen(*s) : std::string_view("-");
}

}  // namespace

RecordLookup make_record_lookup(const RecordList& records) {
    RecordLookup lookup;
    lookup.records = &records;
    // Doubling from 16 keeps the size a power of two, which the mask needs, and at least half the
    // slots empty, so that a probe always ends: 8 records get 16 slots, 9 get 32.
    size_t size = 16;
    while (size < 2 * records.size()) size *= 2;
    lookup.slots.assign(size, {});
    const size_t mask = size - 1;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string_view id = records[i].id;
        const size_t h = std::hash<std::string_view>{}(id);
        const auto tag = static_cast<uint32_t>(h >> 32);
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            RecordLookup::Slot& slot = lookup.slots[at];
            if (slot.position == 0) {
                slot = {static_cast<uint32_t>(i + 1), tag};
                break;
            }
            // Two ids can share a tag, so an equal tag only earns the full comparison; a different
            // tag passes the slot without reading the record.
            if (slot.tag == tag && records[slot.position - 1].id == id) {
                slot.position = static_cast<uint32_t>(i + 1);  // the last record with the id
                break;
            }
        }
    }
    return lookup;
}

// Must hash and step exactly as make_record_lookup does, or ids that are present would be missed.
// The pointer returned points into the list the lookup was made from.
const MovementRecord* find_record(const RecordLookup& lookup, std::string_view id) {
    // A lookup that was never filled has no slots: the mask would wrap round to the largest size_t
    // and the first probe would read outside the vector.
    if (lookup.slots.empty()) return nullptr;
    const size_t mask = lookup.slots.size() - 1;
    const size_t h = std::hash<std::string_view>{}(id);
    const auto tag = static_cast<uint32_t>(h >> 32);
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        const RecordLookup::Slot& slot = lookup.slots[at];
        // Slots are never emptied once taken, so the first empty one proves the id absent:
        // inserting it would have stopped here.
        if (slot.position == 0) return nullptr;
        if (slot.tag == tag) {
            const MovementRecord& r = (*lookup.records)[slot.position - 1];
            if (r.id == id) return &r;
        }
    }
}

void fill_cross_reference_text(const MovementRecord& record, const RecordLookup& other_window, std::string& out) {
    out.clear();
    record.matched_with.visit([&](std::string_view id) {
        const MovementRecord* found = find_record(other_window, id);
        if (!found) return;
        const MovementRecord& counterpart = *found;
        // Tests the text, not a counter, so ids skipped as not found leave no stray separator.
        if (!out.empty()) out += ", ";
        if (counterpart.ref.empty()) {
            out += '$';
            out += format_amount_en(counterpart.abs_amount);
        } else {
            out += counterpart.ref;
            out += " ($";
            out += format_amount_en(counterpart.abs_amount);
            out += ')';
        }
    }, [](const Json&) {});  // only texts name a record
    if (out.empty()) out = "-";
}

std::string cross_reference_text(const MovementRecord& record, const RecordLookup& other_window) {
    std::string out;
    fill_cross_reference_text(record, other_window, out);
    return out;
}

// With "Banco" and "BANCO" the titles come out as "Detalle Banco" and "Detalle BANCO1". If
// cleaning drops the added "1", the titles are still equal, and the last code point of the second
// gives way to it.
std::pair<std::string, std::string> detail_sheet_titles(std::string_view label1, std::string_view label2) {
    std::string first = clean_sheet_title("Detalle " + first_code_points(label1, TITLE_LABEL_LENGTH));
    std::string second = clean_sheet_title("Detalle " + first_code_points(label2, TITLE_LABEL_LENGTH));
    if (equal_ignoring_case(first, second)) {
        // Leave room for the "1" should the title be at the length limit.
        second = clean_sheet_title(second + "1");
        if (equal_ignoring_case(first, second))
            second = clean_sheet_title(first_code_points(second, code_point_count(second) - 1) + "1");
    }
    return {first, second};
}

void write_detail_sheet(ReportWorkbook& book, const std::string& title, const RecordList& records,
                        const RecordLookup& other_window) {
    ReportSheet& sheet = add_sheet(book, title);

    CellStyle header{Fill::navy_header, Font::white_bold};
    header.align = HAlign::center;
    header.vertical_center = true;
    header.wrap = true;
    set_row_height(sheet, 0, 26);
    for (uint16_t c = 0; c < DETAIL_HEADERS.size(); ++c) write_text(sheet, 0, c, DETAIL_HEADERS[c], header);

    CellStyle body{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle centred = body;
    centred.align = HAlign::center;
    CellStyle left = body;
    left.align = HAlign::left;
    CellStyle amount = body;
    amount.align = HAlign::right;
    amount.number_format = NumberFormat::curr_format;
    CellStyle matched = centred;
    matched.fill = Fill::green_soft;
    CellStyle pending = centred;
    pending.fill = Fill::yellow_soft;

    // Row 0 holds the headers, so n records fill rows 1 to n and the total goes in row n + 1; with
    // no records it is row 1, showing 0.
    uint32_t row = 1;
    double total = 0.0;
    std::string cross_reference;
    for (const auto& r : records) {
        fill_cross_reference_text(r, other_window, cross_reference);
        write_text(sheet, row, 0, id_or_hyphen(r.match_id), centred);
        // Any status other than STATUS_MATCHED gets the yellow fill, not just one pending value.
        write_text(sheet, row, 1, r.status, r.status == STATUS_MATCHED ? matched : pending);
        write_text(sheet, row, 2, text_or_hyphen(r.date_display), centred);
        write_text(sheet, row, 3, text_or_hyphen(r.ref), centred);
        write_text(sheet, row, 4, text_or_hyphen(r.concept_), left);
        write_real(sheet, row, 5, r.abs_amount, amount);
        write_text(sheet, row, 6, cross_reference, left);
        write_text(sheet, row, 7, text_or_hyphen(r.match_notes), left);
        total += r.abs_amount;  // plain addition, as the sheet's total is defined
        ++row;
    }

    const CellStyle total_cell{Fill::total_fill, Font::none, Border::total_border};
    CellStyle total_label = total_cell;
    total_label.font = Font::black_bold;
    total_label.align = HAlign::center;
    CellStyle total_amount = total_label;
    total_amount.align = HAlign::right;
    total_amount.number_format = NumberFormat::curr_format;
    set_row_height(sheet, row, 22);
    write_text(sheet, row, 0, "TOTAL GENERAL", total_label);
    // The total is written as a number, not a formula, so later edits to the amounts in the sheet
    // don't change it. The other cells are written blank to carry the fill and border across the
    // row.
    for (uint16_t c = 1; c < 8; ++c) {
        if (c == 5)
            write_real(sheet, row, c, total, total_amount);
        else
            write_blank(sheet, row, c, total_cell);
    }

    auto_fit_columns(sheet, 3, 12, 55, false);
}

}  // namespace recon
