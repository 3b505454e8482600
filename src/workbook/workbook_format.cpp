#include "workbook/workbook_format.h"

#include <cstring>
#include <optional>
#include <string>

#include "workbook/zip_package.h"

namespace recon {

namespace {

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

}  // namespace

WorkbookFormat workbook_format_by_name(std::string_view name) {
    if (ends_with_ci(name, ".xlsb")) return WorkbookFormat::xlsb;
    if (ends_with_ci(name, ".xls")) return WorkbookFormat::xls;
    if (ends_with_ci(name, ".xlsx") || ends_with_ci(name, ".xlsm")) return WorkbookFormat::xlsx;
    return WorkbookFormat::none;
}

WorkbookFormat workbook_format_by_content(std::string_view bytes) {
    static constexpr unsigned char OLE2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), OLE2, 8) == 0) return WorkbookFormat::xls;
    // A bare BIFF stream starts with a BOF record (0x0009, 0x0209, 0x0409 or
    // 0x0809) whose length is small.
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0x09) {
        const unsigned hi = static_cast<unsigned char>(bytes[1]);
        const unsigned len = static_cast<unsigned char>(bytes[2]) | (static_cast<unsigned char>(bytes[3]) << 8u);
        if ((hi == 0x00 || hi == 0x02 || hi == 0x04 || hi == 0x08) && len >= 4 && len <= 32)
            return WorkbookFormat::xls;
    }
    if (std::optional<ZipPackage> pkg = open_zip_package(bytes)) {
        if (zip_has_entry(*pkg, "xl/workbook.xml")) return WorkbookFormat::xlsx;
        if (zip_has_entry(*pkg, "xl/workbook.bin")) return WorkbookFormat::xlsb;
    }
    return WorkbookFormat::none;
}

}  // namespace recon
