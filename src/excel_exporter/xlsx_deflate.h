// The deflate level of the parts of the workbooks written here.
//
// libxlsxwriter packs every part through minizip at zlib's default level (6)
// and has no option to choose another. Reports are mostly repeated markup,
// which the fastest level already shrinks well at a fraction of the time
// (bench/export_bench.cpp measures levels 1, 3 and 6).
//
// Where libxlsxwriter reaches minizip through the dynamic linker (a shared
// libxlsxwriter, as Debian's; the build defines XLSX_DEFLATE_LEVEL_HOOK after
// checking it links), the program defines minizip's function that opens a
// part of the package. libxlsxwriter's calls then reach that definition
// first, and it passes each call on to minizip's own, with the level chosen
// here in place of the default one. Calls that ask for a level of their own
// keep it. Elsewhere (the static Windows build, whose libxlsxwriter carries
// minizip inside) the parts keep the default level; the content is the same.
#pragma once

namespace recon {

// The level chosen for reports.
inline constexpr int REPORT_DEFLATE_LEVEL = 1;

// The level used from now on for the parts of every workbook written by
// libxlsxwriter (clamped to 1..9). Returns the previous one.
int set_report_deflate_level(int level);
int report_deflate_level();

// Whether the parts of the workbooks written from now on take that level:
// the replacement is built in and minizip's own function was found.
bool report_deflate_level_applies();

}  // namespace recon
