// Packs named parts into a ZIP archive in memory (stored, not deflated), so a
// fuzz target can hand a reader a well-formed package around mutated parts:
// mutated ZIP bytes almost never get past the archive's checksums.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

inline std::string pack_stored_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) return {};
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(src);
        zip_source_free(src);
        return {};
    }
    for (const auto& [name, content] : parts) {
        zip_source_t* s = zip_source_buffer(za, content.data(), content.size(), 0);
        zip_int64_t idx = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            if (s) zip_source_free(s);
            continue;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    std::string out;
    if (zip_close(za) == 0 && zip_source_open(src) == 0) {
        char buf[1 << 14];
        zip_int64_t n;
        while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        zip_source_close(src);
    } else {
        zip_discard(za);
    }
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

// Splits `rest` at "|||" into at most `count` pieces (missing ones empty).
inline std::vector<std::string> split_parts(std::string_view rest, size_t count) {
    std::vector<std::string> pieces;
    for (size_t at; pieces.size() + 1 < count && (at = rest.find("|||")) != std::string_view::npos;) {
        pieces.emplace_back(rest.substr(0, at));
        rest = rest.substr(at + 3);
    }
    pieces.emplace_back(rest);
    pieces.resize(count);
    return pieces;
}

}  // namespace fuzz
