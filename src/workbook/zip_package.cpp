#include "workbook/zip_package.h"

#include <zip.h>

#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace recon {

struct ZipPackage::Archive {
    zip_t* za = nullptr;
    ~Archive() {
        if (za) zip_discard(za);
    }
};

namespace {

// What went wrong, in Spanish, for the errors a damaged package gives;
// libzip's own (English) text for the rare others.
std::string error_text(zip_error_t* err) {
    switch (zip_error_code_zip(err)) {
        case ZIP_ER_EOF: return "el paquete termina antes de tiempo (archivo incompleto o cortado)";
        case ZIP_ER_CRC: return "los datos no coinciden con su suma de control (CRC)";
        case ZIP_ER_NOZIP: return "no es un paquete ZIP";
        case ZIP_ER_INCONS: return "el índice del paquete no coincide con su contenido";
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_ZLIB: return "los datos comprimidos están dañados";
        case ZIP_ER_COMPNOTSUPP: return "usa un método de compresión que no se puede leer";
        case ZIP_ER_ENCRNOTSUPP: return "usa un cifrado que no se puede leer";
        case ZIP_ER_MULTIDISK: return "es parte de un paquete dividido en varios archivos";
        case ZIP_ER_MEMORY: return "no hay memoria suficiente para leerlo";
        case ZIP_ER_READ:
        case ZIP_ER_SEEK: return "no se pudo leer una parte del paquete";
        default: return zip_error_strerror(err);
    }
}

}  // namespace

ZipPackage::ZipPackage() = default;
ZipPackage::~ZipPackage() = default;
ZipPackage::ZipPackage(ZipPackage&&) noexcept = default;
ZipPackage& ZipPackage::operator=(ZipPackage&&) noexcept = default;

std::optional<ZipPackage> open_zip_package(std::string_view bytes, std::string* why) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &err);
    if (!src) {
        if (why) *why = error_text(&err);
        zip_error_fini(&err);
        return std::nullopt;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        if (why) *why = error_text(&err);
        zip_source_free(src);
        zip_error_fini(&err);
        return std::nullopt;
    }
    zip_error_fini(&err);
    ZipPackage pkg;
    pkg.archive = std::make_unique<ZipPackage::Archive>();
    pkg.archive->za = za;
    pkg.archive_bytes = bytes.size();
    return pkg;
}

namespace {

zip_int64_t locate(const ZipPackage& pkg, std::string_view name) {
    if (!pkg.archive || !pkg.archive->za) return -1;
    std::string n(name);
    return zip_name_locate(pkg.archive->za, n.c_str(), ZIP_FL_NOCASE);
}

}  // namespace

bool zip_has_entry(const ZipPackage& pkg, std::string_view name) { return locate(pkg, name) >= 0; }

uint64_t part_size_cap(PartRole role) {
    switch (role) {
        case PartRole::content_types: return 1ULL << 20;
        case PartRole::relationships: return 4ULL << 20;
        case PartRole::workbook: return 8ULL << 20;
        case PartRole::styles: return 16ULL << 20;
        case PartRole::shared_strings: return 512ULL << 20;
        case PartRole::sheet: return MAX_ZIP_ENTRY_BYTES;
    }
    return MAX_ZIP_ENTRY_BYTES;
}

namespace {

std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Deflate never expands data more than about 1,032 times: a part larger
// than its whole package allows that way is unlikely, and its declared size
// is not taken on trust when memory is set aside for it.
constexpr uint64_t MAX_DEFLATE_EXPANSION = 1032;

uint64_t plausible_size(const ZipPackage& pkg) { return pkg.archive_bytes * MAX_DEFLATE_EXPANSION + (1 << 16); }

#ifdef HAVE_LIBDEFLATE
// A deflated entry inflated in one call by libdeflate, several times faster
// than a stream through libzip and zlib: its compressed bytes, then all of
// its declared size at once, checked against its declared size and CRC.
// Nothing when the entry is stored otherwise or any of that fails; libzip
// then reads it and says what is wrong.
std::optional<std::string> inflate_whole(zip_t* za, zip_int64_t idx, const zip_stat_t& st, uint64_t archive_bytes) {
    constexpr zip_uint64_t NEEDED = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & NEEDED) != NEEDED || st.comp_method != ZIP_CM_DEFLATE || st.size == 0) return std::nullopt;
    // The compressed bytes lie inside the package; deflate never grows data
    // by more than a few bytes per block, nor shrinks it past its own limit.
    if (st.comp_size > archive_bytes || st.comp_size > st.size + st.size / 8 + 1024) return std::nullopt;
    if (st.size / MAX_DEFLATE_EXPANSION > st.comp_size) return std::nullopt;
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), ZIP_FL_COMPRESSED);
    if (!f) return std::nullopt;
    std::string packed(static_cast<size_t>(st.comp_size), '\0');
    const zip_int64_t got = packed.empty() ? 0 : zip_fread(f, packed.data(), packed.size());
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.comp_size) return std::nullopt;

    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater) return std::nullopt;
    std::string out(static_cast<size_t>(st.size), '\0');
    size_t produced = 0;
    if (libdeflate_deflate_decompress(inflater.get(), packed.data(), packed.size(), out.data(), out.size(),
                                      &produced) != LIBDEFLATE_SUCCESS ||
        produced != out.size() || libdeflate_crc32(0, out.data(), out.size()) != st.crc)
        return std::nullopt;
    return out;
}
#endif

}  // namespace

std::optional<std::string> read_zip_entry(ZipPackage& pkg, std::string_view name, PartRole role) {
    zip_int64_t idx = locate(pkg, name);
    if (idx < 0) return std::nullopt;
    zip_t* za = pkg.archive->za;
    const std::string where = " (" + std::string(name) + ")";

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(idx), 0, &st) != 0)
        throw std::runtime_error("No se pudo leer el paquete ZIP" + where + ": " + error_text(zip_get_error(za)) + ".");
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
        throw std::runtime_error("El archivo está cifrado o protegido con contraseña" + where + ".");
    const uint64_t cap = std::min(part_size_cap(role), MAX_ZIP_ENTRY_BYTES);
    const std::string too_big = "La parte " + std::string(name) + " del libro es demasiado grande (más de " +
                                megabytes(cap) + " descomprimida): el archivo está dañado o no es un libro válido.";
    uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (declared > cap) throw std::runtime_error(too_big);
    if (pkg.bytes_read + declared > MAX_ZIP_TOTAL_BYTES)
        throw std::runtime_error("El contenido del archivo es demasiado grande" + where + ".");
    if ((st.valid & ZIP_STAT_COMP_SIZE) && declared > ZIP_RATIO_CHECK_BYTES &&
        declared / (st.comp_size ? st.comp_size : 1) > MAX_ZIP_RATIO)
        throw std::runtime_error("Compresión sospechosa (posible bomba ZIP)" + where + ".");

#ifdef HAVE_LIBDEFLATE
    if (std::optional<std::string> whole = inflate_whole(za, idx, st, pkg.archive_bytes)) {
        pkg.bytes_read += whole->size();
        return whole;
    }
#endif

    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0);
    if (!f)
        throw std::runtime_error("No se pudo abrir la parte del paquete" + where + ": " + error_text(zip_get_error(za)) +
                                 ".");

    // The declared size is only a hint: the limits hold for what is actually
    // inflated.
    // Inflated straight into the result, which grows past the declared size
    // when that was wrong; one byte more than the limit is asked for, so
    // that going over it shows.
    const uint64_t limit = std::min(cap, MAX_ZIP_TOTAL_BYTES - pkg.bytes_read);
    constexpr size_t STEP = 1 << 16;
    std::string out;
    size_t filled = 0;
    out.resize(static_cast<size_t>(std::min({declared, limit, plausible_size(pkg)})) + 1);
    for (;;) {
        if (filled == out.size())
            out.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(out.size() * 2, STEP), limit + 1)));
        zip_int64_t n = zip_fread(f, out.data() + filled, out.size() - filled);
        if (n < 0) {
            std::string msg = error_text(zip_file_get_error(f));
            zip_fclose(f);
            throw std::runtime_error("Parte del paquete dañada" + where + ": " + msg + ".");
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
        if (filled > limit) {
            zip_fclose(f);
            throw std::runtime_error(limit == cap ? too_big
                                                  : "El contenido del archivo es demasiado grande" + where + ".");
        }
    }
    zip_fclose(f);
    out.resize(filled);
    pkg.bytes_read += out.size();
    return out;
}

}  // namespace recon
