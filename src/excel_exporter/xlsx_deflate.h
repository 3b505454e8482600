// How the parts of the workbooks written here are deflated.
//
// libxlsxwriter packs every part through minizip, which deflates it with
// zlib at the default level (6); libxlsxwriter has no option to choose
// another level or another deflater. Reports are mostly repeated markup,
// which the fastest level already shrinks well at a fraction of the time
// (bench/export_bench.cpp measures levels 1, 3 and 6).
//
// Where libxlsxwriter reaches minizip through the dynamic linker (a shared
// libxlsxwriter, as Debian's; the build defines XLSX_DEFLATE_LEVEL_HOOK after
// checking it links), the program defines minizip's functions that open a
// part of the package, write into it and close it, and the one that closes
// the package. libxlsxwriter's calls reach those definitions first. A part opened for deflating at the default
// level is opened raw instead, and the program deflates its bytes itself at
// the level chosen here: a part of up to ONE_PASS_PART_BYTES is gathered and
// deflated in one pass by libdeflate (about twice as fast as zlib at the same
// level), a larger one is deflated by zlib as it arrives. The part's content
// is the same either way; only its packed bytes differ. Calls that ask for
// another method or level of their own pass unchanged. Elsewhere (the static
// Windows build, whose libxlsxwriter carries minizip inside) the parts keep
// minizip's default level.
#pragma once

#include <cstddef>

namespace recon {

// The level chosen for reports.
inline constexpr int REPORT_DEFLATE_LEVEL = 1;

// Parts up to this size are deflated in one pass; a report of 100,000
// records per window has detail sheets of about 56 MB.
inline constexpr size_t ONE_PASS_PART_BYTES = size_t{96} << 20;

// The level used from now on for the parts of every workbook written by
// libxlsxwriter (clamped to 1..9). Returns the previous one.
int set_report_deflate_level(int level);
int report_deflate_level();

// The largest part deflated in one pass from now on (tests use a small one
// to reach the other path). Returns the previous limit.
size_t set_one_pass_part_bytes(size_t bytes);

// Whether the parts of the workbooks written from now on take that level:
// the replacement is built in and minizip's own functions were found.
bool report_deflate_level_applies();

}  // namespace recon
