#include "excel_exporter/deflate_join.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <cstring>

namespace recon {

namespace {

constexpr unsigned MAX_CODE_BITS = 15;
constexpr unsigned LITLEN_SYMBOLS = 288;
constexpr unsigned DISTANCE_SYMBOLS = 32;

// Extra bits after each length symbol (257..285) and distance symbol (0..29).
constexpr std::array<uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Reads bits from the least significant end of each byte; past the last
// byte it reads zeros, and `overrun` tells that it did.
struct BitReader {
    const unsigned char* data;
    size_t size;
    size_t bit = 0;

    // At least 57 bits from the current position.
    uint64_t peek() const {
        const size_t byte = bit >> 3;
        uint64_t v = 0;
        if (byte + 8 <= size) {
            std::memcpy(&v, data + byte, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        } else {
            for (size_t i = 0; byte + i < size && i < 8; ++i) v |= uint64_t{data[byte + i]} << (8 * i);
        }
        return v >> (bit & 7);
    }
    uint32_t take(unsigned n) {
        const auto v = static_cast<uint32_t>(peek() & ((uint64_t{1} << n) - 1));
        bit += n;
        return v;
    }
    bool overrun() const { return bit > size * 8; }
};

// A canonical Huffman code as a table indexed by the next `bits` bits of the
// stream: each entry holds symbol << 4 | code length, 0 where no code starts.
struct Decoder {
    std::array<uint16_t, size_t{1} << MAX_CODE_BITS> table{};
    unsigned bits = 0;

    // False for lengths that give more codes than fit (an incomplete code is
    // allowed: its missing codes are simply never found).
    bool build(const uint8_t* lengths, unsigned count) {
        std::array<unsigned, MAX_CODE_BITS + 1> per_length{};
        for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
        per_length[0] = 0;
        bits = 1;
        int room = 1;
        for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
            room = room * 2 - static_cast<int>(per_length[len]);
            if (room < 0) return false;
            if (per_length[len] > 0) bits = len;
        }
        std::array<unsigned, MAX_CODE_BITS + 2> next{};
        for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) next[len + 1] = (next[len] + per_length[len]) << 1;
        const size_t entries = size_t{1} << bits;
        std::fill_n(table.begin(), entries, uint16_t{0});
        for (unsigned s = 0; s < count; ++s) {
            const unsigned len = lengths[s];
            if (len == 0) continue;
            const unsigned code = next[len]++;
            unsigned reversed = 0;
            for (unsigned i = 0; i < len; ++i) reversed |= ((code >> i) & 1u) << (len - 1 - i);
            const auto entry = static_cast<uint16_t>(s << 4 | len);
            for (size_t at = reversed; at < entries; at += size_t{1} << len) table[at] = entry;
        }
        return true;
    }

    // The next symbol, or -1 where no code starts.
    int decode(BitReader& in) const {
        const uint16_t entry = table[in.peek() & ((uint64_t{1} << bits) - 1)];
        if (entry == 0) return -1;
        in.bit += entry & 15u;
        return entry >> 4;
    }
};

// Reads the code lengths of a dynamic block's header into its two tables.
bool read_dynamic_tables(BitReader& in, Decoder& litlen, Decoder& distance) {
    const unsigned nlit = in.take(5) + 257, ndist = in.take(5) + 1, nclen = in.take(4) + 4;
    if (nlit > 286 || ndist > 30) return false;
    std::array<uint8_t, 19> clen{};
    for (unsigned i = 0; i < nclen; ++i) clen[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(in.take(3));
    Decoder lengths_code;
    if (!lengths_code.build(clen.data(), 19)) return false;
    std::array<uint8_t, LITLEN_SYMBOLS + DISTANCE_SYMBOLS> lengths{};
    for (unsigned i = 0; i < nlit + ndist;) {
        const int sym = lengths_code.decode(in);
        if (sym < 0 || in.overrun()) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + in.take(2);
        } else if (sym == 17) {
            repeat = 3 + in.take(3);
        } else {
            repeat = 11 + in.take(7);
        }
        if (i + repeat > nlit + ndist) return false;
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return litlen.build(lengths.data(), nlit) && distance.build(lengths.data() + nlit, ndist);
}

void fixed_tables(Decoder& litlen, Decoder& distance) {
    std::array<uint8_t, LITLEN_SYMBOLS> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, uint8_t{8});
    std::fill(lengths.begin() + 144, lengths.begin() + 256, uint8_t{9});
    std::fill(lengths.begin() + 256, lengths.begin() + 280, uint8_t{7});
    std::fill(lengths.begin() + 280, lengths.end(), uint8_t{8});
    litlen.build(lengths.data(), LITLEN_SYMBOLS);
    std::array<uint8_t, DISTANCE_SYMBOLS> five{};
    five.fill(5);
    distance.build(five.data(), DISTANCE_SYMBOLS);
}

// Walks the symbols of a compressed block up to its end-of-block code.
bool skip_compressed_block(BitReader& in, const Decoder& litlen, const Decoder& distance) {
    for (;;) {
        const int sym = litlen.decode(in);
        if (sym < 0 || in.overrun()) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        if (sym > 285) return false;
        in.bit += LENGTH_EXTRA[static_cast<size_t>(sym - 257)];
        const int d = distance.decode(in);
        if (d < 0 || d > 29) return false;
        in.bit += DISTANCE_EXTRA[static_cast<size_t>(d)];
    }
}

}  // namespace

std::optional<DeflateStreamEnd> find_deflate_stream_end(std::string_view stream) {
    BitReader in{reinterpret_cast<const unsigned char*>(stream.data()), stream.size()};
    // Heap-held: two tables of 64 KiB each.
    auto tables = std::make_unique<std::array<Decoder, 2>>();
    Decoder& litlen = (*tables)[0];
    Decoder& distance = (*tables)[1];
    bool fixed_built = false;
    for (;;) {
        const size_t header = in.bit;
        const bool final = in.take(1) != 0;
        const unsigned type = in.take(2);
        if (type == 0) {
            in.bit = (in.bit + 7) & ~size_t{7};
            const uint32_t len = in.take(16), nlen = in.take(16);
            if ((len ^ 0xffffu) != nlen) return std::nullopt;
            in.bit += size_t{len} * 8;
        } else if (type == 1 || type == 2) {
            if (type == 2) {
                fixed_built = false;
                if (!read_dynamic_tables(in, litlen, distance)) return std::nullopt;
            } else if (!fixed_built) {
                fixed_tables(litlen, distance);
                fixed_built = true;
            }
            if (in.overrun() || !skip_compressed_block(in, litlen, distance)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (in.overrun()) return std::nullopt;
        if (final) {
            // The stream must end in its last byte.
            if ((in.bit + 7) / 8 != stream.size()) return std::nullopt;
            return DeflateStreamEnd{header, in.bit};
        }
    }
}

std::optional<size_t> continue_deflate_stream(unsigned char* stream, size_t size) {
    const auto end = find_deflate_stream_end(std::string_view(reinterpret_cast<const char*>(stream), size));
    if (!end) return std::nullopt;
    stream[end->final_block_bit >> 3] &= static_cast<unsigned char>(~(1u << (end->final_block_bit & 7)));
    // A stored block, not final: its three header bits are zero, then zeros
    // up to the byte boundary, then LEN 0 and NLEN 0xffff.
    size_t at = (end->end_bit + 3 + 7) / 8;
    if (end->end_bit & 7) stream[end->end_bit >> 3] &= static_cast<unsigned char>((1u << (end->end_bit & 7)) - 1);
    for (size_t i = size; i < at; ++i) stream[i] = 0;
    const unsigned char empty_stored[] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(stream + at, empty_stored, sizeof empty_stored);
    return at + sizeof empty_stored;
}

void append_stored_blocks(std::string_view data, bool final, std::string& out) {
    do {
        const size_t n = std::min<size_t>(data.size(), 0xffff);
        const bool last = n == data.size();
        const unsigned char header[] = {static_cast<unsigned char>(final && last ? 1 : 0),
                                        static_cast<unsigned char>(n & 0xff),
                                        static_cast<unsigned char>(n >> 8),
                                        static_cast<unsigned char>(~n & 0xff),
                                        static_cast<unsigned char>((~n >> 8) & 0xff)};
        out.append(reinterpret_cast<const char*>(header), sizeof header);
        out.append(data.substr(0, n));
        data.remove_prefix(n);
    } while (!data.empty());
}

}  // namespace recon
