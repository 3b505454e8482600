#include "app/file_hash.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace recon {

std::string sha256_hex(std::string_view bytes) {
    fz_sha256 state;
    fz_sha256_init(&state);
    // The update takes a size_t length; feed it in bounded slices anyway so
    // that any internal int arithmetic stays small.
    constexpr size_t SLICE = 1u << 24;
    for (size_t at = 0; at < bytes.size(); at += SLICE) {
        size_t n = std::min(SLICE, bytes.size() - at);
        fz_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data() + at), n);
    }
    unsigned char digest[32];
    fz_sha256_final(&state, digest);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        out += HEX[b >> 4];
        out += HEX[b & 0xF];
    }
    return out;
}

}  // namespace recon
