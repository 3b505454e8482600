// Larger buffers for libxlsxwriter's scratch files.
//
// libxlsxwriter writes each worksheet to a temporary file, row by row, then
// copies it into a second temporary file between the sheet's opening and
// closing markup, and reads that one back into the package, a few
// kilobytes per call. Where libxlsxwriter reaches its own function that opens
// those files through the dynamic linker (a shared libxlsxwriter, as
// Debian's; the build defines XLSX_SCRATCH_FILE_HOOK after checking it
// links), the program defines that function: it opens the file as
// libxlsxwriter would, in the same folder, and gives it a buffer of
// SCRATCH_BUFFER_BYTES owned by the workbook being written, so each file is
// written and read in large blocks. The files stay on disk; only the buffers
// are in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace recon {

// Large enough to make the calls few, small enough that what is written is
// still in the processor's cache when the buffer is flushed (a 1 MiB buffer
// measured slower).
inline constexpr size_t SCRATCH_BUFFER_BYTES = size_t{1} << 16;

// The buffers given to the scratch files of one workbook. They must outlive
// the files, so the set is destroyed after the workbook is closed.
struct ScratchBuffers {
    std::vector<std::unique_ptr<char[]>> buffers;
};

// While it lives, the scratch files opened on this thread take their buffers
// from `set`: held around the calls into libxlsxwriter that open them (adding
// a sheet, closing the workbook). Scopes nest.
struct ScratchScope {
    explicit ScratchScope(ScratchBuffers& set);
    ~ScratchScope();
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

    ScratchBuffers* previous;
};

// The set of the innermost scope on this thread, or null.
ScratchBuffers* current_scratch_buffers();

// Gives the file, on which nothing was done yet, a buffer from the set;
// false when the buffer could not be set.
bool give_scratch_buffer(ScratchBuffers& set, FILE* file);

// Whether libxlsxwriter's scratch files get their buffers when opened.
bool scratch_file_hook_applies();

}  // namespace recon
