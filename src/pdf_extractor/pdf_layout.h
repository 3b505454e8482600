// Characters to text: words by horizontal gaps, visual lines by position.
#pragma once

#include <string>
#include <vector>

#include "pdf_extractor/pdf_document.h"

namespace recon {

constexpr double TEXT_X_TOLERANCE = 3.0;  // gap that starts a new word
constexpr double TEXT_Y_TOLERANCE = 3.0;  // top difference within one line

// Chained clustering of values: sorted, a value more than `tolerance` above
// the previous one starts a new cluster. Returns each value's cluster number;
// clusters are numbered in increasing value order.
std::vector<size_t> cluster_values(const std::vector<double>& values, double tolerance);

// A word of a printed line, with its horizontal extent.
struct LayoutWord {
    std::string text;
    double x0 = 0, x1 = 0;
};

// A printed line: its words from left to right, and its vertical extent.
struct LayoutLine {
    double top = 0, bottom = 0;
    std::vector<LayoutWord> words;
};

// The printed lines of some characters, from top to bottom, grouped as
// chars_to_text groups them; lines without words are left out.
std::vector<LayoutLine> chars_to_lines(const std::vector<const PdfChar*>& chars);

// The printed lines of a whole page, without the characters that run
// across its text (PdfChar::across).
std::vector<LayoutLine> page_lines(const PdfPage& page);

// The words of a line joined by one blank.
std::string line_text(const LayoutLine& line);

// The text of some characters: words joined by one blank within a line,
// lines from top to bottom joined by line feeds. Empty when there are no
// characters other than white space.
std::string chars_to_text(const std::vector<const PdfChar*>& chars);

// The text of a whole page (chars_to_text over all its characters).
std::string page_text(const PdfPage& page);

// The text of page `index` (0-based) of a document.
std::string pdf_page_text(const PdfDocument& doc, int index);

}  // namespace recon
