/* Stand-in for the HTML5 parser MuPDF links for its HTML and EPUB readers.
   The Windows build reads PDF only, so every HTML5 parse yields an empty
   document. */
#include <gumbo.h>
#include <stddef.h>

const GumboOptions kGumboDefaultOptions = {0};

static GumboNode empty_document = {.type = GUMBO_NODE_DOCUMENT};
static GumboOutput empty_output = {.document = &empty_document, .root = &empty_document};

GumboOutput* gumbo_parse_with_options(const GumboOptions* options, const char* buffer, size_t length) {
    (void)options;
    (void)buffer;
    (void)length;
    return &empty_output;
}

void gumbo_destroy_output(const GumboOptions* options, GumboOutput* output) {
    (void)options;
    (void)output;
}

const char* gumbo_normalized_tagname(GumboTag tag) {
    (void)tag;
    return "";
}
