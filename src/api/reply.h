// What a handler answers: a JSON reply, a file or download, or an HTML error
// page. The HTTP layer turns it into bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/failure.h"

namespace recon {

struct Reply {
    int status = 200;
    std::string reason;  // status-line reason; empty means the standard phrase
    std::vector<std::pair<std::string, std::string>> headers;  // in order, before the CORS headers
    std::string body;
    bool error_page = false;  // logged with its reason, sent with Connection: close
};

// The standard reason phrase of a status code.
std::string_view standard_reason(int status);

Reply json_reply(std::string body, int status = 200);
// {"success": false, "error": message}
Reply json_error(int status, std::string_view message);
// The HTML error page with the given status and reason text.
Reply error_page(int status, std::string reason);
Reply file_reply(std::string body, std::string content_type);

// The one answer to each kind of failure: a client error or a refusal is
// 400, an unreadable file or a fault of the program 500; as JSON
// {"success": false, "error": message}, or as an HTML error page for the
// requests that download a file.
enum class ErrorForm : uint8_t { json, page };
Reply failure_reply(const Failure& failure, ErrorForm form = ErrorForm::json);
Reply download_reply(std::string body, std::string_view latin1_filename);

}  // namespace recon
