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
// the package. libxlsxwriter's calls reach those definitions first. A part
// opened for deflating at the default level is opened raw instead, and the
// program deflates its bytes itself at the level chosen here, with
// libdeflate (about twice as fast as zlib at the same level; zlib where
// libdeflate is not found). The bytes are gathered in pieces of
// DEFLATE_PIECE_BYTES: a part that fits in one piece is deflated in one pass
// when it is closed; a larger one is deflated piece by piece by a few worker
// threads while the rest of it arrives, and the pieces are joined into the
// part's one deflate stream (deflate_join.h), written in order. The part's
// content is the same either way; only its packed bytes differ. Calls that
// ask for another method or level of their own pass unchanged. Elsewhere
// (the static Windows build, whose libxlsxwriter carries minizip inside) the
// parts keep minizip's default level.
#pragma once

#include <cstddef>

namespace recon {

// The level chosen for reports.
inline constexpr int REPORT_DEFLATE_LEVEL = 1;

// The size of the pieces a part is deflated in (a report of 100,000 records
// per window has detail sheets of about 56 MB, of 1,000,000 about 560 MB).
// Each piece starts without the window of the one before, which costs little
// at this size; the memory held is a few pieces per worker.
inline constexpr size_t DEFLATE_PIECE_BYTES = size_t{4} << 20;

// The most threads that deflate the pieces of one part.
inline constexpr unsigned MAX_DEFLATE_WORKERS = 4;

// The level used from now on for the parts of every workbook written by
// libxlsxwriter (clamped to 1..9). Returns the previous one.
int set_report_deflate_level(int level);
int report_deflate_level();

// The piece size from now on (at least 1; tests use small ones to make
// parts of many pieces). Returns the previous size.
size_t set_deflate_piece_bytes(size_t bytes);

// Whether the parts of the workbooks written from now on take that level:
// the replacement is built in and minizip's own functions were found.
bool report_deflate_level_applies();

}  // namespace recon
