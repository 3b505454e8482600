/*
 * Turns the command line into server options, runs the server and gives the exit code: 0 after a
 * normal end or the help text, 2 for a bad argument, 1 when the server throws a standard
 * exception. Arguments are taken from left to right, and the first bad one ends the program before
 * the server starts. A session file that cannot be read is not a bad argument: its error text goes
 * to start_server in the CommandLineFile.
 */
#include "app/cli.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "api/request_fields.h"
#include "http/process.h"
#include "http/server.h"
#include "session/session_offer.h"
#include "session/session_runtime.h"
#include "workbook/utf8_path.h"

namespace recon {

namespace {

const char* USAGE =
    "Uso: conciliador [--no-browser] [--port N] [--data-dir DIR | --memory-only] [--idle-timeout S]\n"
    "                 [--upload-time-limit S] [--upload-memory-limit MB] [ARCHIVO.conciliacion]\n";

// A whole number of seconds from 1 to one day, as milliseconds.
std::optional<std::chrono::milliseconds> seconds_option(const char* text) {
    auto v = parse_decimal_int(text);
    // The range is checked before multiplying, so the result is at most 86,400,000 and cannot
    // overflow.
    if (!v || *v < 1 || *v > 86400) return std::nullopt;
    return std::chrono::milliseconds(*v * 1000);
}

// A session file named on the command line (a double click on it runs the
// program with its path), read whole up to the size a session file may have.
CommandLineFile read_command_line_file(const char* argument) {
    // Comes back with either the bytes or an error text, never both. The name is filled in first
    // because each error message quotes it.
    CommandLineFile file;
    const std::filesystem::path path = path_from_utf8(argument);
    file.filename = utf8_text(path.filename());
    const std::string who = "No se pudo leer la conciliación «" + file.filename + "»: ";
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        // file_size fails for a missing path and can also fail for a folder; exists tells the two
        // apart for the message.
        file.error = who + (std::filesystem::exists(path, ec) ? "no es un archivo." : "el archivo no existe.");
        return file;
    }
    // Checked before the buffer is sized, so an oversized file is never loaded. The shift by 20
    // turns bytes into whole megabytes, rounding down: 5.5 MB is shown as 5.
    if (size > MAX_OFFERED_FILE_BYTES) {
        file.error = who + "es demasiado grande (" + std::to_string(size >> 20) + " MB; el máximo es " +
                     std::to_string(MAX_OFFERED_FILE_BYTES >> 20) + " MB).";
        return file;
    }
    std::ifstream in(path, std::ios::binary);
    file.bytes.resize(static_cast<size_t>(size));
    // The file must still have exactly the size measured above. A short read means it shrank, and
    // a byte left after the read means it grew; either way the partial content is dropped. An
    // empty file passes with no bytes and no error.
    if (!in || !in.read(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size())) ||
        in.peek() != std::char_traits<char>::eof()) {
        file.bytes.clear();
        file.error = who + "no se pudo leer el archivo entero (¿otro programa lo está cambiando?).";
    }
    return file;
}

}  // namespace

int run_main(int argc, char** argv) {
    prepare_console();
    keep_large_blocks_returnable();
    bool open_browser = true;
    unsigned short port = PORT;
    SessionOptions sessions;
    ServerConfig config;
    std::optional<CommandLineFile> file;
    // Lowers the default limit to half the physical memory, so a machine with 2 GB gets 1024 MB; a
    // size of 0 leaves the default alone. This comes before the arguments are read so that
    // --upload-memory-limit can replace it.
    if (const uint64_t half = physical_memory_bytes() / 2; half > 0)
        config.upload_memory_limit = std::min(config.upload_memory_limit, half);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--no-browser") {
            open_browser = false;
        } else if (arg == "--port" && i + 1 < argc) {
            // Taking the value advances i, so the loop does not see it as an argument. An option
            // that needs a value but stands last fails its i + 1 test and is reported as unknown.
            auto v = parse_decimal_int(argv[++i]);
            if (!v || *v < 1 || *v > 65535) {
                std::cerr << "Puerto inválido: " << argv[i] << "\n";
                return 2;
            }
            port = static_cast<unsigned short>(*v);
        } else if (arg == "--data-dir" && i + 1 < argc) {
            sessions.data_dir = path_from_utf8(argv[++i]);
            if (sessions.data_dir.empty()) {
                std::cerr << "Carpeta de datos inválida: el nombre está vacío\n";
                return 2;
            }
            // Fixed as an absolute path now, so a later change of working directory cannot move
            // it. The empty name is refused before this, while it can still be recognised.
            sessions.data_dir = std::filesystem::absolute(sessions.data_dir);
        } else if (arg == "--memory-only") {
            sessions.memory_only = true;
        } else if ((arg == "--idle-timeout" || arg == "--upload-time-limit") && i + 1 < argc) {
            auto v = seconds_option(argv[++i]);
            if (!v) {
                std::cerr << "Valor inválido para " << arg << ": " << argv[i] << " (segundos, de 1 a 86400)\n";
                return 2;
            }
            (arg == "--idle-timeout" ? config.idle_timeout : config.upload_time_limit) = *v;
        } else if (arg == "--upload-memory-limit" && i + 1 < argc) {
            auto v = parse_decimal_int(argv[++i]);
            if (!v || *v < 16 || *v > 1048576) {
                std::cerr << "Valor inválido para " << arg << ": " << argv[i] << " (megabytes, de 16 a 1048576)\n";
                return 2;
            }
            // Megabytes to bytes: 16 becomes 16,777,216, and the largest accepted value becomes 2
            // to the power 40, which needs the 64-bit type.
            config.upload_memory_limit = static_cast<uint64_t>(*v) << 20;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << USAGE
                      << "  --no-browser           no abre el navegador al iniciar\n"
                         "  --port N               primer puerto a probar (por defecto 5050; se prueban 20)\n"
                         "  --data-dir DIR         carpeta donde se guardan las conciliaciones\n"
#ifdef _WIN32
                         "                         (por defecto %LOCALAPPDATA%\\conciliador)\n"
#else
                         "                         (por defecto $XDG_DATA_HOME/conciliador o ~/.local/share/conciliador)\n"
#endif
                         "  --memory-only          no guarda nada en el disco\n"
                         "  --idle-timeout S       cierra las conexiones inactivas tras S segundos (por defecto 120)\n"
                         "  --upload-time-limit S  tiempo máximo para leer un archivo subido (por defecto 300)\n"
                         "  --upload-memory-limit MB  memoria máxima para leer un archivo subido\n"
                         "                         (por defecto 1536, o la mitad de la memoria si es menos)\n"
                         "  ARCHIVO.conciliacion   una conciliación guardada: la página ofrece abrirla (si el\n"
                         "                         programa ya está abierto, se le pasa a ese)\n";
            // Leaves at once, so arguments after --help are not looked at, while a bad one before
            // it has already returned 2.
            return 0;
        } else if (!file && !arg.empty() && arg[0] != '-') {
            // Only one file is taken; a second plain argument falls through to the unknown-option
            // error. A name that begins with a dash has to be given as ./-name.
            file = read_command_line_file(argv[i]);
        } else {
            std::cerr << "Opción desconocida: " << arg << "\n" << USAGE;
            return 2;
        }
    }
    stop_on_interrupt();
    try {
        start_server(open_browser, port, config, sessions, std::move(file));
    } catch (const std::exception& e) {
        std::cerr << "Error fatal: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace recon
