// The audit log as a one-sheet workbook ("Bitácora"): one row per action.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recon {

struct AuditLogRow {
    int64_t seq = 0;  // 0 while the entry is not stored yet
    std::string time;
    std::string action;
    std::string params;
    std::string result;
    std::string hashes;
    // SHA-256 of the session file the entry was imported from; empty for
    // an entry of this session's own.
    std::string origin;
};

// Returns the bytes of the finished XLSX file.
std::string generate_audit_log_excel(const std::vector<AuditLogRow>& rows);

}  // namespace recon
