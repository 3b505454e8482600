// The SHA-256 of file contents: known digests, and the fast form against the
// portable one on contents of every length around the hash's 64-byte blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "session/file_hash.h"

using namespace recon;

TEST(FileHash, KnownDigests) {
    struct Case {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        EXPECT_EQ(sha256_hex(c.bytes), c.hex);
        EXPECT_EQ(sha256_hex_portable(c.bytes), c.hex);
    }
}

TEST(FileHash, SameAsThePortableFormOnRandomContents) {
    std::mt19937_64 rng(7);
    for (size_t size = 0; size < 300; ++size) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
        ASSERT_EQ(sha256_hex(bytes), sha256_hex_portable(bytes)) << size << " bytes";
    }
    std::string large(3 << 20, '\0');
    for (char& b : large) b = static_cast<char>(rng() & 0xFF);
    EXPECT_EQ(sha256_hex(large), sha256_hex_portable(large));
}
