// Raw deflate streams joined into one: each piece deflated apart (by
// libdeflate where the build has it, and by zlib with its several kinds of
// blocks), every piece but the last made to continue, the whole inflated by
// zlib as one stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>
#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#define JOIN_TEST_HAS_LIBDEFLATE 1
#endif

#include "excel_exporter/deflate_join.h"

using namespace recon;

namespace {

// A complete raw deflate stream of `data`.
using Deflater = std::function<std::string(const std::string& data)>;

Deflater zlib_deflater(int level, int strategy) {
    return [=](const std::string& data) {
        z_stream s{};
        if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK) throw std::runtime_error("init");
        std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        s.avail_in = static_cast<uInt>(data.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = static_cast<uInt>(out.size());
        const int z = deflate(&s, Z_FINISH);
        out.resize(s.total_out);
        deflateEnd(&s);
        if (z != Z_STREAM_END) throw std::runtime_error("deflate");
        return out;
    };
}

#ifdef JOIN_TEST_HAS_LIBDEFLATE
Deflater libdeflate_deflater(int level) {
    return [=](const std::string& data) {
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
        out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
        libdeflate_free_compressor(c);
        if (out.empty()) throw std::runtime_error("deflate");
        return out;
    };
}
#endif

// Inflates `stream` as one raw deflate stream; nothing unless it ends
// exactly at its last byte.
std::optional<std::string> inflate_whole(const std::string& stream, size_t expected_size) {
    std::string out(expected_size + 1, '\0');
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return std::nullopt;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    s.avail_in = static_cast<uInt>(stream.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int z = inflate(&s, Z_FINISH);
    const bool complete = z == Z_STREAM_END && s.avail_in == 0;
    out.resize(s.total_out);
    inflateEnd(&s);
    if (!complete) return std::nullopt;
    return out;
}

// Each piece deflated apart, all but the last continued, joined.
std::string deflate_in_pieces(const std::string& data, size_t piece, const Deflater& deflater) {
    std::string joined;
    size_t at = 0;
    do {
        const size_t n = std::min(piece, data.size() - at);
        std::string packed = deflater(data.substr(at, n));
        at += n;
        if (at < data.size()) {
            const size_t size = packed.size();
            packed.resize(size + CONTINUE_EXTRA_BYTES);
            const auto continued = continue_deflate_stream(reinterpret_cast<unsigned char*>(packed.data()), size);
            if (!continued) throw std::runtime_error("a piece's stream was not recognised");
            packed.resize(*continued);
        }
        joined += packed;
    } while (at < data.size());
    return joined;
}

// Sheet-like markup, which deflates to dynamic blocks with long matches.
std::string markup(size_t rows) {
    std::string s;
    for (size_t r = 1; r <= rows; ++r)
        s += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" s=\"3\" t=\"inlineStr\"><is><t>Pago " +
             std::to_string(r * 7919 % 100003) + "</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" +
             std::to_string(r * 31 % 977) + ".25</v></c></row>";
    return s;
}

// Bytes no deflater shrinks, which go in stored blocks.
std::string noise(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

struct Input {
    const char* name;
    std::string data;
};

std::vector<Input> inputs() {
    return {
        {"empty", ""},
        {"one byte", "a"},
        {"short text", "Conciliación bancaria"},
        {"markup", markup(4000)},
        {"noise", noise(150000, 7)},
        {"markup and noise", markup(1500) + noise(70000, 9) + markup(1500)},
    };
}

std::vector<std::pair<std::string, Deflater>> deflaters() {
    std::vector<std::pair<std::string, Deflater>> all = {
        {"zlib level 1", zlib_deflater(1, Z_DEFAULT_STRATEGY)},
        {"zlib level 9", zlib_deflater(9, Z_DEFAULT_STRATEGY)},
        {"zlib fixed codes", zlib_deflater(6, Z_FIXED)},
        {"zlib stored", zlib_deflater(0, Z_DEFAULT_STRATEGY)},
    };
#ifdef JOIN_TEST_HAS_LIBDEFLATE
    for (int level : {1, 6, 12}) all.emplace_back("libdeflate level " + std::to_string(level), libdeflate_deflater(level));
#endif
    return all;
}

TEST(DeflateJoin, PiecesDeflatedApartInflateAsOneStreamOfTheWhole) {
    const auto all_inputs = inputs();
    for (const auto& [deflater_name, deflater] : deflaters())
        for (const Input& input : all_inputs)
            for (const size_t piece : {size_t{1}, size_t{1000}, size_t{65536 + 7}, size_t{1} << 30}) {
                if (piece == 1 && input.data.size() > 5000) continue;  // a stream per byte: slow, nothing new
                SCOPED_TRACE(deflater_name + ", " + input.name + ", pieces of " + std::to_string(piece));
                const std::string joined = deflate_in_pieces(input.data, piece, deflater);
                const auto inflated = inflate_whole(joined, input.data.size());
                ASSERT_TRUE(inflated.has_value());
                EXPECT_EQ(*inflated, input.data);
            }
}

TEST(DeflateJoin, StoredPiecesContinueOrEndTheStream) {
    const std::string big = noise(140000, 3);  // three stored blocks
    for (const std::string& data : {std::string(), std::string("abc"), big}) {
        SCOPED_TRACE("stored piece of " + std::to_string(data.size()));
        std::string alone;
        append_stored_blocks(data, true, alone);
        EXPECT_EQ(inflate_whole(alone, data.size()), data);

        std::string continued;
        append_stored_blocks(data, false, continued);
        EXPECT_FALSE(inflate_whole(continued, data.size()).has_value());  // not ended
        continued += zlib_deflater(6, Z_DEFAULT_STRATEGY)("fin");
        EXPECT_EQ(inflate_whole(continued, data.size() + 3), data + "fin");
    }
}

TEST(DeflateJoin, TheEndIsFoundWhereTheFinalBlockEnds) {
    // A fixed-code block of one literal: header at bit 0, 3 header bits,
    // 8 for the literal, 7 for the end of block.
    const std::string one = zlib_deflater(6, Z_FIXED)("a");
    const auto end = find_deflate_stream_end(one);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->final_block_bit, 0u);
    EXPECT_EQ(end->end_bit, 18u);
    // Two stored blocks: the final one starts after the first's 5 + 65535 bytes.
    std::string two;
    append_stored_blocks(noise(70000, 1), true, two);
    const auto stored_end = find_deflate_stream_end(two);
    ASSERT_TRUE(stored_end.has_value());
    EXPECT_EQ(stored_end->final_block_bit, (5u + 65535u) * 8);
    EXPECT_EQ(stored_end->end_bit, two.size() * 8);
}

// Bytes that are not one complete stream are refused and left unchanged.
TEST(DeflateJoin, WhatIsNotOneCompleteStreamIsRefused) {
    const std::string good = zlib_deflater(6, Z_DEFAULT_STRATEGY)(markup(50));
    std::string not_final;
    append_stored_blocks("abc", false, not_final);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"cut to half", good.substr(0, good.size() / 2)},
        {"a byte after the end", good + std::string(1, '\0')},
        {"reserved block type", std::string(1, '\x07')},
        {"stored length not matched by its complement", std::string("\x01\x03\x00\x00\x00" "abc", 8)},
        {"no final block", not_final},
        {"zeros", std::string(64, '\0')},
        {"ones", std::string(64, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(find_deflate_stream_end(c.bytes).has_value());
        std::string bytes = c.bytes;
        bytes.resize(bytes.size() + CONTINUE_EXTRA_BYTES, '\x5a');
        EXPECT_FALSE(continue_deflate_stream(reinterpret_cast<unsigned char*>(bytes.data()), c.bytes.size()));
        EXPECT_EQ(bytes.substr(0, c.bytes.size()), c.bytes);
    }
}

// Damaged streams of every length, from a stream with dynamic codes: the
// walker never reads past the bytes given (checked under the sanitizers)
// and accepts only the whole stream.
TEST(DeflateJoin, EveryPrefixOfAStreamIsWalkedSafely) {
    const std::string good = zlib_deflater(9, Z_DEFAULT_STRATEGY)(markup(30) + noise(300, 5));
    for (size_t n = 0; n <= good.size(); ++n) {
        const std::string prefix = good.substr(0, n);
        EXPECT_EQ(find_deflate_stream_end(prefix).has_value(), n == good.size()) << n;
    }
}

}  // namespace
