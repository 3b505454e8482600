/*
 * Builds JSON text by appending to one string owned by the caller, in the order of the calls.
 * Values and keys pass through before_value, which decides from a stack of flags, one per open
 * container, and from the after-key flag whether a separator is due. The value overloads map JSON
 * trees and table cells onto the simpler calls, and the write_ functions lay out records, groups
 * and the summary with them. Nothing checks the call order: callers must close what they open and
 * give each key exactly one value.
 */
#include "app/json_writer.h"

#include <cmath>

namespace recon {

// Writes the separator due before the next item. A value right after its key takes none and only
// clears the flag; any other item gets ", " unless it is the first in its container. For {"a": 1,
// "b": 2}, key a turns the container's flag false, 1 uses up after_key_, and key b then adds the
// comma. Outside all containers the stack is empty and nothing is written.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ", ";
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::begin_object() {
    // Has to run before the push: the new container is an item of its parent, so the parent's flag
    // must be the one tested and cleared.
    before_value();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    // Uncovers the parent's flag, which begin_object left false, so a following sibling gets its
    // comma. Needs an open container, as pop_back on an empty vector is undefined.
    first_.pop_back();
    out_ += '}';
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    first_.pop_back();
    out_ += ']';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
    before_value();
    append_json_string(out_, k);
    out_ += ": ";
    // Stays set until the next before_value, so a container opened as this key's value gets no
    // comma either.
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
    before_value();
    append_json_string(out_, s);
    return *this;
}

JsonWriter& JsonWriter::integer(int64_t v) {
    before_value();
    out_ += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::cents(int64_t v) {
    before_value();
    // Adding 1 before negating keeps the lowest int64_t from overflowing, since its positive
    // counterpart does not fit. For -5 this gives 4 + 1 = 5, written as -0.05.
    const uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    if (v < 0) out_ += '-';
    out_ += std::to_string(magnitude / 100);
    out_ += '.';
    // % and / bind equally and run left to right: 123456 % 100 is 56, 56 / 10 gives '5', and the
    // next line gives '6'.
    out_ += static_cast<char>('0' + magnitude % 100 / 10);
    out_ += static_cast<char>('0' + magnitude % 10);
    return *this;
}

JsonWriter& JsonWriter::real(double v) {
    before_value();
    // JSON has no literal for infinity or NaN.
    if (std::isfinite(v))
        append_real(out_, v);
    else
        out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::number(SumValue v) {
    if (v.is_int) return integer(static_cast<int64_t>(v.value));
    return real(v.value);
}

JsonWriter& JsonWriter::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

// Recurses once per nesting level, so stack use grows with the depth of the value. Object members
// keep their insertion order, and kinds without a JSON text form (discarded, binary) become null
// so that the output stays well formed.
JsonWriter& JsonWriter::value(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded: return null();
        case T::boolean: return boolean(v.get<bool>());
        case T::number_integer: return integer(v.get<int64_t>());
        case T::number_unsigned: {
            before_value();
            // Written here because integer() takes an int64_t, which cannot hold values from 2^63
            // up.
            out_ += std::to_string(v.get<uint64_t>());
            return *this;
        }
        case T::number_float: return real(v.get<double>());
        case T::string: return string(v.get_ref<const std::string&>());
        case T::array:
            begin_array();
            for (const auto& item : v) value(item);
            return end_array();
        case T::object:
            begin_object();
            for (const auto& [k, item] : v.items()) {
                key(k);
                value(item);
            }
            return end_object();
        case T::binary: return null();
    }
    return *this;
}

JsonWriter& JsonWriter::value(const CellValue& v) {
    switch (kind_of(v)) {
        case CellKind::missing: return null();
        case CellKind::integer: return integer(std::get<int64_t>(v));
        case CellKind::real: return real(std::get<double>(v));
        case CellKind::text: return string(std::get<std::string>(v));
        case CellKind::datetime: return string(format_datetime(std::get<DateTime>(v)));
        case CellKind::boolean: return boolean(std::get<bool>(v));
    }
    return *this;
}

namespace {
// Length of a valid UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only code points
    // past U+10FFFF, so both are refused here. The masks strip the length bits and keep the
    // payload.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    // Refuses a sequence cut off by the end of the text, and keeps the loop below within bounds.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms and values past the Unicode range: E0 80 80 decodes to 0, below
    // 0x800, and F4 90 80 80 to 0x110000.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // Surrogate halves are not characters and may not appear in UTF-8.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}
}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static const char* HEX = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t len = utf8_sequence_length(s, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                // Skips a single byte, so valid text after a broken lead byte survives: C3 41
                // becomes U+FFFD followed by "A".
                ++i;
            } else {
                out.append(s.data() + i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

static void write_items(JsonWriter& w, const std::vector<Json>& items) {
    w.begin_array();
    for (const auto& it : items) w.value(it);
    w.end_array();
}

void write_record(JsonWriter& w, const MovementRecord& r) {
    w.begin_object();
    w.key("id").string(r.id);
    w.key("row_index").integer(r.row_index);
    w.key("date");
    // An absent date is written as null, so the key is present in every record; match_id below
    // follows the same rule.
    if (r.date) w.string(*r.date); else w.null();
    w.key("date_display").string(r.date_display);
    w.key("concept").string(r.concept_);
    w.key("ref").string(r.ref);
    w.key("ref_norm").string(r.ref_norm);
    w.key("amount").real(r.amount);
    w.key("abs_amount").real(r.abs_amount);
    w.key("debe").real(r.debe);
    w.key("haber").real(r.haber);
    w.key("status").string(r.status);
    w.key("match_id");
    if (r.match_id) w.string(*r.match_id); else w.null();
    w.key("matched_with");
    write_items(w, r.matched_with);
    w.key("match_notes").string(r.match_notes);
    w.key("original_data").begin_object();
    if (r.original_columns) {
        const auto& cols = *r.original_columns;
        // Stops at the shorter of the two lists, so a row with fewer values than columns leaves
        // out its last columns.
        for (size_t i = 0; i < cols.size() && i < r.original_values.size(); ++i) {
            w.key(cols[i]);
            w.value(r.original_values[i]);
        }
    }
    w.end_object();
    w.end_object();
}

void write_group(JsonWriter& w, const MatchGroup& g) {
    w.begin_object();
    w.key("match_id").string(g.match_id);
    w.key("reason").string(g.reason);
    w.key("items_1");
    write_items(w, g.items_1);
    w.key("items_2");
    write_items(w, g.items_2);
    w.key("total_1").real(g.total_1);
    w.key("total_2").real(g.total_2);
    w.key("difference").real(g.difference);
    w.end_object();
}

void write_summary(JsonWriter& w, const ReconciliationSummary& s) {
    w.begin_object();
    w.key("label1").string(s.label1);
    w.key("label2").string(s.label2);
    w.key("total_records_1").integer(s.total_records_1);
    w.key("total_records_2").integer(s.total_records_2);
    // Sums go through number(), which writes one flagged is_int as a plain integer; the
    // percentages are always reals.
    w.key("total_amount_1").number(s.total_amount_1);
    w.key("total_amount_2").number(s.total_amount_2);
    w.key("gross_difference").number(s.gross_difference);
    w.key("matched_records_1").integer(s.matched_records_1);
    w.key("matched_records_2").integer(s.matched_records_2);
    w.key("matched_amount_1").number(s.matched_amount_1);
    w.key("matched_amount_2").number(s.matched_amount_2);
    w.key("percentage_matched_1").real(s.percentage_matched_1);
    w.key("percentage_matched_2").real(s.percentage_matched_2);
    w.key("pending_records_1").integer(s.pending_records_1);
    w.key("pending_records_2").integer(s.pending_records_2);
    w.key("pending_amount_1").number(s.pending_amount_1);
    w.key("pending_amount_2").number(s.pending_amount_2);
    w.key("pending_difference").number(s.pending_difference);
    w.key("total_groups").integer(s.total_groups);
    w.end_object();
}

}  // namespace recon
