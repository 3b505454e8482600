#include "excel_exporter/xlsx_scratch_files.h"

#if defined(XLSX_SCRATCH_FILE_HOOK) && !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace recon {

namespace {

thread_local ScratchBuffers* CURRENT = nullptr;

}  // namespace

ScratchBuffers* current_scratch_buffers() { return CURRENT; }

ScratchScope::ScratchScope(ScratchBuffers& set) : previous(CURRENT) { CURRENT = &set; }

ScratchScope::~ScratchScope() { CURRENT = previous; }

bool give_scratch_buffer(ScratchBuffers& set, FILE* file) {
    if (!file) return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(SCRATCH_BUFFER_BYTES);
    if (setvbuf(file, buffer.get(), _IOFBF, SCRATCH_BUFFER_BYTES) != 0) return false;
    set.buffers.push_back(std::move(buffer));
    return true;
}

}  // namespace recon

#if defined(XLSX_SCRATCH_FILE_HOOK) && !defined(_WIN32)

namespace {

using OpenScratch = FILE* (*)(char*);

// libxlsxwriter's own definition: the next one after the program's.
OpenScratch libxlsxwriter_open_scratch() {
    static const OpenScratch open = reinterpret_cast<OpenScratch>(dlsym(RTLD_NEXT, "lxw_tmpfile"));
    return open;
}

}  // namespace

bool recon::scratch_file_hook_applies() { return libxlsxwriter_open_scratch() != nullptr; }

// libxlsxwriter's function that opens each of its temporary files (in
// `tmpdir`, or the system's temporary folder when null), called before
// anything is written to it.
extern "C" FILE* lxw_tmpfile(char* tmpdir) {
    const OpenScratch open = libxlsxwriter_open_scratch();
    if (!open) return nullptr;
    FILE* file = open(tmpdir);
    if (recon::ScratchBuffers* set = recon::current_scratch_buffers()) recon::give_scratch_buffer(*set, file);
    return file;
}

#else

bool recon::scratch_file_hook_applies() { return false; }

#endif
