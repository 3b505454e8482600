// The current time in UTC written with a strftime format, for log lines,
// HTTP dates, stored times and file names.
#pragma once

#include <string>

namespace recon {

std::string utc_now_formatted(const char* format);

}  // namespace recon
