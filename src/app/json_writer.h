// The JSON output form of every reply: ", " between items, ": " after keys,
// non-ASCII written as itself, reals in their shortest round-trip form.
// Values are written straight into one string, without an intermediate tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/cell_value.h"
#include "reconciler/records.h"
#include "workbook/cell_table.h"

namespace recon {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view k);
    // A key of printable ASCII without '"' or '\\' (the fixed keys of the
    // replies), written without looking at its characters.
    JsonWriter& plain_key(std::string_view k);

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
