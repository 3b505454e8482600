// Raw deflate streams made one after another into one stream.
//
// A deflater that only writes complete streams (libdeflate) marks the last
// block of each as final, and ends it anywhere within a byte. To join
// pieces deflated apart, every stream but the last is walked block by block
// to find where its final block starts and where it ends; that block is
// marked as not final, and an empty stored block is put after it, which
// brings the stream to a byte boundary (what zlib writes for a full flush).
// The next stream's bytes then follow as they are, and a reader inflates the
// whole as one stream whose content is the pieces' content in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recon {

// Where a complete raw deflate stream's final block starts and where the
// stream ends, in bits from the first byte (bits are counted from the least
// significant of each byte, as deflate writes them).
struct DeflateStreamEnd {
    size_t final_block_bit = 0;
    size_t end_bit = 0;
};

// Walks the blocks of `stream`; nothing when the bytes are not one complete
// deflate stream that ends in its last byte (cut short, a reserved block
// type, a code that no table holds, bytes left after the end).
std::optional<DeflateStreamEnd> find_deflate_stream_end(std::string_view stream);

// The most bytes continue_deflate_stream adds.
inline constexpr size_t CONTINUE_EXTRA_BYTES = 5;

// Makes the complete stream in `stream[0, size)` one that continues: its
// final block marked as not final and an empty stored block after it. The
// buffer must hold CONTINUE_EXTRA_BYTES more than `size`. Returns the new
// size, or nothing (the bytes unchanged) when they are not one complete
// stream.
std::optional<size_t> continue_deflate_stream(unsigned char* stream, size_t size);

// Appends `data` to `out` as stored (not compressed) blocks, ending at a
// byte boundary: a piece put into the stream without being deflated. With
// `final`, the last block ends the stream; without, the stream continues.
void append_stored_blocks(std::string_view data, bool final, std::string& out);

}  // namespace recon
