// Writes the two example workbooks into a directory: the one given as the
// first argument, or the directory of this executable.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "crear_ejemplos_prueba/samples.h"
#include "workbook/utf8_path.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

static std::filesystem::path own_path() {
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return buf;
}
#else
static std::filesystem::path own_path() { return std::filesystem::canonical("/proc/self/exe"); }
#endif

int main(int argc, char** argv) {
    try {
        std::filesystem::path dir;
        if (argc > 1)
            dir = recon::path_from_utf8(argv[1]);
        else
            dir = own_path().parent_path();
        recon::generate_samples(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
