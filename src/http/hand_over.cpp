#include "http/hand_over.h"

#include <array>
#include <chrono>
#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange

// The program's headers before Asio's: Windows' headers define names such
// as STATUS_PENDING as macros.
#include "api/json_writer.h"
#include "api/request_fields.h"

#include <boost/asio.hpp>

namespace recon {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

HandOver hand_file_to_instance(unsigned short port, const CommandLineFile& file) {
    std::string body;
    {
        JsonWriter w(body);
        w.begin_object();
        w.key("filename").string(file.filename);
        w.key("content_b64").string(encode_base64(file.bytes));
        w.end_object();
    }
    const std::string head = "POST /api/session/offer_file HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    std::string reply;
    bool done = false;
    // Declared after the buffers: handlers still pending at the deadline are
    // dropped with the context, before the buffers they name.
    asio::io_context io;
    tcp::socket sock(io);
    const std::array<asio::const_buffer, 2> out = {asio::buffer(head), asio::buffer(body)};
    sock.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), [&](boost::system::error_code ec) {
        if (ec) return;
        asio::async_write(sock, out, [&](boost::system::error_code ec, size_t) {
            if (ec) return;
            asio::async_read(sock, asio::dynamic_buffer(reply, 1 << 20),
                             [&](boost::system::error_code ec, size_t) { done = ec == asio::error::eof; });
        });
    });
    // Time for the running program to check a large file.
    io.run_for(std::chrono::seconds(120));

    HandOver result;
    const size_t end_of_head = reply.find("\r\n\r\n");
    if (!done || reply.rfind("HTTP/", 0) != 0 || end_of_head == std::string::npos) {
        result.message = "el programa abierto no respondió";
        return result;
    }
    const size_t sp = reply.find(' ');
    result.delivered = sp != std::string::npos && reply.compare(sp + 1, 4, "200 ") == 0;
    Json answer = Json::parse(reply.substr(end_of_head + 4), nullptr, /*allow_exceptions=*/false);
    const char* key = result.delivered ? "message" : "error";
    if (answer.is_object() && answer.contains(key) && answer[key].is_string())
        result.message = answer[key].get<std::string>();
    else
        result.message = result.delivered ? "" : "el programa abierto no aceptó el archivo";
    return result;
}

}  // namespace recon
