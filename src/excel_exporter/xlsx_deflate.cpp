#include "excel_exporter/xlsx_deflate.h"

#include <algorithm>
#include <atomic>

#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)
#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xlsxwriter/third_party/zip.h>
#include <zlib.h>
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "excel_exporter/deflate_join.h"
#endif

namespace recon {

namespace {

std::atomic<int> LEVEL{REPORT_DEFLATE_LEVEL};
std::atomic<size_t> PIECE_SIZE{DEFLATE_PIECE_BYTES};

}  // namespace

int set_report_deflate_level(int level) {
    if (level < 1) level = 1;
    if (level > 9) level = 9;
    return LEVEL.exchange(level);
}

int report_deflate_level() { return LEVEL.load(); }

size_t set_deflate_piece_bytes(size_t bytes) { return PIECE_SIZE.exchange(std::max<size_t>(bytes, 1)); }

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

// One piece of a part: its bytes and, once deflated, what goes into the
// package for them.
struct Piece {
    std::string input;
    std::string output;
    bool last = false;
    bool done = false;    // set by the worker under the part's lock
    bool failed = false;  // no memory even for the stored output
};

// Deflates pieces at one level: libdeflate where it is built in, zlib
// otherwise.
class PieceDeflater {
public:
    explicit PieceDeflater(int level) : level_(level) {
#ifdef HAVE_LIBDEFLATE
        compressor_ = libdeflate_alloc_compressor(level);
#endif
    }
    ~PieceDeflater() {
#ifdef HAVE_LIBDEFLATE
        libdeflate_free_compressor(compressor_);
#endif
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // The piece's output: a complete stream for the last piece, one that the
    // next piece continues otherwise. A piece that cannot be deflated is put
    // in stored, so the output is always a valid part of the stream.
    void deflate(Piece& piece) {
        piece.output.clear();
        const std::string_view input = piece.input;
        try {
            if (deflate_into(input, piece.last, piece.output)) return;
        } catch (...) {
            piece.output.clear();
            piece.output.shrink_to_fit();
        }
        try {
            piece.output.clear();
            recon::append_stored_blocks(input, piece.last, piece.output);
        } catch (...) {
            piece.failed = true;
        }
    }

private:
    bool deflate_into(std::string_view input, bool last, std::string& out) {
#ifdef HAVE_LIBDEFLATE
        if (!compressor_) return false;
        const size_t bound = libdeflate_deflate_compress_bound(compressor_, input.size());
        out.resize(bound + recon::CONTINUE_EXTRA_BYTES);
        auto* bytes = reinterpret_cast<unsigned char*>(out.data());
        const size_t n = libdeflate_deflate_compress(compressor_, input.data(), input.size(), bytes, bound);
        if (n == 0) return false;
        if (last) {
            out.resize(n);
            return true;
        }
        const std::optional<size_t> continued = recon::continue_deflate_stream(bytes, n);
        if (!continued) return false;
        out.resize(*continued);
        return true;
#else
        z_stream stream{};
        if (deflateInit2(&stream, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
        // A full flush ends a piece on a byte boundary, not final, as the
        // pieces joined after libdeflate's do.
        out.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 16);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int z = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
        const bool complete = last ? z == Z_STREAM_END : z == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return complete;
#endif
    }

    int level_;
#ifdef HAVE_LIBDEFLATE
    libdeflate_compressor* compressor_ = nullptr;
#endif
};

// A part opened raw, whose bytes the program deflates: gathered in pieces;
// when the part outgrows its first piece, worker threads deflate the pieces
// as they fill, and the calling thread writes their output in order.
class OwnPart {
public:
    int level = 1;
    size_t piece_size = 1;
    uLong crc = crc32(0, nullptr, 0);
    ZPOS64_T size = 0;

    // Pieces whose buffers serve again: handed over from the package's
    // previous part, and back to the package when this part is closed.
    std::vector<std::unique_ptr<Piece>> spare;

    ~OwnPart() { stop_workers(); }

    int add(zipFile file, const void* data, unsigned length) {
        const auto* bytes = static_cast<const char*>(data);
#ifdef HAVE_LIBDEFLATE
        crc = libdeflate_crc32(static_cast<uint32_t>(crc), bytes, length);
#else
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), length);
#endif
        size += length;
        size_t left = length;
        while (left > 0) {
            if (!filling_) filling_ = take_piece();
            if (filling_->input.size() == piece_size) {
                // More bytes after a full piece: it is not the last one.
                if (const int err = submit(file, std::move(filling_)); err != ZIP_OK) return err;
                continue;
            }
            const size_t n = std::min(left, piece_size - filling_->input.size());
            filling_->input.append(bytes, n);
            bytes += n;
            left -= n;
        }
        return ZIP_OK;
    }

    int finish(zipFile file) {
        if (!filling_) filling_ = take_piece();
        filling_->last = true;
        if (in_order_.empty() && workers_.empty()) {
            // The whole part in one piece: deflated here, in one pass.
            PieceDeflater deflater(level);
            deflater.deflate(*filling_);
            const int err = filling_->failed ? ZIP_INTERNALERROR
                                             : write_packed(file,
                                                            reinterpret_cast<const unsigned char*>(
                                                                filling_->output.data()),
                                                            filling_->output.size());
            spare.push_back(std::move(filling_));
            return err;
        }
        if (const int err = submit(file, std::move(filling_)); err != ZIP_OK) return err;
        while (!in_order_.empty())
            if (const int err = write_first(file); err != ZIP_OK) return err;
        return ZIP_OK;
    }

private:
    std::unique_ptr<Piece> take_piece() {
        std::unique_ptr<Piece> piece;
        if (!spare.empty()) {
            piece = std::move(spare.back());
            spare.pop_back();
        } else {
            piece = std::make_unique<Piece>();
            // Taken only as the pages are written; never copied to grow.
            piece->input.reserve(piece_size);
        }
        piece->input.clear();
        piece->last = false;
        piece->done = false;
        piece->failed = false;
        return piece;
    }

    unsigned worker_count() const {
        const unsigned cores = std::thread::hardware_concurrency();
        return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, recon::MAX_DEFLATE_WORKERS);
    }

    // Hands the piece to the workers, then writes what is ready; waits for
    // the first piece when as many are in hand as the workers can keep busy.
    int submit(zipFile file, std::unique_ptr<Piece> piece) {
        if (workers_.empty()) start_workers();
        {
            const std::lock_guard lock(lock_);
            waiting_.push_back(piece.get());
        }
        work_.notify_one();
        in_order_.push_back(std::move(piece));
        while (!in_order_.empty()) {
            bool ready = false;
            {
                const std::lock_guard lock(lock_);
                ready = in_order_.front()->done;
            }
            if (!ready && in_order_.size() < 2 * workers_.size()) break;
            if (const int err = write_first(file); err != ZIP_OK) return err;
        }
        return ZIP_OK;
    }

    // Waits for the first piece in hand, writes its output and keeps the
    // piece for reuse.
    int write_first(zipFile file) {
        Piece& first = *in_order_.front();
        {
            std::unique_lock lock(lock_);
            finished_.wait(lock, [&] { return first.done; });
        }
        const int err = first.failed ? ZIP_INTERNALERROR
                                     : write_packed(file, reinterpret_cast<const unsigned char*>(first.output.data()),
                                                    first.output.size());
        spare.push_back(std::move(in_order_.front()));
        in_order_.pop_front();
        return err;
    }

    void start_workers() {
        const unsigned count = worker_count();
        for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
    }

    void work() {
        PieceDeflater deflater(level);
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(lock_);
                work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty()) return;
                piece = waiting_.front();
                waiting_.pop_front();
            }
            // The calling thread touches the piece again only once it is done.
            deflater.deflate(*piece);
            {
                const std::lock_guard lock(lock_);
                piece->done = true;
            }
            finished_.notify_all();
        }
    }

    void stop_workers() {
        {
            const std::lock_guard lock(lock_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

    std::unique_ptr<Piece> filling_;
    std::deque<std::unique_ptr<Piece>> in_order_;  // handed to the workers, not yet written

    std::mutex lock_;
    std::condition_variable work_, finished_;
    std::deque<Piece*> waiting_;  // handed to the workers, not yet taken
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The packages whose parts are deflated here: the part open in each (a
// package has at most one at a time), and the pieces its previous parts
// left, so that the pages they took serve the next part too. Both go when
// the package is closed.
struct Package {
    std::unique_ptr<OwnPart> part;
    std::vector<std::unique_ptr<Piece>> spare;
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
            part->piece_size = recon::PIECE_SIZE.load();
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
        part->spare = std::move(package->spare);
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
    {
        const std::lock_guard lock(PACKAGES_LOCK);
        package->spare = std::move(part->spare);
    }
    return finished != ZIP_OK ? finished : closed;
}

// Closing the package lets its pieces go.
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
