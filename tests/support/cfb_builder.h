// Builds compound files (OLE2) in memory for the reader tests: any set of
// named streams, 512- or 4096-byte sectors, small streams in the mini stream,
// and optionally more FAT sectors than needed so that the DIFAT chain beyond
// the header is used. The layout is returned so tests can damage it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cfb_builder {

// These four values stand in FAT entries in place of a next sector number. FREE also serves as the
// empty link in directory entries.
inline constexpr uint32_t FREE = 0xFFFFFFFF;
inline constexpr uint32_t END = 0xFFFFFFFE;
inline constexpr uint32_t FATSECT = 0xFFFFFFFD;
inline constexpr uint32_t DIFSECT = 0xFFFFFFFC;

struct Options {
    uint32_t sector_size = 512;
    // A lower bound. Anything above 109 overflows the header's list and brings in DIFAT sectors.
    uint32_t min_fat_sectors = 0;
};

struct Image {
    std::string bytes;
    uint32_t sector_size = 512;
    std::vector<uint32_t> fat_sectors;
    std::vector<uint32_t> difat_sectors;
    uint32_t dir_start = END;
    uint32_t minifat_start = END;
    std::map<std::string, uint32_t> start;  // first (mini) sector of each stream
    std::map<std::string, uint32_t> entry;  // directory index of each stream

    // The header takes up the first sector-sized block, so sector 0 starts at 512 or 4096 and not
    // at 0.
    size_t sector_offset(uint32_t s) const { return (static_cast<size_t>(s) + 1) * sector_size; }
    // Copies in the host's byte order, which is the file's order on little-endian machines. The
    // offset is not checked.
    void put_u32(size_t off, uint32_t v) { std::memcpy(bytes.data() + off, &v, 4); }
    uint32_t get_u32(size_t off) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + off, 4);
        return v;
    }
    // Finds the FAT sector that holds the entry, then the slot in it: with 512-byte sectors, entry
    // 130 is slot 2 of the second FAT sector. An index beyond the table makes at() throw.
    void set_fat(uint32_t index, uint32_t value) {
        uint32_t per = sector_size / 4;
        put_u32(sector_offset(fat_sectors.at(index / per)) + (index % per) * 4, value);
    }
    uint32_t fat(uint32_t index) const {
        uint32_t per = sector_size / 4;
        return get_u32(sector_offset(fat_sectors.at(index / per)) + (index % per) * 4);
    }
    void set_minifat(uint32_t index, uint32_t value) {
        put_u32(sector_offset(minifat_start) + index * 4, value);  // first mini FAT sector only
    }
    // Entries are 128 bytes, so a 512-byte sector holds four and entry 5 is the second one of the
    // second directory sector.
    size_t entry_offset(uint32_t index) const {
        uint32_t per = sector_size / 128;
        // The directory is laid out in consecutive sectors.
        return sector_offset(dir_start + index / per) + (index % per) * 128;
    }
};

// Zero gives zero, so an empty stream takes no sector at all. The divisor must not be zero.
inline uint32_t ceil_div(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// Streams of 4096 bytes or more go to regular sectors, smaller ones to the
// mini stream. Stream names must be ASCII.
inline Image build(const std::vector<std::pair<std::string, std::string>>& streams, Options opt = {}) {
    const uint32_t ss = opt.sector_size;
    const uint32_t per = ss / 4;
    Image img;
    img.sector_size = ss;

    // Everything is counted before anything is placed, because the size of the FAT depends on the
    // number of all other sectors.
    uint32_t mini_sectors = 0, big_sectors = 0;
    for (const auto& [name, data] : streams) {
        if (data.size() < 4096)
            mini_sectors += ceil_div(data.size(), 64);
        else
            big_sectors += ceil_div(data.size(), ss);
    }
    // One entry more than there are streams, for the root.
    const uint32_t n_dir = ceil_div((streams.size() + 1) * 128, ss);
    const uint32_t n_ministream = ceil_div(static_cast<uint64_t>(mini_sectors) * 64, ss);
    const uint32_t n_minifat = ceil_div(static_cast<uint64_t>(mini_sectors) * 4, ss);
    const uint32_t data_sectors = n_dir + n_ministream + n_minifat + big_sectors;

    // The FAT must also describe its own sectors and the DIFAT's, so its size is searched for
    // upwards. With 512-byte sectors one FAT sector has 128 entries: 127 data sectors still fit,
    // 128 need a second.
    uint32_t f = 1, d = 0;
    for (;; ++f) {
        uint32_t fat_count = std::max(f, opt.min_fat_sectors);
        // The header lists 109 FAT sectors, and each DIFAT sector lists per - 1 more: with
        // 512-byte sectors, 110 to 236 FAT sectors need one.
        d = fat_count > 109 ? ceil_div(fat_count - 109, per - 1) : 0;
        if (static_cast<uint64_t>(fat_count) * per >= static_cast<uint64_t>(fat_count) + d + data_sectors) {
            f = fat_count;
            break;
        }
    }
    const uint32_t total = f + d + data_sectors;
    std::vector<uint32_t> fat(static_cast<size_t>(f) * per, FREE);
    uint32_t next = 0;
    // Takes the next count sectors in a row, links each to its successor and ends the last with
    // END. A count of zero takes nothing and returns END. Since it advances next, the order of the
    // calls is the order in the file.
    auto chain = [&](uint32_t count) {
        uint32_t first = count ? next : END;
        for (uint32_t i = 0; i < count; ++i) fat[next + i] = i + 1 < count ? next + i + 1 : END;
        next += count;
        return first;
    };
    for (uint32_t i = 0; i < f; ++i) {
        img.fat_sectors.push_back(next);
        fat[next++] = FATSECT;
    }
    for (uint32_t i = 0; i < d; ++i) {
        img.difat_sectors.push_back(next);
        fat[next++] = DIFSECT;
    }
    img.dir_start = chain(n_dir);
    img.minifat_start = chain(n_minifat);
    const uint32_t ministream_start = chain(n_ministream);

    // One block more than the sectors, for the header. The zero fill also pads streams that end
    // inside a sector.
    img.bytes.assign(static_cast<size_t>(total + 1) * ss, '\0');
    auto put = [&](size_t off, uint32_t v) { img.put_u32(off, v); };
    auto put16 = [&](size_t off, uint16_t v) { std::memcpy(img.bytes.data() + off, &v, 2); };

    // Streams: directory entries, mini sectors, big chains.
    std::vector<uint32_t> minifat(static_cast<size_t>(n_minifat) * per, FREE);
    uint32_t next_mini = 0;
    struct Entry {
        std::string name;
        uint8_t type;
        uint32_t start;
        uint64_t size;
    };
    std::vector<Entry> entries;
    // The root's start and size describe the mini stream, the container for the small streams'
    // data.
    entries.push_back(
        {"Root Entry", 5, n_ministream ? ministream_start : END, static_cast<uint64_t>(mini_sectors) * 64});
    for (const auto& [name, data] : streams) {
        uint32_t first;
        if (data.size() < 4096) {
            uint32_t count = ceil_div(data.size(), 64);
            first = count ? next_mini : END;
            for (uint32_t i = 0; i < count; ++i) {
                minifat[next_mini + i] = i + 1 < count ? next_mini + i + 1 : END;
                // Maps a mini sector to its place in the file. With 512-byte sectors, mini sector
                // 9 is at 576, which is 64 bytes into the second sector of the mini stream. Plain
                // addition works because that stream lies in consecutive sectors.
                size_t mini_off = static_cast<size_t>(next_mini + i) * 64;
                size_t off = img.sector_offset(ministream_start + static_cast<uint32_t>(mini_off / ss)) +
                             mini_off % ss;
                size_t len = std::min<size_t>(64, data.size() - i * 64);
                std::memcpy(img.bytes.data() + off, data.data() + i * 64, len);
            }
            next_mini += count;
        } else {
            // Extends the FAT in memory, which is why the FAT is written out only after this loop.
            first = chain(ceil_div(data.size(), ss));
            for (size_t i = 0; i < data.size(); i += ss)
                std::memcpy(img.bytes.data() + img.sector_offset(first + static_cast<uint32_t>(i / ss)),
                            data.data() + i, std::min<size_t>(ss, data.size() - i));
        }
        img.start[name] = first;
        // Taken before the entry is added, so the first stream gets 1, after the root at 0. A
        // repeated name overwrites the earlier positions in both maps.
        img.entry[name] = static_cast<uint32_t>(entries.size());
        entries.push_back({name, 2, first, data.size()});
    }

    for (size_t i = 0; i < entries.size(); ++i) {
        size_t off = img.entry_offset(static_cast<uint32_t>(i));
        const Entry& e = entries[i];
        // Each ASCII character becomes one 16-bit unit. A name field has room for 31 of them and a
        // terminator, which the zero fill supplies.
        for (size_t k = 0; k < e.name.size() && k < 31; ++k)
            put16(off + 2 * k, static_cast<uint8_t>(e.name[k]));
        // The length is in bytes and includes the terminator: eight characters give 18.
        put16(off + 0x40, static_cast<uint16_t>((std::min<size_t>(e.name.size(), 31) + 1) * 2));
        img.bytes[off + 0x42] = static_cast<char>(e.type);
        img.bytes[off + 0x43] = 1;  // black
        put(off + 0x44, FREE);
        // A right-leaning chain of siblings under the root.
        put(off + 0x48, i >= 1 && i + 1 < entries.size() ? static_cast<uint32_t>(i + 1) : FREE);
        // The root points to the first stream, from which the sibling links reach the others.
        put(off + 0x4C, i == 0 && entries.size() > 1 ? 1u : FREE);
        put(off + 0x74, e.start);
        put(off + 0x78, static_cast<uint32_t>(e.size));
        put(off + 0x7C, static_cast<uint32_t>(e.size >> 32));
    }
    // Unused directory slots.
    for (size_t i = entries.size(); i < static_cast<size_t>(n_dir) * (ss / 128); ++i) {
        size_t off = img.entry_offset(static_cast<uint32_t>(i));
        // The links need FREE explicitly, since the zero already there would point to entry 0.
        put(off + 0x44, FREE);
        put(off + 0x48, FREE);
        put(off + 0x4C, FREE);
    }
    // Without small streams the table is empty and the loop does not run, so the END in
    // minifat_start is never used as a sector number.
    for (size_t i = 0; i < minifat.size(); ++i)
        put(img.sector_offset(img.minifat_start + static_cast<uint32_t>(i / per)) + (i % per) * 4,
            minifat[i]);
    for (size_t i = 0; i < fat.size(); ++i)
        put(img.sector_offset(img.fat_sectors[i / per]) + (i % per) * 4, fat[i]);

    // DIFAT: the header's 109 slots, then DIFAT sectors of per-1 ids and a link.
    for (uint32_t i = 0; i < 109; ++i) put(0x4C + 4 * i, i < f ? img.fat_sectors[i] : FREE);
    for (uint32_t k = 0; k < d; ++k) {
        size_t off = img.sector_offset(img.difat_sectors[k]);
        for (uint32_t i = 0; i < per - 1; ++i) {
            // Continues after the header's 109: with 512-byte sectors the first DIFAT sector holds
            // numbers 109 to 235 and the second starts at 236.
            uint32_t idx = 109 + k * (per - 1) + i;
            put(off + 4 * i, idx < f ? img.fat_sectors[idx] : FREE);
        }
        put(off + 4 * (per - 1), k + 1 < d ? img.difat_sectors[k + 1] : END);
    }

    const char sig[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    std::memcpy(img.bytes.data(), sig, 8);
    put16(0x18, 0x3E);
    // Version, sector shift and directory count go together: 512 bytes means version 3, shift 9
    // and a count of 0; otherwise version 4, shift 12 (4096 bytes) and the real count are written.
    put16(0x1A, ss == 512 ? 3 : 4);
    put16(0x1C, 0xFFFE);
    put16(0x1E, ss == 512 ? 9 : 12);
    put16(0x20, 6);
    put(0x28, ss == 512 ? 0 : n_dir);
    put(0x2C, f);
    put(0x30, img.dir_start);
    // Must equal the size limit used above to choose between mini and regular sectors, or a reader
    // would look for a stream in the wrong place.
    put(0x38, 4096);
    put(0x3C, n_minifat ? img.minifat_start : END);
    put(0x40, n_minifat);
    put(0x44, d ? img.difat_sectors[0] : END);
    put(0x48, d);
    return img;
}

}  // namespace cfb_builder
