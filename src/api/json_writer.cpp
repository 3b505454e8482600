/*
 * Builds JSON text by appending to a string that the caller owns. A value or key first passes
 * through the separator logic, which uses a stack holding one "still empty" flag per open
 * container and a flag saying that a key was just written; then its text is appended. The free
 * functions at the end drive a JsonWriter to put out records, groups and summaries as objects.
 * Nothing checks the nesting, so callers must pair begins with ends and follow a key with exactly
 * one value.
 */
#include "api/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "intake/original_data.h"

namespace recon {

// Decides whether ", " is due. After a key nothing is written, since the key already ended in ": "
// and its own call dealt with the comma. Otherwise the innermost container's flag decides: writing
// 1 and then 2 in an array finds the flag at 1 and clears it, then finds 0 and adds the comma,
// giving "[1, 2]". At top level the stack is empty and no separator is written.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ", ";
        first_.back() = 0;
    }
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    // Pushed only after before_value(), so that the separator is settled against the parent and
    // the new container starts with its own flag.
    first_.push_back(1);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    // Needs a matching begin, because popping an empty vector is undefined. The parent's flag was
    // cleared when this object was opened, so a following sibling gets its comma.
    first_.pop_back();
    out_ += '}';
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    first_.push_back(1);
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
    // Makes the next before_value() return early; without it the output would read `"k": , 1` for
    // a second key.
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
    // The longest int64_t text is 20 characters with its sign, so to_chars has room and its error
    // code need not be read.
    char buf[24];
    out_.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    return *this;
}

JsonWriter& JsonWriter::cents(int64_t v) {
    before_value();
    // Negating the smallest int64_t would overflow, so one is added before the negation and again
    // afterwards in unsigned arithmetic: -5 becomes -(-4) = 4, then 5.
    const uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    // The sign is written apart from the digits because the whole part may be zero: -5 has 5 / 100
    // = 0, and must still come out as "-0.05".
    if (v < 0) out_ += '-';
    out_ += std::to_string(magnitude / 100);
    out_ += '.';
    out_ += static_cast<char>('0' + magnitude % 100 / 10);
    out_ += static_cast<char>('0' + magnitude % 10);
    return *this;
}

JsonWriter& JsonWriter::real(double v) {
    before_value();
    // JSON has no literal for NaN or the infinities.
    if (std::isfinite(v)) {
        char buf[MAX_REAL_TEXT];
        out_.append(buf, write_real(buf, v));
    } else
        out_ += "null";
    return *this;
}

// Leaves before_value() to the method it calls. A second call here would use up the after-key
// flag, and a stray comma would then follow the key.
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

JsonWriter& JsonWriter::value(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded: return null();
        case T::boolean: return boolean(v.get<bool>());
        case T::number_integer: return integer(v.get<int64_t>());
        // Written here and not through integer(), because values above the int64_t maximum would
        // not survive the conversion.
        case T::number_unsigned: {
            before_value();
            char buf[24];
            out_.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>()).ptr - buf));
            return *this;
        }
        case T::number_float: return real(v.get<double>());
        case T::string: return string(v.get_ref<const std::string&>());
        case T::array:
            begin_array();
            // Recurses once per nesting level; the items bring their own separators through the
            // methods they end up in.
            for (const auto& item : v) value(item);
            return end_array();
        case T::object:
            begin_object();
            for (const auto& [k, item] : v.items()) {
                key(k);
                value(item);
            }
            return end_object();
        // JSON has no form for raw bytes, so they are given up as null.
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
        // JSON has no date type, so the date goes out as a string. The text is appended before the
        // local buffer goes out of scope.
        case CellKind::datetime: {
            char buf[MAX_DATETIME_TEXT];
            return string(std::string_view(buf, write_datetime(buf, std::get<DateTime>(v))));
        }
        case CellKind::boolean: return boolean(std::get<bool>(v));
    }
    return *this;
}

namespace {
// Length of a valid UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    // The lead byte gives the length and the first payload bits. 0xC0 and 0xC1 are refused because
    // they could only start overlong forms of ASCII, and bytes above 0xF4 because they would lie
    // beyond U+10FFFF.
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses code points written with more bytes than they need: E0 80 80 decodes to 0, which is
    // below 0x800. The upper bound catches F4 followed by a byte above 0x8F.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // Surrogates are halves of UTF-16 pairs and are not valid in UTF-8.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

// Whether any of the eight bytes of w needs a look: a control character,
// '"', '\\', DEL or a non-ASCII byte.
bool word_needs_look(uint64_t w) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    // Subtracting 1 from a zero byte borrows and sets its high bit, while `~v` drops bytes whose
    // high bit was set already. A borrow can also mark the byte above a real zero, which does no
    // harm because only "some byte matched" is asked.
    auto has_zero = [](uint64_t v) { return (v - ONES) & ~v & HIGH; };
    // The same idea with 0x20: 0x1F - 0x20 wraps to 0xFF and is marked, 0x41 - 0x20 = 0x21 is not.
    const uint64_t below_space = (w - ONES * 0x20) & ~w & HIGH;
    // XOR with the repeated character turns a matching byte into zero, which has_zero then finds.
    const uint64_t quote = has_zero(w ^ (ONES * '"'));
    const uint64_t backslash = has_zero(w ^ (ONES * '\\'));
    const uint64_t del = has_zero(w ^ (ONES * 0x7F));
    return ((below_space | quote | backslash | del) | (w & HIGH)) != 0;
}

// Must flag at least what word_needs_look() flags for a reason: the word test only stops the fast
// loop, and this one finds the exact byte.
bool byte_needs_look(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x7F; }
}  // namespace

// Copies unchanged stretches in one go and interrupts them only for an escape or a replacement.
// For `a"b` the scan stops at 1, appends "a" and the escaped quote, sets run to 2, and the final
// append adds "b".
void append_json_string(std::string& out, std::string_view s) {
    static const char* HEX = "0123456789abcdef";
    out += '"';
    const char* data = s.data();
    const size_t size = s.size();
    size_t run = 0;  // start of the bytes not yet appended, all to be copied as they are
    size_t i = 0;
    while (i < size) {
        // Plain ASCII is copied in runs; eight bytes are checked at a time.
        while (i + 8 <= size) {
            uint64_t w;
            // memcpy reads the word at whatever alignment the text has. Byte order does not
            // matter, as the test only asks whether some byte matches.
            std::memcpy(&w, data + i, 8);
            if (word_needs_look(w)) break;
            i += 8;
        }
        while (i < size && !byte_needs_look(static_cast<unsigned char>(data[i]))) ++i;
        if (i >= size) break;
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80) {
            const size_t len = utf8_sequence_length(s, i);
            if (len != 0) {
                // A valid sequence stays part of the pending run, so non-ASCII text is copied as
                // it is.
                i += len;
                continue;
            }
            out.append(data + run, i - run);
            out += "\xEF\xBF\xBD";
            // Steps over one byte only, so the next byte is tried afresh as a start: C3 28 gives
            // U+FFFD and then "(".
            run = ++i;
            continue;
        }
        out.append(data + run, i - run);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
                out.append(esc, 6);
            }
        }
        run = ++i;
    }
    out.append(data + run, size - run);
    out += '"';
}

// Keeps the order in which the list visits its items; textual ones become strings, the others are
// written as the JSON values they are.
static void write_items(JsonWriter& w, const IdList& items) {
    w.begin_array();
    items.visit([&w](std::string_view text) { w.string(text); }, [&w](const Json& other) { w.value(other); });
    w.end_array();
}

void write_record(JsonWriter& w, const MovementRecord& r, const CellTable* source) {
    w.begin_object();
    w.fixed_key<"id">().string(r.id);
    w.fixed_key<"row_index">().integer(r.row_index);
    w.fixed_key<"date">();
    // Absent optionals are written as null, so the key is present in every record.
    if (r.date) w.string(*r.date); else w.null();
    w.fixed_key<"date_display">().string(r.date_display);
    w.fixed_key<"concept">().string(r.concept_);
    w.fixed_key<"ref">().string(r.ref);
    w.fixed_key<"ref_norm">().string(r.ref_norm);
    w.fixed_key<"amount">().real(r.amount);
    w.fixed_key<"abs_amount">().real(r.abs_amount);
    w.fixed_key<"debe">().real(r.debe);
    w.fixed_key<"haber">().real(r.haber);
    w.fixed_key<"status">().string(r.status);
    w.fixed_key<"match_id">();
    if (r.match_id) w.string(*r.match_id); else w.null();
    w.fixed_key<"matched_with">();
    write_items(w, r.matched_with);
    w.fixed_key<"match_notes">().string(r.match_notes);
    w.fixed_key<"original_data">().begin_object();
    // Without a row the object stays empty. The source is dereferenced only inside this branch, so
    // original_row() must give no row when there is no table.
    if (const auto row = original_row(r, source)) {
        const CellTable::RowView view = source->row_view();
        // Shared by the calls in the loop and declared outside it, so it outlives each written
        // cell.
        CellValue scratch;
        for (size_t c = 0; c < source->column_count(); ++c) {
            w.key(source->columns[c]);
            w.value(original_cell(*source, view, *row, c, scratch));
        }
    }
    w.end_object();
    w.end_object();
}

void write_group(JsonWriter& w, const MatchGroup& g) {
    w.begin_object();
    w.fixed_key<"match_id">().string(g.match_id);
    w.fixed_key<"reason">().string(g.reason);
    w.fixed_key<"items_1">();
    write_items(w, g.items_1);
    w.fixed_key<"items_2">();
    write_items(w, g.items_2);
    w.fixed_key<"total_1">().real(g.total_1);
    w.fixed_key<"total_2">().real(g.total_2);
    w.fixed_key<"difference">().real(g.difference);
    if (g.signed_totals) w.fixed_key<"signed_totals">().boolean(true);
    // The month close's fields, only on the groups that carry them.
    if (g.adjustment != 0.0) {
        w.fixed_key<"adjustment">().real(g.adjustment);
        w.fixed_key<"adjustment_reason">().string(g.adjustment_reason);
        w.fixed_key<"adjustment_note">().string(g.adjustment_note);
    }
    if (g.reviewed) w.fixed_key<"reviewed">().boolean(true);
    if (!g.note.empty()) w.fixed_key<"note">().string(g.note);
    w.end_object();
}

void write_summary(JsonWriter& w, const ReconciliationSummary& s) {
    w.begin_object();
    w.fixed_key<"label1">().string(s.label1);
    w.fixed_key<"label2">().string(s.label2);
    w.fixed_key<"total_records_1">().integer(s.total_records_1);
    w.fixed_key<"total_records_2">().integer(s.total_records_2);
    // Sums go through number(), so one flagged as an integer is written without a decimal part,
    // while the percentages are always reals.
    w.fixed_key<"total_amount_1">().number(s.total_amount_1);
    w.fixed_key<"total_amount_2">().number(s.total_amount_2);
    w.fixed_key<"gross_difference">().number(s.gross_difference);
    w.fixed_key<"matched_records_1">().integer(s.matched_records_1);
    w.fixed_key<"matched_records_2">().integer(s.matched_records_2);
    w.fixed_key<"matched_amount_1">().number(s.matched_amount_1);
    w.fixed_key<"matched_amount_2">().number(s.matched_amount_2);
    w.fixed_key<"percentage_matched_1">().real(s.percentage_matched_1);
    w.fixed_key<"percentage_matched_2">().real(s.percentage_matched_2);
    w.fixed_key<"pending_records_1">().integer(s.pending_records_1);
    w.fixed_key<"pending_records_2">().integer(s.pending_records_2);
    w.fixed_key<"pending_amount_1">().number(s.pending_amount_1);
    w.fixed_key<"pending_amount_2">().number(s.pending_amount_2);
    w.fixed_key<"pending_difference">().number(s.pending_difference);
    w.fixed_key<"total_groups">().integer(s.total_groups);
    w.end_object();
}

}  // namespace recon
