// The straightforward JSON writer the program used before its fast form:
// values appended piece by piece, strings escaped byte by byte, reals through
// std::string temporaries. Tests compare the program's writer with it on
// random input, so that both stay byte for byte the same.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/normalize.h"
#include "intake/records.h"
#include "workbook/cell_table.h"
#include "workbook/cell_value.h"

namespace recon::reference {

// Lays out the digits by hand from their scientific form: fixed notation for decimal exponents
// from -4 to 15, exponent notation outside that range. A fixed result always carries a decimal
// point, so 1500 becomes "1500.0" and can't be mistaken for an integer. The nan and inf texts are
// not JSON; Writer::real keeps them out of its output.
inline void append_real(std::string& out, double x) {
    if (std::isnan(x)) { out += "nan"; return; }
    if (std::isinf(x)) { out += x < 0 ? "-inf" : "inf"; return; }
    // -0.0 == 0.0 holds, so only signbit can tell the two zeros apart.
    if (x == 0.0) { out += std::signbit(x) ? "-0.0" : "0.0"; return; }

    // Shortest digits in scientific form: "d[.ddd]e[+-]XX".
    char buf[64];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // double. It writes no terminating zero, so the length must come from res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    bool negative = false;
    if (!sci.empty() && sci[0] == '-') { negative = true; sci.remove_prefix(1); }
    size_t epos = sci.find('e');
    std::string digits;
    // Dropping the point leaves bare digits with the first one worth 10^exp10: 1490.5 is
    // "1.4905e+03", which gives digits "14905" and exp10 3.
    for (char c : sci.substr(0, epos)) if (c != '.') digits += c;
    int exp10 = std::atoi(std::string(sci.substr(epos + 1)).c_str());

    if (negative) out += '-';
    // 1e16 becomes "1e+16" and 0.00001 becomes "1e-05"; the exponent gets at least two digits and
    // always a sign.
    if (exp10 >= 16 || exp10 < -4) {
        out += digits[0];
        if (digits.size() > 1) { out += '.'; out.append(digits, 1, std::string::npos); }
        out += 'e';
        out += exp10 < 0 ? '-' : '+';
        int a = std::abs(exp10);
        if (a < 10) out += '0';
        out += std::to_string(a);
        return;
    }
    // 0.05 has digits "5" and exp10 -2, so one zero goes between "0." and the digits.
    if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
        return;
    }
    // For 1490.5 int_len is 4, which splits "14905" into "1490" and "5". For 1500 the digits are
    // only "15", so two zeros fill up the integer part before ".0".
    size_t int_len = static_cast<size_t>(exp10) + 1;
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len, std::string::npos);
    }
}

// The fraction appears only when it is not zero, and then with all six digits: 5 microseconds
// print as ".000005".
inline std::string datetime_text(const DateTime& dt) {
    char buf[64];
    if (dt.microsecond) {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%06u", dt.year, dt.month, dt.day,
                      dt.hour, dt.minute, dt.second, dt.microsecond);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", dt.year, dt.month, dt.day, dt.hour,
                      dt.minute, dt.second);
    }
    return buf;
}

// Appends to a string owned by the caller, which must outlive the writer. Nesting is not checked:
// each begin needs its matching end, and inside an object each value must follow a key.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view k);
    Writer& string(std::string_view s);
    Writer& integer(int64_t v);
    Writer& real(double v);
    Writer& number(SumValue v);
    Writer& boolean(bool v);
    Writer& null();
    Writer& value(const nlohmann::ordered_json& v);
    Writer& value(const CellValue& v);

private:
    void before_value();
    std::string& out_;
    // One flag per open container, innermost last; true until that container gets its first
    // element.
    std::vector<bool> first_;
    bool after_key_ = false;
};

// Declared ahead of its definition because key and string already call it.
void append_json_string(std::string& out, std::string_view s);

// Decides the separator for whatever is written next. In {"a": 1, "b": 2} the key "a" clears the
// first flag, the 1 only uses up after_key_, and the key "b" finds the flag cleared and writes ",
// ". Outside any container nothing is written between values.
inline void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ", ";
        first_.back() = false;
    }
}

inline Writer& Writer::begin_object() {
    before_value();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

// No before_value here, because the container was already counted as an element of its parent when
// it began. Popping restores the parent's flag, and needs an open container.
inline Writer& Writer::end_object() {
    first_.pop_back();
    out_ += '}';
    return *this;
}

inline Writer& Writer::begin_array() {
    before_value();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

inline Writer& Writer::end_array() {
    first_.pop_back();
    out_ += ']';
    return *this;
}

// The comma belongs to the key, not to its value, so after_key_ tells the next before_value to add
// nothing.
inline Writer& Writer::key(std::string_view k) {
    before_value();
    append_json_string(out_, k);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

inline Writer& Writer::string(std::string_view s) {
    before_value();
    append_json_string(out_, s);
    return *this;
}

inline Writer& Writer::integer(int64_t v) {
    before_value();
    out_ += std::to_string(v);
    return *this;
}

// JSON has no form for NaN or the infinities, so they become null.
inline Writer& Writer::real(double v) {
    before_value();
    if (std::isfinite(v))
        append_real(out_, v);
    else
        out_ += "null";
    return *this;
}

// The is_int flag picks the form: a sum of 3 prints as "3" when set and as "3.0" when not.
inline Writer& Writer::number(SumValue v) {
    if (v.is_int) return integer(static_cast<int64_t>(v.value));
    return real(v.value);
}

inline Writer& Writer::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

inline Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

// Recurses through arrays and objects; ordered_json iterates members in insertion order, so the
// output keeps that order.
inline Writer& Writer::value(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded: return null();
        case T::boolean: return boolean(v.get<bool>());
        case T::number_integer: return integer(v.get<int64_t>());
        // Written directly because integer takes an int64_t, and values above its maximum would
        // come out negative.
        case T::number_unsigned: {
            before_value();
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

inline Writer& Writer::value(const CellValue& v) {
    switch (kind_of(v)) {
        case CellKind::missing: return null();
        case CellKind::integer: return integer(std::get<int64_t>(v));
        case CellKind::real: return real(std::get<double>(v));
        case CellKind::text: return string(std::get<std::string>(v));
        case CellKind::datetime: return string(datetime_text(std::get<DateTime>(v)));
        case CellKind::boolean: return boolean(std::get<bool>(v));
    }
    return *this;
}

// Length of a valid UTF-8 sequence starting at s[i], or 0.
inline size_t utf8_sequence_length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 up would
    // exceed U+10FFFF, so both fall through to 0.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    // Must come before the loop, which reads len - 1 bytes beyond i.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms: E0 80 80 has the right bit pattern but decodes to 0, below the 0x800
    // where three bytes begin.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // Surrogate halves are not characters in UTF-8, so ED A0 80 (U+D800) is refused.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

inline void append_json_string(std::string& out, std::string_view s) {
    static const char* HEX = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t len = utf8_sequence_length(s, i);
            if (len == 0) {
                // Writes U+FFFD and moves on by a single byte, so the rest of a broken sequence is
                // examined again: a text ending in E2 82 gives two replacement characters.
                out += "\xEF\xBF\xBD";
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

inline void write_items(Writer& w, const std::vector<Json>& items) {
    w.begin_array();
    for (const auto& it : items) w.value(it);
    w.end_array();
}

// The cells of a table row as records used to keep a copy of them for
// original_data: through the table's row view, then missing cells and NaN
// as "", dates as DD/MM/YYYY, integers of an all-integer table as texts.
inline std::vector<std::pair<std::string, CellValue>> copied_row(const CellTable& table, size_t row) {
    std::vector<std::pair<std::string, CellValue>> out;
    const bool all_integer = table.row_view() == CellTable::RowView::all_integer;
    for (size_t c = 0; c < table.column_count(); ++c) {
        // Works on its own copy, so the table stays unchanged. Each replacement is computed before
        // v is overwritten, which matters for the integer case, where i points into v.
        CellValue v = table.cell(row, c);
        if (is_missing(v))
            v = std::string();
        else if (const auto* d = std::get_if<double>(&v); d && std::isnan(*d))
            v = std::string();
        else if (std::holds_alternative<DateTime>(v))
            v = parse_date(v).second;
        else if (const auto* i = std::get_if<int64_t>(&v); i && all_integer)
            v = std::to_string(*i);
        out.emplace_back(table.columns[c], std::move(v));
    }
    return out;
}

// `original`: the record's original_data, in order.
inline void write_record(Writer& w, const MovementRecord& r,
                         const std::vector<std::pair<std::string, CellValue>>& original) {
    // The order of the keys is part of the result, since the text is compared byte for byte. An
    // absent date or match_id still gets its key, with null as the value.
    w.begin_object();
    w.key("id").string(r.id);
    w.key("row_index").integer(r.row_index);
    w.key("date");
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
    write_items(w, r.matched_with.items());
    w.key("match_notes").string(r.match_notes);
    w.key("original_data").begin_object();
    // Pairs are written as they come, so a repeated column name would give a repeated key.
    for (const auto& [name, value] : original) {
        w.key(name);
        w.value(value);
    }
    // The first call closes original_data, the second the record itself.
    w.end_object();
    w.end_object();
}

}  // namespace recon::reference
