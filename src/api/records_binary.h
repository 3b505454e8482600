// A window's grid columns in a binary form the page reads without parsing
// JSON: "CRB1", the byte length of a JSON header (u32, little-endian), the
// header, then one section per column, each an 8-byte aligned u64 byte
// length followed by its bytes. The header's "sections" lists every column
// as [name, kind, detail]:
//   "f64"     little-endian doubles;
//   "text"    UTF-8 texts joined by NUL (absent values as empty texts);
//   "dict8"   one byte per record, the code of its text in the dictionary
//             given as detail; "dict16" the same with u16 codes;
//   "row_id"  nothing: every id is the detail (a prefix) and the row number;
//   "json"    a JSON array, for a text column that holds a NUL itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/json_writer.h"

#include "intake/records.h"

namespace recon {

inline constexpr std::string_view RECORDS_BINARY_MAGIC = "CRB1";

// `header` writes the header's own keys into its open object; the key
// "sections", listing each section as [name, kind], is added after them.
// `only`, when not empty, names the columns to write (in their usual order).
std::string records_binary(const std::function<void(JsonWriter&)>& header, const RecordList& records, size_t begin,
                           size_t end, const std::vector<std::string>& only = {});

// Whether `name` is one of the columns of the binary form.
bool is_records_binary_column(std::string_view name);

}  // namespace recon
