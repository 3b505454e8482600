// Shared by the binary-reader tests: loading a real fixture file (skipping
// the test when the fixtures are absent) and finding a raw cell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "workbook/raw_sheet.h"
#include "support/workbook_files.h"
#include "support/skip_reasons.h"

namespace raw_fixtures {

inline std::filesystem::path fixture_path(const std::string& rel) {
    return std::filesystem::path(FIXTURES_DIR) / rel;
}

// The last cell written at a position (later cells win), or null.
inline const recon::RawCell* raw_at(const recon::RawSheet& s, uint32_t row, uint32_t col) {
    const recon::RawCell* found = nullptr;
    for (const recon::RawCell& c : s.cells)
        if (c.row == row && c.col == col) found = &c;
    return found;
}

}  // namespace raw_fixtures

// Declares `var` with the fixture's bytes, or skips the test when it is absent.
#define LOAD_FIXTURE(var, rel)                                                              \
    std::string var;                                                                        \
    do {                                                                                    \
        if (!std::filesystem::exists(raw_fixtures::fixture_path(rel)))                      \
            SKIP_NOT_INSTALLABLE() << "fixture not available: " << raw_fixtures::fixture_path(rel);   \
        var = workbook_files::read_bytes(raw_fixtures::fixture_path(rel));                  \
    } while (0)
