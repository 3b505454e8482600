// Arbitrary bytes through the workbook reader: a std::runtime_error is the
// only acceptable way to refuse them.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "workbook/workbook_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        recon::SheetSet set = recon::read_excel_file(bytes, "entrada.xlsx");
        (void)set;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
