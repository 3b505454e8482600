// A ZIP package opened from memory (the container of .xlsx, .xlsm and .xlsb
// workbooks), with limits on what it may unpack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace recon {

// Largest uncompressed size accepted for one entry, and for all entries read
// from one package together.
inline constexpr uint64_t MAX_ZIP_ENTRY_BYTES = 1ULL << 30;
inline constexpr uint64_t MAX_ZIP_TOTAL_BYTES = 2ULL << 30;
// Entries above this size must not expand more than MAX_ZIP_RATIO times.
inline constexpr uint64_t ZIP_RATIO_CHECK_BYTES = 64ULL << 20;
inline constexpr uint64_t MAX_ZIP_RATIO = 1000;

// What a part is for. Each role has its own cap on the inflated size: the
// small descriptive parts are parsed whole and can never be large in a real
// workbook; worksheets and shared strings are read in slices.
enum class PartRole { content_types, relationships, workbook, styles, shared_strings, sheet };

// Largest inflated size accepted for a part of that role.
uint64_t part_size_cap(PartRole role);

struct ZipPackage {
    struct Archive;
    std::unique_ptr<Archive> archive;
    uint64_t bytes_read = 0;     // uncompressed bytes handed out so far
    uint64_t archive_bytes = 0;  // the package's own size

    ZipPackage();
    ~ZipPackage();
    ZipPackage(ZipPackage&&) noexcept;
    ZipPackage& operator=(ZipPackage&&) noexcept;
};

// Opens a package over `bytes`, which must outlive it; nullopt when the bytes
// are not a readable ZIP archive (the reason goes to `why` when given).
std::optional<ZipPackage> open_zip_package(std::string_view bytes, std::string* why = nullptr);

// Whether an entry of that name exists (compared without regard to case, as
// package part names are).
bool zip_has_entry(const ZipPackage& pkg, std::string_view name);

// The uncompressed content of an entry; nullopt when there is no such entry.
// Throws std::runtime_error when the entry is damaged, encrypted or exceeds
// the limits above or the cap of its role; inflating stops at the cap
// whatever sizes the package declares.
std::optional<std::string> read_zip_entry(ZipPackage& pkg, std::string_view name, PartRole role);

}  // namespace recon
