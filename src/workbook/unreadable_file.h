// What to tell the user about a file that no reader recognises: what it
// seems to be and what to do instead.
#pragma once

#include <string>
#include <string_view>

namespace recon {

std::string unreadable_file_message(std::string_view bytes);

}  // namespace recon
