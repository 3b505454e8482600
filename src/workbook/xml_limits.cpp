/*
 * Scans the raw text once from one '<' to the next, keeping just a running element count and the
 * current depth, so no tree is built. Each kind of markup moves the position past its own end,
 * which keeps a '<' inside a comment or CDATA section from being taken for a tag. The scan stops
 * with an exception at the first limit exceeded.
 */
#include "workbook/xml_limits.h"

#include <stdexcept>

namespace recon {

namespace {

// Position just after `end`, searched from `from`; the text's end when absent.
size_t skip_past(std::string_view xml, size_t from, std::string_view end) {
    size_t at = xml.find(end, from);
    return at == std::string_view::npos ? xml.size() : at + end.size();
}

}  // namespace

void check_xml_limits(std::string_view xml, const std::string& part, const XmlLimits& limits) {
    size_t elements = 0;
    int depth = 0;
    size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        std::string_view rest = xml.substr(i);
        // Comments and CDATA must be tested before the plain "<!" case, which would end them at
        // their first '>'.
        if (rest.substr(0, 4) == "<!--") {
            i = skip_past(xml, i + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            i = skip_past(xml, i + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            i = skip_past(xml, i + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            i = skip_past(xml, i + 2, ">");
        } else if (rest.substr(0, 2) == "</") {
            // A stray end tag leaves depth at 0 rather than negative, which would let later
            // nesting exceed the limit.
            if (depth > 0) --depth;
            i = skip_past(xml, i + 2, ">");
        } else {
            // A start tag: find its end outside quoted values.
            size_t j = i + 1;
            char quote = 0;
            for (; j < xml.size(); ++j) {
                char c = xml[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool empty = j < xml.size() && xml[j - 1] == '/';
            if (++elements > limits.max_elements)
                throw std::runtime_error("La parte " + part + " del libro tiene demasiados elementos (más de " +
                                         std::to_string(limits.max_elements) +
                                         "): el archivo está dañado o no es un libro válido.");
            // Self-closing tags count as elements but add no depth: with max_depth 2,
            // <a><b><c/></b></a> passes, while <c></c> in its place throws.
            if (!empty && ++depth > limits.max_depth)
                throw std::runtime_error("La parte " + part + " del libro anida elementos a más de " +
                                         std::to_string(limits.max_depth) +
                                         " niveles: el archivo está dañado o no es un libro válido.");
            i = j + 1;
        }
    }
}

}  // namespace recon
