#include "excel_exporter/xlsx_deflate.h"

#include <atomic>

#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)
#include <dlfcn.h>

#include <xlsxwriter/third_party/zip.h>
#endif

namespace recon {

namespace {

std::atomic<int> LEVEL{REPORT_DEFLATE_LEVEL};

}  // namespace

int set_report_deflate_level(int level) {
    if (level < 1) level = 1;
    if (level > 9) level = 9;
    return LEVEL.exchange(level);
}

int report_deflate_level() { return LEVEL.load(); }

}  // namespace recon

#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)

namespace {

using OpenPart = int (*)(zipFile, const char*, const zip_fileinfo*, const void*, uInt, const void*, uInt,
                         const char*, int, int, int, int, int, int, const char*, uLong, uLong, uLong, int);

// minizip's own definition: the next one after the program's in the
// dynamic linker's order.
OpenPart minizip_open_part() {
    static const OpenPart open = reinterpret_cast<OpenPart>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    return open;
}

}  // namespace

bool recon::report_deflate_level_applies() { return minizip_open_part() != nullptr; }

// minizip's function by which libxlsxwriter opens each part of the package
// (always deflated, at Z_DEFAULT_COMPRESSION). A part asked for at the
// default level is opened at the chosen one; anything else passes unchanged.
extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* zipfi,
                                       const void* extrafield_local, uInt size_extrafield_local,
                                       const void* extrafield_global, uInt size_extrafield_global,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64) {
    const OpenPart open = minizip_open_part();
    if (!open) return ZIP_INTERNALERROR;
    if (method == Z_DEFLATED && !raw && level == Z_DEFAULT_COMPRESSION) level = recon::report_deflate_level();
    return open(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy, password,
                crcForCrypting, versionMadeBy, flagBase, zip64);
}

#else

bool recon::report_deflate_level_applies() { return false; }

#endif
