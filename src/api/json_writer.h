// The JSON output form of every reply: ", " between items, ": " after keys,
// non-ASCII written as itself, reals in their shortest round-trip form.
// Values are written straight into one string, without an intermediate tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/cell_value.h"
#include "intake/records.h"
#include "workbook/cell_table.h"

namespace recon {

// The text `, "k": ` of a key of printable ASCII without '"' or '\\', built
// at compile time; a key that would need escaping does not compile.
template <size_t N>
struct FixedKeyText {
    static constexpr size_t SIZE = N + 5;  // ", \"" + the key's N - 1 characters + "\": "
    char text[SIZE]{};

    consteval FixedKeyText(const char (&k)[N]) {
        text[0] = ',';
        text[1] = ' ';
        text[2] = '"';
        for (size_t i = 0; i + 1 < N; ++i) {
            if (k[i] < 0x20 || k[i] > 0x7E || k[i] == '"' || k[i] == '\\') throw "a fixed key is plain ASCII";
            text[3 + i] = k[i];
        }
        text[N + 2] = '"';
        text[N + 3] = ':';
        text[N + 4] = ' ';
    }
};

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view k);
    // One of the fixed keys of the replies, written as a piece of text made
    // when the program is compiled: w.fixed_key<"row_index">().
    template <FixedKeyText K>
    JsonWriter& fixed_key() {
        if (!first_.empty() && !std::exchange(first_.back(), 0))
            out_.append(K.text, K.SIZE);  // with the ", " that follows the previous item
        else
            out_.append(K.text + 2, K.SIZE - 2);
        after_key_ = true;
        return *this;
    }

    JsonWriter& string(std::string_view s);
    JsonWriter& integer(int64_t v);
    JsonWriter& real(double v);  // non-finite values are written as null
    JsonWriter& number(SumValue v);  // "0" for the empty sum, a real otherwise
    JsonWriter& cents(int64_t v);    // an amount of whole cents with two decimals: 123456 -> 1234.56
    JsonWriter& boolean(bool v);
    JsonWriter& null();
    JsonWriter& value(const nlohmann::ordered_json& v);
    JsonWriter& value(const CellValue& v);  // missing -> null

    // Convenience: key followed by a value.
    template <typename F>
    JsonWriter& field(std::string_view k, F&& write) {
        key(k);
        write(*this);
        return *this;
    }

private:
    void before_value();
    std::string& out_;
    std::vector<char> first_;  // one entry per open container: nothing written in it yet
    bool after_key_ = false;
};

// Appends s as a JSON string literal (quotes included). Invalid UTF-8 bytes
// are replaced by U+FFFD so that the output stays valid.
void append_json_string(std::string& out, std::string_view s);

// `source`: the table the record was read from, for its original_data
// (written empty without one).
void write_record(JsonWriter& w, const MovementRecord& r, const CellTable* source);
void write_group(JsonWriter& w, const MatchGroup& g);
void write_summary(JsonWriter& w, const ReconciliationSummary& s);

}  // namespace recon
