// The deflate level of the report's parts, read from the package's central
// directory: the level asked for is the one the parts were written at, and
// only the packing changes, never a part's content, whether a part is
// deflated in one pass or in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "reconciler/summary.h"
#include "excel_exporter/reconciliation_workbook.h"
#include "excel_exporter/xlsx_deflate.h"
#include "support/sample_pair.h"
#include "support/xlsx_probe.h"

using namespace recon;
using recon::testing::reconcile_sample;
using recon::testing::sample_bank;
using recon::testing::sample_ledger;

namespace {

struct Entry {
    std::string name;
    unsigned flags = 0;
    unsigned method = 0;
    uint32_t packed = 0;
    uint32_t size = 0;
    uint32_t local_header = 0;
};

uint32_t le(const std::string& z, size_t at, int bytes) {
    if (at + static_cast<size_t>(bytes) > z.size()) throw std::runtime_error("zip truncated");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(z[at + static_cast<size_t>(i)]);
    return v;
}

// The entries of the central directory (a package without a comment).
std::vector<Entry> central_directory(const std::string& z) {
    if (z.size() < 22 || std::memcmp(z.data() + z.size() - 22, "PK\x05\x06", 4) != 0)
        throw std::runtime_error("no end of central directory");
    const size_t end = z.size() - 22;
    const uint32_t count = le(z, end + 10, 2);
    size_t at = le(z, end + 16, 4);
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        if (le(z, at, 4) != 0x02014b50) throw std::runtime_error("bad central directory entry");
        Entry e;
        e.flags = le(z, at + 8, 2);
        e.method = le(z, at + 10, 2);
        e.packed = le(z, at + 20, 4);
        e.size = le(z, at + 24, 4);
        e.local_header = le(z, at + 42, 4);
        const uint32_t name_len = le(z, at + 28, 2), extra = le(z, at + 30, 2), comment = le(z, at + 32, 2);
        e.name = z.substr(at + 46, name_len);
        entries.push_back(e);
        at += 46 + name_len + extra + comment;
    }
    return entries;
}

// Whether the entry's packed bytes are exactly one complete deflate stream
// of its size (readers that stop at the size would accept a stream without
// its final block).
bool complete_deflate_stream(const std::string& z, const Entry& e) {
    const size_t data = e.local_header + 30 + le(z, e.local_header + 26, 2) + le(z, e.local_header + 28, 2);
    if (data + e.packed > z.size()) return false;
    std::string out(e.size + 1, '\0');
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
    s.avail_in = e.packed;
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&s, Z_FINISH);
    const bool complete = result == Z_STREAM_END && s.total_out == e.size && s.avail_in == 0;
    inflateEnd(&s);
    return complete;
}

std::string report() {
    RecordList ledger = sample_ledger(), bank = sample_bank();
    reconcile_sample(ledger, bank);
    return generate_reconciliation_excel(ledger, bank, compute_summary(ledger, bank, "Mayor", "Banco"), "Mayor",
                                         "Banco");
}

// A writing setting in force for the guard's scope, its previous value
// restored when the scope ends (also when a test fails by an exception).
template <class T>
class SettingInForce {
public:
    SettingInForce(T (*set)(T), T value) : set_(set), before_(set(value)) {}
    ~SettingInForce() { set_(before_); }
    SettingInForce(const SettingInForce&) = delete;
    SettingInForce& operator=(const SettingInForce&) = delete;

private:
    T (*set_)(T);
    T before_;
};

// The report written with `level` in force.
std::string report_at(int level) {
    const SettingInForce<int> in_force(set_report_deflate_level, level);
    return report();
}

// The part's content without the creation time libxlsxwriter stamps on it.
std::map<std::string, std::string> parts_without_time(const std::string& bytes) {
    auto parts = xlsx_test::unzip_parts(bytes);
    auto& core = parts.at("docProps/core.xml");
    for (const char* tag : {"dcterms:created", "dcterms:modified"}) {
        const std::string open = std::string("<") + tag;
        const size_t a = core.find(open);
        const size_t b = core.find(std::string("</") + tag + ">", a);
        if (a != std::string::npos && b != std::string::npos) core.erase(a, b - a);
    }
    return parts;
}

TEST(ReportDeflateLevel, BuiltWhereLibxlsxwriterReachesMinizipThroughTheDynamicLinker) {
#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)
    EXPECT_TRUE(report_deflate_level_applies());
#else
    EXPECT_FALSE(report_deflate_level_applies());
#endif
    EXPECT_EQ(report_deflate_level(), REPORT_DEFLATE_LEVEL);
}

// Bits 1 and 2 of a deflated entry's flags say how it was packed: 3 for
// level 1, 2 for level 2, 1 for levels 8 and 9, 0 otherwise.
TEST(ReportDeflateLevel, EveryPartIsPackedAtTheLevelInForce) {
    const bool applies = report_deflate_level_applies();
    struct Case {
        int level;
        unsigned option;
    };
    const Case cases[] = {{1, 3}, {2, 2}, {6, 0}, {9, 1}, {REPORT_DEFLATE_LEVEL, REPORT_DEFLATE_LEVEL == 1 ? 3u : 0u}};
    std::map<int, uint64_t> packed;
    const auto reference = parts_without_time(report_at(6));
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        const std::string bytes = c.level == REPORT_DEFLATE_LEVEL ? report() : report_at(c.level);
        const auto entries = central_directory(bytes);
        ASSERT_GE(entries.size(), 10u);
        uint64_t total = 0;
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.method, 8u);  // deflated
            EXPECT_EQ((e.flags >> 1) & 3u, applies ? c.option : 0u);
            EXPECT_TRUE(complete_deflate_stream(bytes, e));
            total += e.packed;
        }
        packed[c.level] = total;
        EXPECT_EQ(parts_without_time(bytes), reference);
    }
    if (applies) {
        EXPECT_GT(packed[1], packed[6]);
        EXPECT_GE(packed[6], packed[9]);
    } else {
        EXPECT_EQ(packed[1], packed[6]);
    }
}

// Parts larger than a piece are deflated piece by piece and joined: every
// part in pieces of one byte, small parts in one pass and the sheets in
// pieces (sizes below the sheets' size). The content, its checksum and the
// packing flags stay those of the default path, and each part is one
// complete deflate stream.
TEST(ReportDeflateLevel, PartsLargerThanAPieceAreDeflatedInPiecesWithTheSameContent) {
    const bool applies = report_deflate_level_applies();
    const auto reference = parts_without_time(report());
    for (const size_t piece : {size_t{1}, size_t{700}, size_t{5000}}) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        std::string bytes;
        {
            const SettingInForce<size_t> in_force(set_deflate_piece_bytes, piece);
            bytes = report();
            EXPECT_EQ(set_deflate_piece_bytes(piece), piece);  // still in force after the writing
        }
        for (const Entry& e : central_directory(bytes)) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.method, 8u);
            EXPECT_EQ((e.flags >> 1) & 3u, applies && REPORT_DEFLATE_LEVEL == 1 ? 3u : 0u);
            EXPECT_TRUE(complete_deflate_stream(bytes, e));
        }
        EXPECT_EQ(parts_without_time(bytes), reference);  // read back with checksums verified
    }
}

// A report whose sheets take many pieces, more than the workers hold at
// once, deflated in pieces and in one pass: the same content, complete
// streams.
TEST(ReportDeflateLevel, LargePartsInManyPiecesKeepTheirContent) {
    RecordList ledger, bank;
    const RecordList ledger_sample = sample_ledger(), bank_sample = sample_bank();
    for (int copy = 0; copy < 3000; ++copy) {
        for (MovementRecord r : ledger_sample) {
            r.id += "_" + std::to_string(copy);
            r.concept_ += " " + std::to_string(copy * 7919 % 100003);
            ledger.push_back(std::move(r));
        }
        for (MovementRecord r : bank_sample) {
            r.id += "_" + std::to_string(copy);
            bank.push_back(std::move(r));
        }
    }
    const auto write = [&](size_t piece) {
        const SettingInForce<size_t> in_force(set_deflate_piece_bytes, piece);
        return generate_reconciliation_excel(ledger, bank, compute_summary(ledger, bank, "Mayor", "Banco"), "Mayor",
                                             "Banco");
    };
    const std::string one_pass = write(size_t{1} << 30), in_pieces = write(size_t{64} << 10);
    size_t largest = 0;
    for (const std::string* bytes : {&one_pass, &in_pieces})
        for (const Entry& e : central_directory(*bytes)) {
            SCOPED_TRACE(e.name);
            EXPECT_TRUE(complete_deflate_stream(*bytes, e));
            largest = std::max<size_t>(largest, e.size);
        }
    EXPECT_GT(largest, size_t{4 * MAX_DEFLATE_WORKERS} * (size_t{64} << 10));  // more pieces than are held at once
    EXPECT_EQ(parts_without_time(in_pieces), parts_without_time(one_pass));
}

TEST(ReportDeflateLevel, LevelsOutsideZlibsRangeAreClamped) {
    const int before = set_report_deflate_level(0);
    EXPECT_EQ(report_deflate_level(), 1);
    set_report_deflate_level(12);
    EXPECT_EQ(report_deflate_level(), 9);
    EXPECT_EQ(set_report_deflate_level(before), 9);
    EXPECT_EQ(report_deflate_level(), before);
}

}  // namespace
