// File names as UTF-8 text, and back. The program keeps its texts in UTF-8;
// a path's narrow form (path::string(), or a path made from a std::string)
// is the same on Linux but not on Windows, where the standard library reads
// and writes it byte by byte as Latin-1. Every crossing between a path and
// text goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace recon {

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

}  // namespace recon
