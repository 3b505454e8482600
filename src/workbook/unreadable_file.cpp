/*
 * Turns the raw bytes of a file into a Spanish sentence saying what it seems to be, judged by
 * leading signatures and, for a ZIP, by its entries. The tests run in order and the first match
 * returns, ending in a general message. The list of accepted formats is appended except for a PDF,
 * where the advice is to rename it.
 */
#include "workbook/unreadable_file.h"

#include <optional>

#include "workbook/zip_package.h"

namespace recon {

namespace {

// Begins with a space because it is joined straight after a finished sentence.
const char* const ACCEPTED =
    " Se aceptan libros de Excel (.xlsx, .xlsm, .xls, .xlsb), hojas de cálculo OpenDocument (.ods), libros "
    "XML de Excel 2003, páginas HTML con tablas, archivos de texto CSV o TXT y extractos en PDF.";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::string unreadable_file_message(std::string_view bytes) {
    if (bytes.empty()) return std::string("El archivo está vacío (0 bytes).") + ACCEPTED;
    if (starts_with(bytes, "%PDF-"))
        return "El archivo es un PDF con otra extensión: cárguelo con su nombre terminado en .pdf para leerlo como "
               "extracto en PDF.";
    if (std::optional<ZipPackage> pkg = open_zip_package(bytes)) {
        if (zip_has_entry(*pkg, "word/document.xml"))
            return std::string("El archivo es un documento de Word, no una planilla.") + ACCEPTED;
        return std::string("El archivo es un ZIP que no contiene un libro de Excel ni una hoja OpenDocument: "
                           "descomprímalo y cargue la planilla que contiene.") +
               ACCEPTED;
    }
    if (starts_with(bytes, "\x89PNG") || starts_with(bytes, "\xFF\xD8\xFF") || starts_with(bytes, "GIF8"))
        return std::string("El archivo es una imagen, no una planilla.") + ACCEPTED;
    return std::string("El archivo no es un libro de Excel ni una tabla reconocible.") + ACCEPTED;
}

}  // namespace recon
