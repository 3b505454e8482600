/*
 * Tells a workbook's format in two independent ways, from the ending of its name and from its
 * bytes. By content, binary signatures are tried first, then the ZIP package, and last the kinds
 * of text, where delimited text is the answer left over. Binary bytes that match nothing give
 * none, and so does a PDF. The functions share no state.
 */
#include "workbook/workbook_format.h"

#include <cstring>
#include <optional>
#include <string>

#include "workbook/text_decoding.h"
#include "workbook/zip_package.h"

namespace recon {

namespace {

// Only s is folded, and only its ASCII letters, so suffix must be given in lower case.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s = s.substr(s.size() - suffix.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Bytes examined to tell the kind of a text file.
constexpr size_t TEXT_SNIFF_BYTES = 64 * 1024;

// Needle must be in lower case, since only hay is folded.
bool contains_ci(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        for (; k < needle.size(); ++k) {
            char c = hay[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != needle[k]) break;
        }
        if (k == needle.size()) return true;
    }
    return false;
}

// The start of a text file as UTF-8-compatible bytes: UTF-16 is decoded
// first so that its tags can be seen.
std::string text_head(std::string_view bytes) {
    std::string_view head = bytes.substr(0, TEXT_SNIFF_BYTES);
    const bool utf16 = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
    if (utf16) {
        // UTF-16 units take two bytes; an odd last byte would be half a unit.
        if (head.size() % 2) head.remove_suffix(1);
        try {
            return decode_to_utf8(head).text;
        } catch (const std::exception&) {
            // An empty head matches no tag, so text_format ends at csv.
            return {};
        }
    }
    return std::string(head);
}

WorkbookFormat text_format(std::string_view bytes) {
    // A PDF begins like text but is none of the tables read here.
    if (!looks_like_text(bytes) || is_pdf_content(bytes)) return WorkbookFormat::none;
    const std::string head = text_head(bytes);
    // Must come before the HTML test: an XML workbook has <Table> elements, which "<table" would
    // match when case is ignored. A page that names the namespace but holds <html is left to that
    // test.
    if (contains_ci(head, "urn:schemas-microsoft-com:office:spreadsheet") && contains_ci(head, "<workbook") &&
        !contains_ci(head, "<html"))
        return WorkbookFormat::spreadsheet_xml;
    if (contains_ci(head, "<html") || contains_ci(head, "<table") || contains_ci(head, "<!doctype html"))
        return WorkbookFormat::html;
    // Another XML document goes to the XML reader, which says what it lacks.
    const size_t start = head.find_first_not_of(" \t\r\n", head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    // Blank text leaves start at npos, where compare would throw; the check sends it on to csv.
    if (start != std::string::npos && head.compare(start, 5, "<?xml") == 0) return WorkbookFormat::spreadsheet_xml;
    return WorkbookFormat::csv;
}

}  // namespace

// Only the last ending counts: "ventas.xls.csv" is csv.
WorkbookFormat workbook_format_by_name(std::string_view name) {
    if (ends_with_ci(name, ".xlsb")) return WorkbookFormat::xlsb;
    if (ends_with_ci(name, ".xls")) return WorkbookFormat::xls;
    if (ends_with_ci(name, ".xlsx") || ends_with_ci(name, ".xlsm")) return WorkbookFormat::xlsx;
    if (ends_with_ci(name, ".ods")) return WorkbookFormat::ods;
    if (ends_with_ci(name, ".xml")) return WorkbookFormat::spreadsheet_xml;
    if (ends_with_ci(name, ".htm") || ends_with_ci(name, ".html")) return WorkbookFormat::html;
    if (ends_with_ci(name, ".csv") || ends_with_ci(name, ".tsv") || ends_with_ci(name, ".txt"))
        return WorkbookFormat::csv;
    return WorkbookFormat::none;
}

WorkbookFormat workbook_format_by_content(std::string_view bytes) {
    static constexpr unsigned char OLE2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), OLE2, 8) == 0) return WorkbookFormat::xls;
    // A bare BIFF stream starts with a BOF record (0x0009, 0x0209, 0x0409 or
    // 0x0809) whose length is small.
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0x09) {
        // Text may also begin with 0x09, a tab, so the second byte and the little-endian length
        // must fit as well. 09 08 10 00 has hi 0x08 and len 16 and is taken as .xls; a tab
        // followed by "ab" has hi 0x61 and goes on to the later tests.
        const unsigned hi = static_cast<unsigned char>(bytes[1]);
        const unsigned len = static_cast<unsigned char>(bytes[2]) | (static_cast<unsigned char>(bytes[3]) << 8u);
        if ((hi == 0x00 || hi == 0x02 || hi == 0x04 || hi == 0x08) && len >= 4 && len <= 32)
            return WorkbookFormat::xls;
    }
    if (std::optional<ZipPackage> pkg = open_zip_package(bytes)) {
        if (zip_has_entry(*pkg, "xl/workbook.xml")) return WorkbookFormat::xlsx;
        if (zip_has_entry(*pkg, "xl/workbook.bin")) return WorkbookFormat::xlsb;
        if (zip_has_entry(*pkg, "content.xml")) return WorkbookFormat::ods;
        // A ZIP package without these entries, such as a .docx, stops here and is never tried as
        // text.
        return WorkbookFormat::none;
    }
    return text_format(bytes);
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view describe_workbook_format(WorkbookFormat format) {
    switch (format) {
        case WorkbookFormat::xlsx: return "un libro de Excel (.xlsx)";
        case WorkbookFormat::xls: return "un libro de Excel 97-2003 (.xls)";
        case WorkbookFormat::xlsb: return "un libro binario de Excel (.xlsb)";
        case WorkbookFormat::ods: return "una hoja de cálculo OpenDocument (.ods)";
        case WorkbookFormat::spreadsheet_xml: return "un libro XML de Excel 2003";
        case WorkbookFormat::html: return "una página HTML";
        case WorkbookFormat::csv: return "un archivo de texto (CSV)";
        // With no default label, none and a value outside the enumeration both reach the final
        // text.
        case WorkbookFormat::none: break;
    }
    return "un archivo de tipo desconocido";
}

// substr shortens itself for input under five bytes, so short or empty input simply compares
// unequal.
bool is_pdf_content(std::string_view bytes) { return bytes.substr(0, 5) == "%PDF-"; }

}  // namespace recon
