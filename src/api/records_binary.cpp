/*
 * Packs the records from begin up to end into one binary string, column by column. An encoding is
 * chosen for each requested column first, because the JSON header that precedes the data has to
 * name the kinds and carry the dictionaries and prefixes. The sections are then written in the
 * same order as the header's entries, which is how a reader matches them. The chosen encodings
 * hold views into the records' own strings, so the records must stay unchanged until the result is
 * built.
 */
#include "api/records_binary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace recon {

namespace {

// put() copies values as they lie in memory, so the format's little-endian numbers depend on this.
static_assert(std::endian::native == std::endian::little, "the binary form is written in the host's byte order");

// Pads to a multiple of 8 counted from the start of the string: 13 bytes get 3 zeros. The outer %
// 8 keeps 16 bytes from getting 8 more.
void pad8(std::string& out) { out.append((8 - out.size() % 8) % 8, '\0'); }

template <typename T>
void put(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

// One section: its length, its bytes, padding. `fill` appends the bytes.
template <typename F>
void section(std::string& out, F&& fill) {
    // The length is known only after fill() has run, so a zero holds its place. An offset is kept
    // and not a pointer, because appending may move the string's buffer.
    const size_t at = out.size();
    put<uint64_t>(out, 0);
    fill();
    // Taken before the padding, so a reader gets the true byte count and must round up to 8 to
    // find the next section.
    const uint64_t len = out.size() - at - 8;
    std::memcpy(out.data() + at, &len, 8);
    pad8(out);
}

// Describes one column. `number` tells which function pointer is set; the other is null and must
// not be called.
struct Column {
    const char* name;
    bool number;
    double (*num)(const MovementRecord&);
    std::string_view (*text)(const MovementRecord&);
};

// An absent value and an empty text become the same empty view, so the output does not tell them
// apart.
std::string_view optional_text(const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); }

// The order here is the order of the header entries and sections, whatever order the caller names
// columns in.
const Column COLUMNS[] = {
    {"id", false, nullptr, [](const MovementRecord& r) { return std::string_view(r.id); }},
    {"row_index", true, [](const MovementRecord& r) { return static_cast<double>(r.row_index); }, nullptr},
    {"date", false, nullptr, [](const MovementRecord& r) { return optional_text(r.date); }},
    {"date_display", false, nullptr, [](const MovementRecord& r) { return std::string_view(r.date_display); }},
    {"concept", false, nullptr, [](const MovementRecord& r) { return std::string_view(r.concept_); }},
    {"ref", false, nullptr, [](const MovementRecord& r) { return std::string_view(r.ref); }},
    {"amount", true, [](const MovementRecord& r) { return r.amount; }, nullptr},
    {"status", false, nullptr, [](const MovementRecord& r) { return std::string_view(r.status); }},
    {"match_id", false, nullptr, [](const MovementRecord& r) { return optional_text(r.match_id); }},
    {"match_notes", false, nullptr, [](const MovementRecord& r) { return std::string_view(r.match_notes); }},
};

enum class Kind { f64, text, json, dict8, dict16, row_id };

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::f64: return "f64";
        case Kind::text: return "text";
        case Kind::json: return "json";
        case Kind::dict8: return "dict8";
        case Kind::dict16: return "dict16";
        case Kind::row_id: return "row_id";
    }
    return "text";
}

struct Encoding {
    Kind kind = Kind::text;
    // Views into the records, not copies.
    std::vector<std::string_view> dictionary;  // dict8 / dict16: the values by code
    std::vector<uint16_t> codes;
    std::string id_prefix;  // row_id: every id is this prefix and the row number
};

// Ids made of one prefix and the record's row number ("A1_17") are not sent.
std::optional<std::string> common_id_prefix(const RecordList& records, size_t begin, size_t end) {
    // With no records there is no id to take a prefix from.
    if (begin == end) return std::nullopt;
    std::string prefix;
    for (size_t i = begin; i < end; ++i) {
        const std::string& id = records[i].id;
        char digits[24];
        auto [p, ec] = std::to_chars(std::begin(digits), std::end(digits), records[i].row_index);
        const std::string_view number(digits, static_cast<size_t>(p - digits));
        // The id must end in its own row number with something in front: "A1_17" with row 17
        // leaves "A1_", but a bare "17" is refused.
        if (ec != std::errc() || id.size() <= number.size() || id.compare(id.size() - number.size(), number.size(), number) != 0)
            return std::nullopt;
        const std::string_view head(id.data(), id.size() - number.size());
        // The first record sets the prefix; a single later id that differs rules out the whole
        // column.
        if (i == begin) prefix = head;
        else if (head != prefix) return std::nullopt;
        // A prefix ending in a digit would make the id ambiguous to rebuild.
        if (!head.empty() && head.back() >= '0' && head.back() <= '9') return std::nullopt;
    }
    return prefix;
}

// A column of few distinct values goes as codes into a dictionary, when that
// is smaller. Columns of mostly different values are given up on early.
bool try_dictionary(const Column& col, const RecordList& records, size_t begin, size_t end, Encoding& e) {
    std::unordered_map<std::string_view, uint16_t> seen;
    // Size of the plain text form, counting one separator per value, to compare with at the end.
    size_t plain = 0;
    e.codes.clear();
    e.codes.reserve(end - begin);
    std::string_view last;
    uint16_t last_code = 0;
    for (size_t i = begin; i < end; ++i) {
        const std::string_view t = col.text(records[i]);
        plain += t.size() + 1;
        // Neighbours often repeat a value (the status, the day): no lookup.
        if (i != begin && t == last) {
            e.codes.push_back(last_code);
            continue;
        }
        auto it = seen.find(t);
        if (it == seen.end()) {
            // Keeps codes within uint16_t: a dictionary holds at most 65535 entries, with codes 0
            // to 65534.
            if (seen.size() == 65535) return false;
            const size_t done = i - begin;
            // From 1024 records on, the attempt ends once more than half are distinct: at 2000
            // records, 1001 values give up and 1000 go on.
            if (done >= 1024 && seen.size() * 2 > done) return false;
            // The size before insertion is the new code, and it equals the index at which the text
            // is then added to the dictionary.
            it = seen.emplace(t, static_cast<uint16_t>(seen.size())).first;
            e.dictionary.push_back(t);
        }
        e.codes.push_back(it->second);
        last = t;
        last_code = it->second;
    }
    size_t dict_bytes = 0;
    // The 4 extra bytes match the two quotes and the ", " that a value takes in the JSON header;
    // escapes are not counted.
    for (auto t : e.dictionary) dict_bytes += t.size() + 4;
    const bool small = e.dictionary.size() <= 256;
    // For 1000 records with three values of 7 bytes, plain is 8000 and the dictionary form 33 +
    // 1000 = 1033, so it wins with one byte per code. For an empty range both sides are 0, and the
    // column stays text.
    if (dict_bytes + (end - begin) * (small ? 1 : 2) >= plain) return false;
    e.kind = small ? Kind::dict8 : Kind::dict16;
    return true;
}

Encoding encoding_of(const Column& col, const RecordList& records, size_t begin, size_t end) {
    Encoding e;
    if (col.number) {
        e.kind = Kind::f64;
        return e;
    }
    for (size_t i = begin; i < end; ++i)
        if (col.text(records[i]).find('\0') != std::string_view::npos) {
            e.kind = Kind::json;
            return e;
        }
    if (std::string_view(col.name) == "id") {
        if (auto prefix = common_id_prefix(records, begin, end)) {
            e.kind = Kind::row_id;
            e.id_prefix = std::move(*prefix);
        }
        // Ids that share no prefix stay plain text; a dictionary is not tried for them.
        return e;
    }
    if (!try_dictionary(col, records, begin, end, e)) {
        // A failed attempt leaves some codes and dictionary entries behind, so the encoding starts
        // over as plain text.
        e = Encoding{};
    }
    return e;
}

}  // namespace

// Lets a caller check a name beforehand, since records_binary() passes over unknown names without
// an error.
bool is_records_binary_column(std::string_view name) {
    for (const Column& col : COLUMNS)
        if (name == col.name) return true;
    return false;
}

std::string records_binary(const std::function<void(JsonWriter&)>& header_keys, const RecordList& records, size_t begin,
                           size_t end, const std::vector<std::string>& only) {
    // Walking COLUMNS and not `only` fixes the order and makes a name given twice count once.
    std::vector<const Column*> columns;
    for (const Column& col : COLUMNS)
        if (only.empty() || std::find(only.begin(), only.end(), col.name) != only.end()) columns.push_back(&col);
    std::vector<Encoding> enc;
    // Feeds only the reserve below; a low estimate costs a reallocation, not correctness.
    size_t text_bytes = 0;
    for (const Column* c : columns) {
        const Column& col = *c;
        enc.push_back(encoding_of(col, records, begin, end));
        if (enc.back().kind == Kind::text || enc.back().kind == Kind::json)
            for (size_t i = begin; i < end; ++i) text_bytes += col.text(records[i]).size() + 1;
    }

    std::string header;
    {
        JsonWriter w(header);
        w.begin_object();
        // The callback runs inside the open object and must close whatever it opens, or "sections"
        // would land in the wrong container.
        header_keys(w);
        w.key("sections").begin_array();
        for (size_t c = 0; c < columns.size(); ++c) {
            const Encoding& e = enc[c];
            w.begin_array().string(columns[c]->name).string(kind_name(e.kind));
            if (e.kind == Kind::dict8 || e.kind == Kind::dict16) {
                w.begin_array();
                for (auto t : e.dictionary) w.string(t);
                w.end_array();
            } else if (e.kind == Kind::row_id) {
                w.string(e.id_prefix);
            }
            w.end_array();
        }
        w.end_array();
        w.end_object();
    }

    std::string out;
    out.reserve(16 + header.size() + text_bytes + (end - begin) * 24 + columns.size() * 16);
    out.append(RECORDS_BINARY_MAGIC);
    // The header's length without padding. Magic and length take 8 bytes, so a 13-byte header ends
    // at 21 and the first section starts at 24.
    put<uint32_t>(out, static_cast<uint32_t>(header.size()));
    out += header;
    pad8(out);
    for (size_t c = 0; c < columns.size(); ++c) {
        const Column& col = *columns[c];
        const Encoding& e = enc[c];
        section(out, [&] {
            switch (e.kind) {
                case Kind::f64:
                    for (size_t i = begin; i < end; ++i) put<double>(out, col.num(records[i]));
                    break;
                case Kind::json: {
                    // A new writer on the same string only appends, so what is already there stays
                    // as it is.
                    JsonWriter w(out);
                    w.begin_array();
                    for (size_t i = begin; i < end; ++i) w.string(col.text(records[i]));
                    w.end_array();
                    break;
                }
                case Kind::dict8:
                    // dict8 is chosen for at most 256 entries, so the codes fit one byte.
                    for (uint16_t code : e.codes) out += static_cast<char>(static_cast<uint8_t>(code));
                    break;
                case Kind::dict16:
                    for (uint16_t code : e.codes) put<uint16_t>(out, code);
                    break;
                // The section is still written, with length 0, so that sections stay in step with
                // the header's entries.
                case Kind::row_id:
                    break;
                case Kind::text:
                    for (size_t i = begin; i < end; ++i) {
                        // NUL goes between values and not after the last: "a", "" and "b" become
                        // a, NUL, NUL, b.
                        if (i != begin) out += '\0';
                        out += col.text(records[i]);
                    }
                    break;
            }
        });
    }
    return out;
}

}  // namespace recon
