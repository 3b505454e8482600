/*
 * Builds the Reply objects that handlers return: JSON, files, spreadsheet downloads and HTML error
 * pages. Each builder fills in the headers, with Content-Length taken from the finished body, and
 * then moves the body in. Failures are turned into a status here and passed on to the JSON or the
 * HTML builder.
 */
#include "api/reply.h"

#include "api/json_writer.h"

namespace recon {

// The views point to string literals, so they stay valid for the whole run. Codes not listed give
// "Unknown".
std::string_view standard_reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Request Entity Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

namespace {
// The longer sentence for the error page. It covers fewer codes than standard_reason(); a 405, for
// instance, gets the general sentence.
std::string_view explanation(int status) {
    switch (status) {
        case 400: return "The request could not be understood: its syntax is bad or its method is unsupported.";
        case 403: return "The request is not allowed from where it was sent.";
        case 404: return "Nothing matches the given URI.";
        case 413: return "The request body is larger than the server accepts.";
        case 431: return "The request header fields are too large.";
        case 500: return "The server met an unexpected condition.";
        case 501: return "The server does not support this operation.";
        default: return "The request could not be completed.";
    }
}

// Works on one input character at a time, so the "&" of an entity it has just written is not
// escaped again. Quotes are left alone, which suits text between tags but not attribute values.
std::string html_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

Reply json_reply(std::string body, int status) {
    Reply r;
    r.status = status;
    // The length is in bytes and must be read before the body is moved away below.
    r.headers = {{"Content-Type", "application/json; charset=utf-8"},
                 {"Content-Length", std::to_string(body.size())}};
    r.body = std::move(body);
    return r;
}

Reply json_error(int status, std::string_view message) {
    std::string body;
    JsonWriter w(body);
    // string() escapes the message, so quotes or line breaks in it keep the JSON valid.
    w.begin_object().key("success").boolean(false).key("error").string(message).end_object();
    return json_reply(std::move(body), status);
}

Reply error_page(int status, std::string reason) {
    std::string code = std::to_string(status);
    // Only the copy of the reason inside the page is escaped; the one kept in the reply stays as
    // given.
    std::string body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Error response</title>\n</head>\n<body>\n<h1>Error response</h1>\n"
        "<p>Status code: " + code + "</p>\n"
        "<p>Reason: " + html_escape(reason) + "</p>\n"
        "<p>Explanation: " + code + " - " + std::string(explanation(status)) + "</p>\n"
        "</body>\n</html>\n";
    Reply r;
    r.status = status;
    // Moved only now, because the page text above still needed it.
    r.reason = std::move(reason);
    r.error_page = true;
    r.headers = {{"Connection", "close"},
                 {"Content-Type", "text/html;charset=utf-8"},
                 {"Content-Length", std::to_string(body.size())}};
    r.body = std::move(body);
    return r;
}

Reply file_reply(std::string body, std::string content_type) {
    // The status keeps its default of 200.
    Reply r;
    r.headers = {{"Content-Type", std::move(content_type)}, {"Content-Length", std::to_string(body.size())}};
    r.body = std::move(body);
    return r;
}

Reply download_reply(std::string body, std::string_view latin1_filename) {
    Reply r;
    r.headers = {{"Content-Type", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
                 {"Content-Disposition", "attachment; filename=\"" + std::string(latin1_filename) + "\""},
                 {"Content-Length", std::to_string(body.size())}};
    r.body = std::move(body);
    return r;
}

Reply failure_reply(const Failure& failure, ErrorForm form) {
    const int status = failure.kind == FailureKind::client_error || failure.kind == FailureKind::refused ? 400 : 500;
    // On the page form the failure's message becomes the reason, and so appears both in the
    // reply's reason and in the HTML.
    return form == ErrorForm::json ? json_error(status, failure.what()) : error_page(status, failure.what());
}

}  // namespace recon
