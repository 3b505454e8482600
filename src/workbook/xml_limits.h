// Bounds on an XML part before it is parsed as one document: a document
// tree costs many times the text's size, and deep nesting costs the walkers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recon {

struct XmlLimits {
    size_t max_elements;
    int max_depth;
};

// Throws std::runtime_error, naming the part, when the text holds more
// elements or nests deeper than the limits allow. Comments, CDATA sections,
// processing instructions and declarations are not counted; quoted attribute
// values may hold any character. Malformed text is left for the parser.
void check_xml_limits(std::string_view xml, const std::string& part, const XmlLimits& limits);

}  // namespace recon
