// Writes the two example workbooks into a directory: the one given as the
// first argument, or the directory of this executable.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "crear_ejemplos_prueba/samples.h"

int main(int argc, char** argv) {
    try {
        std::filesystem::path dir;
        if (argc > 1)
            dir = argv[1];
        else
            dir = std::filesystem::canonical("/proc/self/exe").parent_path();
        recon::generate_samples(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
