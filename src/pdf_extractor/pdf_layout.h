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

// The text of some characters: words joined by one blank within a line,
// lines from top to bottom joined by line feeds. Empty when there are no
// characters other than white space.
std::string chars_to_text(const std::vector<const PdfChar*>& chars);

// The text of a whole page (chars_to_text over all its characters).
std::string page_text(const PdfPage& page);

// The text of page `index` (0-based) of a document.
std::string pdf_page_text(const PdfDocument& doc, int index);

}  // namespace recon
