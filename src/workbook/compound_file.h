// Compound File Binary (OLE2) containers: the storage format of legacy .xls
// workbooks. Reads the header, the FAT and DIFAT chains, the mini stream and
// the directory, and gives a named stream's bytes. Every chain is bounded and
// checked for loops; malformed containers throw std::runtime_error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recon {

inline constexpr uint32_t CFB_FREE_SECTOR = 0xFFFFFFFF;
inline constexpr uint32_t CFB_END_OF_CHAIN = 0xFFFFFFFE;
inline constexpr uint32_t CFB_FAT_SECTOR = 0xFFFFFFFD;
inline constexpr uint32_t CFB_DIFAT_SECTOR = 0xFFFFFFFC;
inline constexpr uint32_t CFB_NO_STREAM = 0xFFFFFFFF;

enum class CfbEntryType : uint8_t { unused = 0, storage = 1, stream = 2, root = 5 };

struct CfbEntry {
    std::string name;  // UTF-8
    CfbEntryType type = CfbEntryType::unused;
    uint32_t left = CFB_NO_STREAM, right = CFB_NO_STREAM, child = CFB_NO_STREAM;
    uint32_t start = CFB_END_OF_CHAIN;
    uint64_t size = 0;
};

struct CompoundFile {
    std::string_view data;  // the whole container; must outlive this
    uint32_t sector_size = 512;
    uint32_t mini_sector_size = 64;
    uint32_t mini_cutoff = 4096;    // streams smaller than this live in the mini stream
    std::vector<uint32_t> fat;      // sector allocation table
    std::vector<uint32_t> minifat;  // mini sector allocation table
    std::vector<CfbEntry> entries;  // directory, entry 0 is the root
    std::string mini_stream;        // the root entry's stream
};

// True when the bytes start with the compound file signature.
bool is_compound_file(std::string_view bytes);

// Parses the container structure. Throws std::runtime_error when malformed.
CompoundFile open_compound_file(std::string_view bytes);

// Index of the stream named `name` (ASCII case-insensitive) directly under
// the root storage, if any.
std::optional<uint32_t> find_root_stream(const CompoundFile& cf, std::string_view name);

// The full content of a stream entry. Throws std::runtime_error when its
// chain is broken, loops or is shorter than the stream's size.
std::string read_compound_stream(const CompoundFile& cf, uint32_t entry);

}  // namespace recon
