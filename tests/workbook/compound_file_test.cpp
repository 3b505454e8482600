/*
 * Builds small OLE2 compound files in memory and checks that their streams read back byte for
 * byte, or that damage to them ends in an error. The builder in support/cfb_builder.h returns an
 * image holding the bytes and the positions of its parts, so a test can patch one table entry by
 * name. Reading takes three steps in order: open the bytes, look up a stream in the root to get
 * its index, then read by that index. The damage tests first read the intact image, so a later
 * error can only come from the patch. They also match a piece of the Spanish message, which tells
 * one failure from another.
 */
#include "workbook/compound_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <stdexcept>

#include "support/cfb_builder.h"

using namespace recon;

namespace {

// The seeded generator gives the same bytes on every run and platform, and each sample stream has
// its own seed. Data taken from a wrong sector or another stream therefore shows up as a mismatch,
// which constant filler would hide.
std::string pattern(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Streams that exercise every placement: regular sectors (several, and one
// that ends exactly on a sector boundary), the mini stream (one and several
// mini sectors) and an empty stream.
std::vector<std::pair<std::string, std::string>> sample_streams() {
    // With 512-byte sectors, 20000 bytes take 40 sectors with 32 bytes in the last, and 8192 fill
    // exactly 16. Streams under 4096 bytes go to the mini stream in 64-byte pieces: 10 bytes take
    // one, 1000 take 16, and 4095, the largest size still stored there, takes 64. Tests below rely
    // on the sizes of "Workbook" and "Mini", so change them together.
    return {{"Workbook", pattern(20000, 1)},
            {"Exact", pattern(8192, 2)},
            {"Tiny", pattern(10, 3)},
            {"Mini", pattern(1000, 4)},
            {"Empty", ""},
            {"JustBelow", pattern(4095, 5)}};
}

// Opens the file afresh on every call, so damage to the header, the tables or the stream itself
// can surface here. A missing stream throws the same exception type as the reader does; the
// callers' message checks keep the two apart.
std::string read_named(std::string_view bytes, std::string_view name) {
    CompoundFile cf = open_compound_file(bytes);
    std::optional<uint32_t> i = find_root_stream(cf, name);
    if (!i) throw std::runtime_error("no such stream");
    return read_compound_stream(cf, *i);
}

struct LayoutCase {
    const char* label;
    cfb_builder::Options options;
};

// Holds no state; it only ties the test body to its parameter type.
class CompoundLayout : public ::testing::TestWithParam<LayoutCase> {};

// All the streams are read from one opened file, so reading one must not disturb the next.
TEST_P(CompoundLayout, EveryStreamReadsBackExactly) {
    auto streams = sample_streams();
    cfb_builder::Image img = cfb_builder::build(streams, GetParam().options);
    CompoundFile cf = open_compound_file(img.bytes);
    EXPECT_EQ(cf.sector_size, GetParam().options.sector_size);
    for (const auto& [name, data] : streams) {
        SCOPED_TRACE(name);
        std::optional<uint32_t> i = find_root_stream(cf, name);
        // Must stop the test here, because the next lines dereference the index.
        ASSERT_TRUE(i.has_value());
        // The index from the lookup is also a position in the entries table, and the same number
        // is what the read takes.
        EXPECT_EQ(cf.entries[*i].name, name);
        EXPECT_EQ(read_compound_stream(cf, *i), data);
    }
}

// With 300 FAT sectors, 191 do not fit in the header; a 512-byte DIFAT sector lists 127 of them,
// so two are chained. With 112 at 4096 bytes, three are left over and one DIFAT sector is enough.
// The labels become test names, so they may hold only ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CompoundLayout,
    ::testing::Values(LayoutCase{"sectors512", {512, 0}}, LayoutCase{"sectors4096", {4096, 0}},
                      // More than the header's 109 FAT sector slots: DIFAT sectors in use.
                      LayoutCase{"difat512", {512, 300}}, LayoutCase{"difat4096", {4096, 112}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CompoundFile, StreamLookupIgnoresAsciiCaseAndReportsAbsence) {
    cfb_builder::Image img = cfb_builder::build({{"Workbook", "x"}, {"Book", "y"}});
    CompoundFile cf = open_compound_file(img.bytes);
    ASSERT_TRUE(find_root_stream(cf, "WORKBOOK").has_value());
    EXPECT_EQ(read_compound_stream(cf, *find_root_stream(cf, "workbook")), "x");
    EXPECT_EQ(read_compound_stream(cf, *find_root_stream(cf, "book")), "y");
    // A longer name that begins with an existing one must not match.
    EXPECT_FALSE(find_root_stream(cf, "Workbook2").has_value());
    EXPECT_FALSE(find_root_stream(cf, "Root Entry").has_value());  // the root is no stream
}

TEST(CompoundFile, SignatureTest) {
    cfb_builder::Image img = cfb_builder::build({{"Workbook", "x"}});
    EXPECT_TRUE(is_compound_file(img.bytes));
    EXPECT_FALSE(is_compound_file("PK\x03\x04"));
    // The signature is eight bytes long; seven correct ones must give false and not a read past
    // the end of the view.
    EXPECT_FALSE(is_compound_file(std::string_view(img.bytes).substr(0, 7)));
}

// Each case damages a well-formed file; reading the "Workbook" stream must
// then fail with std::runtime_error (never crash, hang or return garbage).
struct Damage {
    const char* label;
    cfb_builder::Options options;
    // Patches the built image in place. Each test run builds its own image, so cases do not affect
    // one another.
    std::function<void(cfb_builder::Image&)> apply;
    const char* reason;  // part of the expected message
};

class CompoundDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CompoundDamage, IsReportedAsError) {
    cfb_builder::Image img = cfb_builder::build(sample_streams(), GetParam().options);
    // Proves that the undamaged layout is readable, so the error caught below is due to the patch.
    ASSERT_EQ(read_named(img.bytes, "Workbook").size(), 20000u);
    GetParam().apply(img);
    try {
        read_named(img.bytes, "Workbook");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Matching the reason matters: without it, a case could pass on an error raised earlier
        // for some unrelated cause.
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

using cfb_builder::Image;

// The cases follow the reader's path: header fields, FAT, stream chain, directory, DIFAT. Cutting
// to 300 bytes splits the 512-byte header, while cutting to 512 keeps it whole with nothing after
// it. A sector size exponent of 10 would mean 1024 bytes, which is neither of the two sizes tested
// above. In "stream_chain_ends_early" the third sector becomes the last, so the chain offers 1536
// bytes for a stream of 20000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompoundDamage,
    ::testing::Values(
        Damage{"bad_signature", {}, [](Image& i) { i.bytes[0] = 'X'; }, "firma ausente"},
        Damage{"header_truncated", {}, [](Image& i) { i.bytes.resize(300); }, "cabecera truncada"},
        Damage{"no_sector_after_header", {}, [](Image& i) { i.bytes.resize(512); }, "archivo sin sectores"},
        Damage{"unknown_sector_size", {}, [](Image& i) { i.bytes[0x1E] = 10; }, "tamaño de sector"},
        Damage{"unknown_byte_order", {}, [](Image& i) { i.bytes[0x1C] = 0; }, "orden de bytes"},
        Damage{"no_fat_sectors", {}, [](Image& i) { i.put_u32(0x2C, 0); }, "sectores FAT inválido"},
        Damage{"more_fat_sectors_than_file",
               {},
               [](Image& i) { i.put_u32(0x2C, 1000000); },
               "sectores FAT inválido"},
        Damage{"stream_chain_loops",
               {},
               [](Image& i) {
                   // Relies on the builder placing a stream's sectors one after another, so that s
                   // + 5 is its sixth. It also needs 512-byte sectors: at 4096 bytes the stream
                   // would have only five.
                   uint32_t s = i.start.at("Workbook");
                   i.set_fat(s + 5, s);  // sixth sector leads back to the first
               },
               "cadena de flujo en bucle"},
        Damage{"stream_chain_self_loop",
               {4096, 0},
               [](Image& i) { i.set_fat(i.start.at("Workbook"), i.start.at("Workbook")); },
               "cadena de flujo en bucle"},
        Damage{"stream_chain_leaves_table",
               {},
               [](Image& i) { i.set_fat(i.start.at("Workbook"), 0x7FFFFFF0); },
               "cadena de flujo con un sector inválido"},
        Damage{"stream_chain_hits_free_marker",
               {},
               [](Image& i) { i.set_fat(i.start.at("Workbook") + 2, cfb_builder::FREE); },
               "cadena de flujo con un sector inválido"},
        Damage{"stream_chain_ends_early",
               {},
               [](Image& i) { i.set_fat(i.start.at("Workbook") + 2, cfb_builder::END); },
               "más largo que su cadena"},
        Damage{"stream_chain_past_end_of_file",
               {512, 300},
               [](Image& i) {
                   // The chain starts at a sector the FAT knows but the file lacks.
                   i.put_u32(i.entry_offset(i.entry.at("Workbook")) + 0x74, 30000);
                   // The fake first sector links to the stream's real second one, so the chain
                   // keeps its proper length and end, and only the missing sector can be at fault.
                   // The 300 FAT sectors are needed for this: at 128 entries each they describe
                   // 38400 sectors, which covers number 30000.
                   i.set_fat(30000, i.start.at("Workbook") + 1);
               },
               "sector fuera del archivo"},
        Damage{"stream_larger_than_file",
               {},
               [](Image& i) { i.put_u32(i.entry_offset(i.entry.at("Workbook")) + 0x78, 0x7FFFFFFF); },
               "más grande que el archivo"},
        Damage{"file_cut_inside_stream",
               {},
               [](Image& i) { i.bytes.resize(i.sector_offset(i.start.at("Workbook")) + 19000); },
               "sector fuera del archivo"},
        Damage{"directory_chain_loops",
               {},
               [](Image& i) { i.set_fat(i.dir_start, i.dir_start); },
               "cadena de directorio en bucle"},
        Damage{"root_entry_missing",
               {},
               [](Image& i) { i.bytes[i.entry_offset(0) + 0x42] = 0; },
               "entrada raíz"},
        Damage{"difat_chain_loops",
               {512, 300},
               [](Image& i) {
                   // In a 512-byte DIFAT sector, slots 0 to 126 name FAT sectors and slot 127, at
                   // byte 508, names the next DIFAT sector. Pointing it at its own sector makes
                   // the loop.
                   size_t off = i.sector_offset(i.difat_sectors[0]);
                   i.put_u32(off + 4 * 127, i.difat_sectors[0]);
                   i.put_u32(0x48, 5);  // claims more DIFAT sectors than there are
               },
               "cadena DIFAT en bucle"},
        Damage{"difat_link_outside_file",
               {512, 300},
               [](Image& i) { i.put_u32(0x44, 0x00FFFFFF); },
               "cadena DIFAT con un sector inválido"}),
    [](const auto& info) { return std::string(info.param.label); });

// Small streams live in the mini stream, whose chains get the same checks.
TEST(CompoundFile, DamagedMiniChainsAreReported) {
    struct Case {
        const char* label;
        std::function<void(Image&)> apply;
        const char* reason;
    };
    // "Mini" spans 16 mini sectors, so linking the fourth to the first loops well before its end.
    // A mini stream shrunk to 64 bytes keeps a single mini sector, which leaves at least 15 of
    // them outside. The last case patches the regular FAT, because the mini FAT is itself stored
    // in a chain of regular sectors.
    const Case cases[] = {
        {"mini_chain_loops", [](Image& i) { i.set_minifat(i.start.at("Mini") + 3, i.start.at("Mini")); },
         "minisectores en bucle"},
        {"mini_chain_leaves_table", [](Image& i) { i.set_minifat(i.start.at("Mini"), 100000); },
         "minisectores con un sector inválido"},
        {"mini_sector_outside_mini_stream",
         [](Image& i) {
             // Shrink the root's mini stream so that the stream's sectors fall outside it.
             i.put_u32(i.entry_offset(0) + 0x78, 64);
         },
         "fuera del mini stream"},
        {"mini_fat_chain_loops", [](Image& i) { i.set_fat(i.minifat_start, i.minifat_start); },
         "tabla mini FAT en bucle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new image for each case, since the patch changes the bytes for good.
        Image img = cfb_builder::build(sample_streams());
        ASSERT_EQ(read_named(img.bytes, "Mini").size(), 1000u);
        c.apply(img);
        try {
            read_named(img.bytes, "Mini");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// A cut that loses any byte of a stream makes reading that stream a clean
// error; a cut past its last byte gives the whole stream or a clean error
// (when a table the reader needs was cut off), never short or wrong data.
TEST(CompoundFile, EveryTruncationFailsCleanly) {
    Image img = cfb_builder::build(sample_streams());
    const std::string full = read_named(img.bytes, "Workbook");
    ASSERT_EQ(full.size(), 20000u);
    uint32_t last = img.start.at("Workbook");
    size_t sectors = 1;
    // Follows the chain to the stream's last sector, counting sectors on the way; the intact image
    // guarantees an end marker.
    while (img.fat(last) != cfb_builder::END) {
        last = img.fat(last);
        ++sectors;
    }
    // All sectors but the last are full, so with 512-byte sectors the last one holds 20000 - 39 *
    // 512 = 32 bytes, and the stream ends 32 bytes into it.
    const size_t stream_end = img.sector_offset(last) + (full.size() - (sectors - 1) * img.sector_size);
    ASSERT_LE(stream_end, img.bytes.size());

    size_t errors_before = 0, read_after = 0;
    // Steps by 97 bytes, which shifts the cut within the sectors each time, then byte by byte once
    // 97 or fewer remain. For a file of 1000 bytes the lengths run 0, 97, up to 970, then 971, 972
    // and so on to 1000, so the full length is always tried.
    for (size_t len = 0; len <= img.bytes.size(); len += len + 97 < img.bytes.size() ? 97 : 1) {
        SCOPED_TRACE(len);
        std::string_view cut = std::string_view(img.bytes).substr(0, len);
        std::optional<std::string> got;
        try {
            got = read_named(cut, "Workbook");
        } catch (const std::runtime_error& e) {
            // A search limited to position 0 means "starts with". It also rejects the "no such
            // stream" error of read_named, so a cut may not pass by making the stream seem absent.
            EXPECT_EQ(std::string(e.what()).rfind("Archivo .xls dañado (contenedor OLE2): ", 0), 0u) << e.what();
        }
        if (len < stream_end) {
            EXPECT_FALSE(got.has_value()) << "a stream missing its last bytes was read";
            errors_before += !got;
        } else if (got) {
            EXPECT_EQ(*got, full);
            ++read_after;
        }
        // The uncut file must be readable, which also secures the count of at least one read
        // checked below.
        if (len == img.bytes.size()) {
            EXPECT_TRUE(got.has_value());
        }
    }
    // Guards against a loop that tests nothing: the stream alone is 20000 bytes, so steps of 97
    // give over 200 cuts before its end.
    EXPECT_GT(errors_before, 100u);
    EXPECT_GE(read_after, 1u);
}

}  // namespace
