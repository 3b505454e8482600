#include "excel_exporter/xlsx_deflate.h"

#include <atomic>

#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)
#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <xlsxwriter/third_party/zip.h>
#include <zlib.h>
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#endif

namespace recon {

namespace {

std::atomic<int> LEVEL{REPORT_DEFLATE_LEVEL};
std::atomic<size_t> ONE_PASS_LIMIT{ONE_PASS_PART_BYTES};

}  // namespace

int set_report_deflate_level(int level) {
    if (level < 1) level = 1;
    if (level > 9) level = 9;
    return LEVEL.exchange(level);
}

int report_deflate_level() { return LEVEL.load(); }

size_t set_one_pass_part_bytes(size_t bytes) { return ONE_PASS_LIMIT.exchange(bytes); }

}  // namespace recon

#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)

namespace {

using OpenPart = int (*)(zipFile, const char*, const zip_fileinfo*, const void*, uInt, const void*, uInt,
                         const char*, int, int, int, int, int, int, const char*, uLong, uLong, uLong, int);
using WritePart = int (*)(zipFile, const void*, unsigned);
using ClosePart = int (*)(zipFile);
using ClosePartRaw = int (*)(zipFile, ZPOS64_T, uLong);
using ClosePackage = int (*)(zipFile, const char*);

// minizip's own definitions: the next ones after the program's in the
// dynamic linker's order.
struct Minizip {
    OpenPart open = reinterpret_cast<OpenPart>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    WritePart write = reinterpret_cast<WritePart>(dlsym(RTLD_NEXT, "zipWriteInFileInZip"));
    ClosePart close = reinterpret_cast<ClosePart>(dlsym(RTLD_NEXT, "zipCloseFileInZip"));
    ClosePartRaw close_raw = reinterpret_cast<ClosePartRaw>(dlsym(RTLD_NEXT, "zipCloseFileInZipRaw64"));
    ClosePackage close_package = reinterpret_cast<ClosePackage>(dlsym(RTLD_NEXT, "zipClose"));

    bool found() const { return open && write && close && close_raw && close_package; }
};

const Minizip& minizip() {
    static const Minizip functions;
    return functions;
}

// Writes packed bytes into the part, in pieces minizip's length can hold.
int write_packed(zipFile file, const unsigned char* data, size_t size) {
    while (size > 0) {
        const auto n = static_cast<unsigned>(std::min<size_t>(size, UINT_MAX / 2));
        if (const int err = minizip().write(file, data, n); err != ZIP_OK) return err;
        data += n;
        size -= n;
    }
    return ZIP_OK;
}

// A part opened raw, whose bytes the program deflates: gathered while they
// fit the one-pass limit, then streamed through zlib.
struct OwnPart {
    int level = 1;
    size_t one_pass_limit = 0;
    uLong crc = crc32(0, nullptr, 0);
    ZPOS64_T size = 0;
    std::string gathered;
    bool streaming = false;
    z_stream stream{};

    ~OwnPart() {
        if (streaming) deflateEnd(&stream);
    }

    // Deflates `size` bytes with `flush`, writing what comes out.
    int stream_bytes(zipFile file, const unsigned char* data, size_t size, int flush) {
        unsigned char out[1 << 16];
        for (;;) {
            const auto n = static_cast<uInt>(std::min<size_t>(size, UINT_MAX / 2));
            stream.next_in = const_cast<unsigned char*>(data);
            stream.avail_in = n;
            const int step_flush = n == size ? flush : Z_NO_FLUSH;
            do {
                stream.next_out = out;
                stream.avail_out = sizeof out;
                const int z = deflate(&stream, step_flush);
                if (z == Z_STREAM_ERROR) return ZIP_INTERNALERROR;
                if (const int err = write_packed(file, out, sizeof out - stream.avail_out); err != ZIP_OK)
                    return err;
            } while (stream.avail_out == 0 || stream.avail_in > 0);
            data += n;
            size -= n;
            if (size == 0) return ZIP_OK;
        }
    }

    int start_streaming(zipFile file) {
        if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return ZIP_INTERNALERROR;
        streaming = true;
        std::string held;
        held.swap(gathered);
        return stream_bytes(file, reinterpret_cast<const unsigned char*>(held.data()), held.size(), Z_NO_FLUSH);
    }

    int add(zipFile file, const void* data, unsigned length) {
        const auto* bytes = static_cast<const unsigned char*>(data);
#ifdef HAVE_LIBDEFLATE
        crc = libdeflate_crc32(static_cast<uint32_t>(crc), bytes, length);
#else
        crc = crc32(crc, bytes, length);
#endif
        size += length;
        if (!streaming && gathered.size() + length <= one_pass_limit) {
            // Room for the largest part at once: the pages are taken only as
            // they are written, and the part is never copied to grow.
            if (gathered.capacity() == 0) gathered.reserve(one_pass_limit);
            gathered.append(reinterpret_cast<const char*>(bytes), length);
            return ZIP_OK;
        }
        if (!streaming)
            if (const int err = start_streaming(file); err != ZIP_OK) return err;
        return stream_bytes(file, bytes, length, Z_NO_FLUSH);
    }

    int finish(zipFile file) {
#ifdef HAVE_LIBDEFLATE
        if (!streaming) {
            std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> deflater(
                libdeflate_alloc_compressor(level), libdeflate_free_compressor);
            if (!deflater) return ZIP_INTERNALERROR;
            const size_t bound = libdeflate_deflate_compress_bound(deflater.get(), gathered.size());
            std::unique_ptr<unsigned char[]> packed(new unsigned char[bound]);
            const size_t n =
                libdeflate_deflate_compress(deflater.get(), gathered.data(), gathered.size(), packed.get(), bound);
            if (n == 0) return ZIP_INTERNALERROR;
            return write_packed(file, packed.get(), n);
        }
#else
        if (!streaming)
            if (const int err = start_streaming(file); err != ZIP_OK) return err;
#endif
        return stream_bytes(file, nullptr, 0, Z_FINISH);
    }
};

// The packages whose parts are deflated here: the part open in each (a
// package has at most one at a time), and the gathering buffer its previous
// part left, so that the pages it took serve the next part too. Both go when
// the package is closed.
struct Package {
    std::unique_ptr<OwnPart> part;
    std::string spare;
};
std::mutex PACKAGES_LOCK;
std::map<zipFile, Package> PACKAGES;

OwnPart* own_part(zipFile file) {
    const std::lock_guard lock(PACKAGES_LOCK);
    const auto it = PACKAGES.find(file);
    return it == PACKAGES.end() ? nullptr : it->second.part.get();
}

}  // namespace

bool recon::report_deflate_level_applies() { return minizip().found(); }

// minizip's function by which libxlsxwriter opens each part of the package
// (always deflated, at Z_DEFAULT_COMPRESSION). Such a part is opened raw, to
// be deflated here at the chosen level; anything else passes unchanged. These
// functions are called from C: nothing may be thrown out of them, a failure
// is answered with minizip's error code.
extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* zipfi,
                                       const void* extrafield_local, uInt size_extrafield_local,
                                       const void* extrafield_global, uInt size_extrafield_global,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64) {
    const Minizip& m = minizip();
    if (!m.found()) return ZIP_INTERNALERROR;
    const bool own = method == Z_DEFLATED && !raw && level == Z_DEFAULT_COMPRESSION && password == nullptr;
    Package* package = nullptr;
    std::unique_ptr<OwnPart> part;
    try {
        const std::lock_guard lock(PACKAGES_LOCK);
        package = &PACKAGES[file];
        package->part.reset();
        if (own) {
            part = std::make_unique<OwnPart>();
            part->level = recon::report_deflate_level();
            part->one_pass_limit = recon::ONE_PASS_LIMIT.load();
        }
    } catch (...) {
        return ZIP_INTERNALERROR;
    }
    if (part) {
        // minizip records the level in the entry's flags, also for raw parts.
        level = part->level;
        raw = 1;
    }
    const int err = m.open(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                           size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy,
                           password, crcForCrypting, versionMadeBy, flagBase, zip64);
    if (part && err == ZIP_OK) {
        const std::lock_guard lock(PACKAGES_LOCK);
        part->gathered = std::move(package->spare);
        package->part = std::move(part);
    }
    return err;
}

extern "C" int zipWriteInFileInZip(zipFile file, const void* buf, unsigned len) {
    const Minizip& m = minizip();
    if (!m.found()) return ZIP_INTERNALERROR;
    OwnPart* part = own_part(file);
    if (!part) return m.write(file, buf, len);
    try {
        return part->add(file, buf, len);
    } catch (...) {
        return ZIP_INTERNALERROR;
    }
}

// Closing a part deflated here finishes its deflate stream and gives minizip
// the size and checksum of the content, which it cannot know for a raw part.
extern "C" int zipCloseFileInZip(zipFile file) {
    const Minizip& m = minizip();
    if (!m.found()) return ZIP_INTERNALERROR;
    std::unique_ptr<OwnPart> part;
    Package* package = nullptr;
    {
        const std::lock_guard lock(PACKAGES_LOCK);
        if (const auto it = PACKAGES.find(file); it != PACKAGES.end()) {
            package = &it->second;
            part = std::move(package->part);
        }
    }
    if (!part) return m.close(file);
    int finished = ZIP_INTERNALERROR;
    try {
        finished = part->finish(file);
    } catch (...) {
    }
    const int closed = m.close_raw(file, part->size, part->crc);
    part->gathered.clear();
    {
        const std::lock_guard lock(PACKAGES_LOCK);
        package->spare = std::move(part->gathered);
    }
    return finished != ZIP_OK ? finished : closed;
}

// Closing the package lets its gathering buffer go.
extern "C" int zipClose(zipFile file, const char* global_comment) {
    const Minizip& m = minizip();
    if (!m.found()) return ZIP_INTERNALERROR;
    {
        const std::lock_guard lock(PACKAGES_LOCK);
        PACKAGES.erase(file);
    }
    return m.close_package(file, global_comment);
}

#else

bool recon::report_deflate_level_applies() { return false; }

#endif
