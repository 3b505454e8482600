/*
 * Opens an OLE2 container held in memory and hands out the bytes of its streams. Opening checks
 * the header, then builds the FAT, since the directory, the mini FAT and the mini stream are all
 * reached by following chains through it. The result is a CompoundFile that views the caller's
 * bytes but owns its tables and its copy of the mini stream. A caller looks up a stream's
 * directory index by name and passes that index on to be read; the stream's size decides which of
 * the two allocation tables leads to its bytes.
 */
#include "workbook/compound_file.h"

#include <stdexcept>

#include "workbook/byte_reader.h"

namespace recon {

namespace {

constexpr std::string_view CFB_SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr size_t HEADER_SIZE = 512;
constexpr size_t DIR_ENTRY_SIZE = 128;
constexpr uint32_t HEADER_DIFAT_ENTRIES = 109;

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("Archivo .xls dañado (contenedor OLE2): " + why + ".");
}

// Number of sectors that start inside the file; the last may be short.
size_t sector_count(const CompoundFile& cf) {
    // The header takes up one whole sector, so it is left out of the count. With 512-byte sectors,
    // 1536 bytes give 1535 / 512 = 2 sectors, and one byte more gives 3, the last holding a single
    // byte. The data must be longer than one sector, or the unsigned arithmetic gives no usable
    // count; open_compound_file checks this first.
    return (cf.data.size() - cf.sector_size + cf.sector_size - 1) / cf.sector_size;
}

std::string_view sector_bytes(const CompoundFile& cf, uint32_t sector) {
    if (sector >= sector_count(cf)) fail("sector fuera del archivo");
    // Sector 0 follows the header sector, hence the + 1: with 512-byte sectors, sector 2 starts at
    // byte 1536. The view is shorter than a sector when the file ends inside it, so callers that
    // need a full one check its size.
    size_t off = (static_cast<size_t>(sector) + 1) * cf.sector_size;
    return cf.data.substr(off, cf.sector_size);
}

// Follows a chain through an allocation table. Stops at the end marker;
// throws on an index outside the table, a special value inside the chain or a
// sector visited twice (a loop). A chain can never be longer than the table.
std::vector<uint32_t> follow_chain(const std::vector<uint32_t>& table, uint32_t start, const char* what) {
    std::vector<uint32_t> chain;
    if (start == CFB_END_OF_CHAIN) return chain;
    // One flag per table entry bounds the walk: a chain either ends or meets a flagged sector
    // after at most table.size() steps.
    std::vector<bool> seen(table.size(), false);
    uint32_t cur = start;
    while (cur != CFB_END_OF_CHAIN) {
        // The special markers are huge numbers, so a free or FAT marker in the middle of a chain
        // fails this same range check.
        if (cur >= table.size()) fail(std::string("cadena de ") + what + " con un sector inválido");
        if (seen[cur]) fail(std::string("cadena de ") + what + " en bucle");
        seen[cur] = true;
        chain.push_back(cur);
        cur = table[cur];
    }
    return chain;
}

void append_table(std::vector<uint32_t>& table, std::string_view bytes) {
    // Entries are appended in order because an entry's position in the table is the number of the
    // sector it describes. One to three bytes left over at the end of a short sector are dropped.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) table.push_back(load_u32le(bytes.data() + i));
}

// Concatenates the sectors of a FAT chain, cut to `size` bytes.
std::string read_fat_chain(const CompoundFile& cf, uint32_t start, uint64_t size, const char* what) {
    // Tested before anything is reserved, so a forged 64-bit size cannot ask for more memory than
    // the file itself takes.
    if (size > cf.data.size()) fail(std::string(what) + " más grande que el archivo");
    std::vector<uint32_t> chain = follow_chain(cf.fat, start, what);
    if (size > static_cast<uint64_t>(chain.size()) * cf.sector_size)
        fail(std::string(what) + " más largo que su cadena de sectores");
    std::string out;
    out.reserve(static_cast<size_t>(size));
    for (uint32_t s : chain) {
        if (out.size() >= size) break;
        std::string_view b = sector_bytes(cf, s);
        // The last piece is cut to what is still owed: 1200 bytes over 512-byte sectors are taken
        // as 512, 512 and 176.
        out.append(b.substr(0, static_cast<size_t>(size) - out.size()));
    }
    // The check on the chain length counts whole sectors, but the file's last sector may be short,
    // so the bytes really gathered are counted too.
    if (out.size() < size) fail(std::string(what) + " truncado");
    return out;
}

std::vector<uint32_t> read_fat(const CompoundFile& cf, std::string_view header) {
    uint32_t fat_sectors = load_u32le(header.data() + 0x2C);
    uint32_t first_difat = load_u32le(header.data() + 0x44);
    uint32_t difat_sectors = load_u32le(header.data() + 0x48);
    size_t nsec = sector_count(cf);
    // These counts come from the file; holding them to the number of sectors present bounds the
    // loops and the memory below.
    if (fat_sectors == 0 || fat_sectors > nsec) fail("número de sectores FAT inválido");
    if (difat_sectors > nsec) fail("número de sectores DIFAT inválido");

    std::vector<uint32_t> fat_ids;
    // Collects FAT sector ids in the order they are listed, skipping free slots and ignoring
    // whatever follows once the announced number is reached.
    auto take = [&](uint32_t id) {
        if (id != CFB_FREE_SECTOR && fat_ids.size() < fat_sectors) fat_ids.push_back(id);
    };
    // The 109 ids of 4 bytes start at 0x4C and end exactly at byte 512, the end of the header.
    for (uint32_t i = 0; i < HEADER_DIFAT_ENTRIES; ++i) take(load_u32le(header.data() + 0x4C + 4 * i));

    // Further DIFAT sectors: each holds sector_size/4 - 1 ids and the next link.
    std::vector<bool> seen(nsec, false);
    uint32_t cur = first_difat;
    for (uint32_t n = 0; n < difat_sectors && cur != CFB_END_OF_CHAIN && cur != CFB_FREE_SECTOR; ++n) {
        if (cur >= nsec) fail("cadena DIFAT con un sector inválido");
        if (seen[cur]) fail("cadena DIFAT en bucle");
        seen[cur] = true;
        std::string_view b = sector_bytes(cf, cur);
        if (b.size() < cf.sector_size) fail("sector DIFAT truncado");
        // A 512-byte sector holds 128 values: 127 ids, then the link at byte 508.
        size_t per = cf.sector_size / 4 - 1;
        for (size_t i = 0; i < per; ++i) take(load_u32le(b.data() + 4 * i));
        cur = load_u32le(b.data() + 4 * per);
    }
    if (fat_ids.empty()) fail("sin sectores FAT");

    std::vector<uint32_t> fat;
    fat.reserve(fat_ids.size() * (cf.sector_size / 4));
    for (uint32_t id : fat_ids) append_table(fat, sector_bytes(cf, id));
    return fat;
}

std::string utf16_name(std::string_view raw, uint16_t len_bytes) {
    // The stored length counts the terminating null; at most 32 code units.
    size_t units = len_bytes >= 2 ? len_bytes / 2 - 1 : 0;
    if (units > 31) units = 31;
    std::string out;
    uint32_t high = 0;
    append_utf16le(out, raw.data(), units, high);
    finish_utf16(out, high);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    // Lengths are compared in bytes, and only A to Z are folded below, so accented letters must
    // match exactly.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// A view shorter than 8 bytes yields a shorter piece, which compares unequal, so no length check
// is needed.
bool is_compound_file(std::string_view bytes) { return bytes.substr(0, 8) == CFB_SIGNATURE; }

CompoundFile open_compound_file(std::string_view bytes) {
    if (!is_compound_file(bytes)) fail("firma ausente");
    if (bytes.size() < HEADER_SIZE) fail("cabecera truncada");
    std::string_view header = bytes.substr(0, HEADER_SIZE);
    if (load_u16le(header.data() + 0x1C) != 0xFFFE) fail("orden de bytes desconocido");
    uint16_t sector_shift = load_u16le(header.data() + 0x1E);
    uint16_t mini_shift = load_u16le(header.data() + 0x20);
    // Shifts of 9 and 12 give sectors of 512 and 4096 bytes.
    if (sector_shift != 9 && sector_shift != 12) fail("tamaño de sector no admitido");
    if (mini_shift != 6) fail("tamaño de minisector no admitido");

    CompoundFile cf;
    // The view and the sector size must be set before read_fat, which locates sectors through
    // them.
    cf.data = bytes;
    cf.sector_size = 1u << sector_shift;
    cf.mini_sector_size = 1u << mini_shift;
    cf.mini_cutoff = load_u32le(header.data() + 0x38);
    if (bytes.size() < cf.sector_size + 1) fail("archivo sin sectores");

    cf.fat = read_fat(cf, header);

    // Directory: 128-byte entries over the directory chain.
    uint32_t first_dir = load_u32le(header.data() + 0x30);
    std::vector<uint32_t> dir_chain = follow_chain(cf.fat, first_dir, "directorio");
    if (dir_chain.empty()) fail("directorio vacío");
    for (uint32_t s : dir_chain) {
        std::string_view b = sector_bytes(cf, s);
        // A 512-byte sector holds 4 entries and a 4096-byte one 32; an incomplete entry at the end
        // of a short sector is ignored.
        for (size_t off = 0; off + DIR_ENTRY_SIZE <= b.size(); off += DIR_ENTRY_SIZE) {
            std::string_view e = b.substr(off, DIR_ENTRY_SIZE);
            CfbEntry entry;
            uint16_t name_len = load_u16le(e.data() + 0x40);
            entry.type = static_cast<CfbEntryType>(static_cast<uint8_t>(e[0x42]));
            entry.left = load_u32le(e.data() + 0x44);
            entry.right = load_u32le(e.data() + 0x48);
            entry.child = load_u32le(e.data() + 0x4C);
            entry.start = load_u32le(e.data() + 0x74);
            entry.size = load_u64le(e.data() + 0x78);
            // Version 3 files keep only the low 32 bits; the rest may be garbage.
            if (cf.sector_size == 512) entry.size &= 0xFFFFFFFFu;
            // Any other type value becomes unused, so later code meets only the four named types.
            if (entry.type != CfbEntryType::storage && entry.type != CfbEntryType::stream &&
                entry.type != CfbEntryType::root)
                entry.type = CfbEntryType::unused;
            if (entry.type != CfbEntryType::unused) entry.name = utf16_name(e.substr(0, 64), name_len);
            // Unused entries are stored as well, because left, right and child are positions in
            // this list and dropping one would shift all that follow.
            cf.entries.push_back(std::move(entry));
        }
    }
    if (cf.entries.empty() || cf.entries[0].type != CfbEntryType::root) fail("falta la entrada raíz");

    // The mini stream is the root entry's stream; the mini FAT has its own chain.
    uint32_t first_minifat = load_u32le(header.data() + 0x3C);
    if (first_minifat != CFB_END_OF_CHAIN && first_minifat != CFB_FREE_SECTOR) {
        for (uint32_t s : follow_chain(cf.fat, first_minifat, "tabla mini FAT"))
            append_table(cf.minifat, sector_bytes(cf, s));
    }
    const CfbEntry& root = cf.entries[0];
    // Needs both the FAT and the directory. Without a root stream, mini_stream stays empty and
    // reading any mini sector fails later.
    if (root.size > 0 && root.start != CFB_END_OF_CHAIN)
        cf.mini_stream = read_fat_chain(cf, root.start, root.size, "mini stream");
    return cf;
}

std::optional<uint32_t> find_root_stream(const CompoundFile& cf, std::string_view name) {
    const size_t n = cf.entries.size();
    auto matches = [&](uint32_t i) {
        return cf.entries[i].type == CfbEntryType::stream && ascii_iequal(cf.entries[i].name, name);
    };
    // Walk the root's children (a binary tree through left/right links).
    std::vector<bool> seen(n, false);
    std::vector<uint32_t> stack;
    // The "no stream" marker is larger than any index, so the range test also covers an absent
    // child.
    if (!cf.entries.empty() && cf.entries[0].child < n) stack.push_back(cf.entries[0].child);
    while (!stack.empty()) {
        uint32_t i = stack.back();
        stack.pop_back();
        if (i >= n || seen[i]) continue;
        seen[i] = true;
        if (matches(i)) return i;
        // Both sides are searched whatever the name, so the result does not depend on the tree
        // being sorted. The children of storages are not followed here.
        if (cf.entries[i].left < n) stack.push_back(cf.entries[i].left);
        if (cf.entries[i].right < n) stack.push_back(cf.entries[i].right);
    }
    // Some writers leave the tree inconsistent; any stream of that name will do.
    for (uint32_t i = 0; i < n; ++i)
        if (matches(i)) return i;
    return std::nullopt;
}

std::string read_compound_stream(const CompoundFile& cf, uint32_t index) {
    if (index >= cf.entries.size()) fail("entrada de directorio inexistente");
    const CfbEntry& e = cf.entries[index];
    if (e.type != CfbEntryType::stream) fail("la entrada no es un flujo");
    if (e.size > cf.data.size()) fail("flujo más grande que el archivo");
    // An empty stream returns before its start sector is looked at, so that field may hold
    // anything.
    if (e.size == 0) return {};
    // With a cutoff of 4096, a stream of 4095 bytes is read from the mini stream and one of 4096
    // from ordinary sectors.
    if (e.size >= cf.mini_cutoff) return read_fat_chain(cf, e.start, e.size, "flujo");

    std::vector<uint32_t> chain = follow_chain(cf.minifat, e.start, "minisectores");
    if (e.size > static_cast<uint64_t>(chain.size()) * cf.mini_sector_size)
        fail("flujo más largo que su cadena de minisectores");
    std::string out;
    out.reserve(static_cast<size_t>(e.size));
    for (uint32_t s : chain) {
        if (out.size() >= e.size) break;
        // Mini sectors have no header before them: with 64-byte ones, number 3 starts at byte 192
        // of the mini stream. A 100-byte stream takes 64 bytes from its first and 36 from its
        // second.
        size_t off = static_cast<size_t>(s) * cf.mini_sector_size;
        if (off >= cf.mini_stream.size()) fail("minisector fuera del mini stream");
        size_t take = std::min<size_t>(cf.mini_sector_size, static_cast<size_t>(e.size) - out.size());
        out.append(std::string_view(cf.mini_stream).substr(off, take));
    }
    if (out.size() < e.size) fail("flujo truncado");
    return out;
}

}  // namespace recon
