/*
 * Formats the current UTC time through a 64-byte buffer; a result that does not fit comes back
 * empty.
 */
#include "workbook/utc_time.h"

#include <ctime>

namespace recon {

std::string utc_now_formatted(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace recon
