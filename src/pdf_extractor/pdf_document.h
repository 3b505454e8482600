// The PDF facility: a document opened with MuPDF, and per page its characters
// with their boxes and the straight ruling edges of its drawn paths.
//
// Coordinates are PDF points on the page as displayed: x grows to the right,
// `top` grows downward from the page top. The page's /Rotate is applied, and
// a page whose text mostly runs vertically or upside down (a table printed
// turned on the sheet) is turned so that its text reads left to right.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace recon {

// Sizes beyond these make a page too complex to read: a clear error rather
// than unbounded work.
constexpr int MAX_PDF_PAGES = 10000;
constexpr size_t MAX_PAGE_CHARS = 500000;
constexpr size_t MAX_PAGE_SEGMENTS = 500000;
// Drawing work, counted as the page is interpreted (one unit per path,
// image, clip or group and per glyph): per page, and over all the pages a
// document loads. A page or document beyond them stops at once.
constexpr size_t MAX_PAGE_WORK = 2000000;
constexpr size_t MAX_DOCUMENT_WORK = 150000000;
// Form XObjects drawn inside form XObjects: deeper chains are refused, and
// at most this many forms are looked at per page.
constexpr int MAX_FORM_DEPTH = 12;
constexpr size_t MAX_FORM_VISITS = 2000;

struct PdfChar {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    char32_t c = 0;
    bool space = false;  // white space: it only separates words
    bool across = false; // runs another way than the page's text (turned 90° or upside down)
};

// A horizontal edge has top == bottom; a vertical one x0 == x1.
struct PdfEdge {
    bool vertical = false;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
};

struct PdfPage {
    int number = 0;  // 1-based
    double width = 0, height = 0;
    std::vector<PdfChar> chars;  // in content order
    std::vector<PdfEdge> edges;  // from filled and stroked paths, not clips
};

struct PdfHandle;  // MuPDF context and document
struct PdfHandleDeleter {
    void operator()(PdfHandle* handle) const;
};

// An open document. It owns its own MuPDF context, so documents can be used
// on different threads at once; one document must be used by one thread at a
// time. Closed when the last owner goes.
struct PdfDocument {
    std::unique_ptr<PdfHandle, PdfHandleDeleter> handle;
    int page_count = 0;
};

// Open from bytes (copied) or from a file. Throws std::runtime_error with a
// Spanish message for a file that is no PDF, is damaged beyond repair, needs
// a password or has too many pages.
PdfDocument open_pdf(std::string_view bytes);
PdfDocument open_pdf_file(const std::string& path);

enum PdfPageParts : unsigned { PDF_CHARS = 1, PDF_EDGES = 2 };

// Loads page `index` (0-based) with the parts asked for. Throws
// std::runtime_error when the page cannot be read or is too complex.
PdfPage load_pdf_page(const PdfDocument& doc, int index, unsigned parts);

}  // namespace recon
