/*
 * Turns bytes into their SHA-256 digest, written as 64 lowercase hex characters. sha256_hex takes
 * the whole input in one libcrypto call when HAVE_OPENSSL_SHA256 is defined and otherwise hands
 * over to the MuPDF loop. Both routes end in hex_text, so the text does not depend on the one
 * taken.
 */
#include "session/file_hash.h"

#include <algorithm>
#include <stdexcept>

#ifdef HAVE_OPENSSL_SHA256
#include <openssl/evp.h>
#endif

extern "C" {
#include <mupdf/fitz.h>
}

namespace recon {

namespace {

std::string hex_text(const unsigned char (&digest)[32]) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        // High half first, and a zero half is still written: byte 0x0A gives "0a", so the text
        // keeps its fixed length.
        out += HEX[b >> 4];
        out += HEX[b & 0xF];
    }
    return out;
}

}  // namespace

std::string sha256_hex_portable(std::string_view bytes) {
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
    return hex_text(digest);
}

std::string sha256_hex(std::string_view bytes) {
#ifdef HAVE_OPENSSL_SHA256
    unsigned char digest[32];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size != sizeof digest)
        throw std::runtime_error("no se pudo calcular el resumen SHA-256 del archivo");
    return hex_text(digest);
#else
    return sha256_hex_portable(bytes);
#endif
}

}  // namespace recon
