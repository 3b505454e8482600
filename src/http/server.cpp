#include "http/server.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <utility>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <list>
#include <map>
#include <memory>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/router.h"
#include "api/json_writer.h"
#include "http/process.h"
#include "api/reply.h"
#include "api/request_fields.h"
#include "session/session_offer.h"
#include "session/session_runtime.h"
#include "http/socket_ops.h"
#include "state/state.h"
#include "workbook/utf8_path.h"
#include "workbook/unicode_text.h"
#include "workbook/utc_time.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace recon {

namespace {

// Most connections served at once. At the cap, a connection that waits for
// its client (the one that sent nothing for the longest time) is closed to
// make room; only when every one is being answered is a new one refused
// with a 503. One client address holds at most its share of the cap, so
// that one local process cannot take every place.
constexpr int MAX_CONNECTIONS = 128;
constexpr int CLIENT_SHARE = MAX_CONNECTIONS * 3 / 4;
constexpr size_t MAX_PENDING_REFUSALS = 64;
// How long a closing connection keeps reading what the client still sends.
constexpr int LINGER_MS = 1000;
// How long requests in progress may still run after an interrupt.
constexpr int SHUTDOWN_GRACE_MS = 1500;

// Before the process ends: the saved session is checkpointed and closed, so
// that its .sqlite file holds everything, unless a request still holds the
// state after a moment (every change was saved before its reply anyway).
// The state stays locked until the process ends: a later request is never
// answered as if it had been saved.
void close_sessions_before_exit() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!STATE_LOCK.try_lock()) {
        if (std::chrono::steady_clock::now() > give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close_sessions(SESSION);
}
// The page and its files come from this server only and are never framed.
constexpr const char* CONTENT_SECURITY_POLICY =
    "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'";

std::mutex LOG_MUTEX;

std::string http_date() { return utc_now_formatted("%a, %d %b %Y %H:%M:%S GMT"); }

std::string log_time() {
    static const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%s/%04d %02d:%02d:%02d", tm.tm_mday, MONTHS[tm.tm_mon], tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Control characters as \xHH and backslashes doubled, so a log line stays one
// line whatever the client sent.
std::string log_escape(std::string_view s) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // C1 controls arrive as the two UTF-8 bytes C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x9F) {
                out += "\\x";
                out += HEX[d >> 4];
                out += HEX[d & 0xF];
                i += 2;
                continue;
            }
        }
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

void log_line(const std::string& client, const std::string& text) {
    std::lock_guard<std::mutex> g(LOG_MUTEX);
    std::cerr << client << " - - [" << log_time() << "] " << log_escape(text) << "\n";
    std::cerr.flush();
}

// The status line and headers; the body follows them on the wire as it is.
std::string serialize_head(const Reply& r, unsigned short port) {
    std::string reason = r.reason.empty() ? std::string(standard_reason(r.status)) : latin1_text(r.reason);
    for (auto& c : reason)
        if (c == '\r' || c == '\n') c = ' ';
    std::string out;
    out.reserve(512);
    out += "HTTP/1.0 " + std::to_string(r.status) + " " + reason + "\r\n";
    out += "Server: Conciliador/1.0\r\n";
    out += "Date: " + http_date() + "\r\n";
    bool has_connection = false;
    for (const auto& [k, v] : r.headers) {
        out += k + ": " + v + "\r\n";
        has_connection = has_connection || beast::iequals(k, "Connection");
    }
    // Every connection carries one request: say so, also to a client that
    // sent several at once.
    if (!has_connection) out += "Connection: close\r\n";
    // No other page may frame ours, and the page loads nothing from elsewhere.
    out += "X-Frame-Options: DENY\r\n";
    out += "Content-Security-Policy: " + std::string(CONTENT_SECURITY_POLICY) + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Access-Control-Allow-Origin: http://localhost:" + std::to_string(port) + "\r\n";
    out += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
    out += "Access-Control-Allow-Headers: Content-Type\r\n\r\n";
    return out;
}

using Clock = std::chrono::steady_clock;

std::atomic<SocketHandle> LISTEN_FD{NO_SOCKET};
std::atomic<unsigned short> LISTEN_PORT{0};
std::atomic<bool> INTERRUPTED{false};
// Readable once the server stops: every wait of a connection watches it.
std::atomic<SocketHandle> STOP_FD{NO_SOCKET};

// Binding must fail on a port another program listens on, so that the
// server takes the first free port. Linux allows a new listener on a port
// left in TIME_WAIT only with SO_REUSEADDR; on Windows that option would let
// it take a port in use, and SO_EXCLUSIVEADDRUSE forbids exactly that.
void set_exclusive_address(tcp::acceptor& acceptor, boost::system::error_code& ec) {
#ifdef _WIN32
    using exclusive_address = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive_address(true), ec);
#else
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
}

int ms_until(Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// A connection's socket as a Beast stream whose every read and write waits
// at most the idle timeout for progress (and reads at most until `deadline`),
// and whose reads end at once when the server stops.
// What the accept loop knows of a connection being served.
struct ConnectionSlot {
    SocketHandle fd = NO_SOCKET;
    std::string address;
    // Steady-clock nanoseconds of the last bytes received.
    std::atomic<int64_t> last_progress{0};
    std::atomic<bool> answering{false};  // its request is complete and being answered
    bool closing = false;                // closed to make room (under the run's mutex)
};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct ConnectionStream {
    SocketHandle fd = NO_SOCKET;
    ConnectionSlot* slot = nullptr;  // told of progress when given
    std::chrono::milliseconds idle{IDLE_TIMEOUT_MS};
    Clock::time_point deadline = Clock::time_point::max();

    template <class Buffers>
    size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
        asio::mutable_buffer b;
        for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
            b = *it;
            if (b.size() > 0) break;
        }
        ec = {};
        if (b.size() == 0) return 0;
        const Clock::time_point until = std::min(deadline, Clock::now() + idle);
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {STOP_FD.load(), POLLIN, 0}};
            int n = poll_sockets(p, p[1].fd != NO_SOCKET ? 2 : 1, ms_until(until));
            const int err = n < 0 ? socket_error() : 0;
            if (n < 0 && err == SOCKET_INTERRUPTED) continue;
            if (n < 0) {
                ec.assign(err, boost::system::system_category());
                return 0;
            }
            if (n == 0) {
                ec = asio::error::timed_out;
                return 0;
            }
            if (p[1].revents) {
                ec = asio::error::operation_aborted;
                return 0;
            }
            long r = receive_now(fd, b.data(), b.size());
            if (r > 0) {
                if (slot) slot->last_progress = now_ns();
                return static_cast<size_t>(r);
            }
            if (r == 0) {
                ec = asio::error::eof;
                return 0;
            }
            const int rerr = socket_error();
            if (rerr == SOCKET_WOULD_BLOCK || rerr == SOCKET_INTERRUPTED) continue;
            ec.assign(rerr, boost::system::system_category());
            return 0;
        }
    }
    template <class Buffers>
    size_t read_some(const Buffers& buffers) {
        boost::system::error_code ec;
        size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    // Sends `head` then `body` as one stream, without joining them first;
    // false when the peer is gone or stops reading for the idle timeout.
    bool write_all(std::string_view head, std::string_view body = {}) const {
        const size_t total = head.size() + body.size();
        size_t sent = 0;
        Clock::time_point until = Clock::now() + idle;
        while (sent < total) {
            SendPart parts[2];
            size_t count = 0;
            if (sent < head.size()) parts[count++] = {head.data() + sent, head.size() - sent};
            const size_t body_sent = sent > head.size() ? sent - head.size() : 0;
            if (body_sent < body.size()) parts[count++] = {body.data() + body_sent, body.size() - body_sent};
            long n = send_parts_now(fd, parts, count);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                until = Clock::now() + idle;
                continue;
            }
            if (n < 0) {
                const int err = socket_error();
                if (err != SOCKET_WOULD_BLOCK && err != SOCKET_INTERRUPTED) return false;
            }
            pollfd p{fd, POLLOUT, 0};
            if (poll_sockets(&p, 1, ms_until(until)) == 0) return false;
        }
        return true;
    }

    // Whether the client has closed its side (it sends nothing after its
    // request, so a readable end of stream means it left).
    bool peer_gone() const {
        pollfd p{fd, static_cast<short>(POLLIN | POLL_PEER_CLOSED), 0};
        if (poll_sockets(&p, 1, 0) != 1) return false;
        if (p.revents & (POLL_PEER_CLOSED | POLLHUP | POLLERR)) return true;
        char c;
        long r = receive_now(fd, &c, 1, true);
        return r == 0;
    }

    // Ends the connection without losing the reply: stop sending, then read
    // and drop what the client still sends (a further pipelined request) for
    // a short while, so that closing does not reset the connection under the
    // reply.
    void close_gracefully(int linger_ms = LINGER_MS) const {
        shutdown_sending(fd);
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(linger_ms);
        char buf[4096];
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {STOP_FD.load(), POLLIN, 0}};
            int n = poll_sockets(p, p[1].fd != NO_SOCKET ? 2 : 1, ms_until(until));
            if (n < 0 && socket_error() == SOCKET_INTERRUPTED) continue;
            if (n <= 0 || p[1].revents) return;
            long r = receive_now(fd, buf, sizeof buf);
            if (r == 0) return;
            if (r < 0) {
                const int err = socket_error();
                if (err != SOCKET_WOULD_BLOCK && err != SOCKET_INTERRUPTED) return;
            }
        }
    }
};

struct ServerRun {
    ServerConfig config;
    std::mutex mutex;
    std::condition_variable idle;
    int active = 0;  // connections served, those closing to make room included
    std::list<std::shared_ptr<ConnectionSlot>> slots;
};

// Under run.mutex: room for a connection from `address`. A connection that
// waits for its client is closed to make it (its thread ends at once): the
// address's own oldest one when it holds its share already, else at the cap
// the oldest one of an address beyond its share, else the oldest of all.
// False when no connection waits: then the new one is refused.
bool make_room(ServerRun& run, const std::string& address) {
    std::map<std::string, int> per_address;
    int open = 0;
    for (const auto& slot : run.slots)
        if (!slot->closing) ++open, ++per_address[slot->address];
    auto oldest_waiting = [&](auto&& eligible) {
        ConnectionSlot* found = nullptr;
        for (const auto& slot : run.slots)
            if (!slot->closing && !slot->answering && eligible(*slot) &&
                (!found || slot->last_progress < found->last_progress))
                found = slot.get();
        return found;
    };
    ConnectionSlot* victim = nullptr;
    if (per_address[address] >= CLIENT_SHARE) {
        victim = oldest_waiting([&](const ConnectionSlot& c) { return c.address == address; });
    } else if (open >= MAX_CONNECTIONS) {
        victim = oldest_waiting([&](const ConnectionSlot& c) { return per_address[c.address] > CLIENT_SHARE; });
        if (!victim) victim = oldest_waiting([](const ConnectionSlot&) { return true; });
    } else {
        return true;
    }
    if (!victim) return false;
    victim->closing = true;
    shutdown_both(victim->fd);
    return true;
}

void send_reply(const ConnectionStream& stream, const Reply& reply, const std::string& client,
                const std::string& request_line, unsigned short port) {
    if (reply.error_page) log_line(client, "code " + std::to_string(reply.status) + ", message " + reply.reason);
    log_line(client, "\"" + request_line + "\" " + std::to_string(reply.status) + " -");
    stream.write_all(serialize_head(reply, port), reply.body);
}

// Connections beyond the cap get a short refusal from one thread of their
// own, so that the refusal reaches them, and are closed.
struct Refusals {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<tcp::socket> sockets;
    bool started = false;
};
Refusals REFUSALS;

void refuse_connections(unsigned short port) {
    const Reply refusal = error_page(503, "Demasiadas conexiones abiertas: intente de nuevo en unos segundos");
    const std::string head = serialize_head(refusal, port);
    for (;;) {
        std::unique_lock<std::mutex> g(REFUSALS.mutex);
        REFUSALS.ready.wait(g, [] { return !REFUSALS.sockets.empty(); });
        tcp::socket sock = std::move(REFUSALS.sockets.front());
        REFUSALS.sockets.pop_front();
        g.unlock();
        const SocketHandle fd = sock.native_handle();
        prepare_connection_socket(fd);
        ConnectionStream stream;
        stream.fd = fd;
        stream.idle = std::chrono::milliseconds(LINGER_MS);
        // Take in what the client has sent so far, answer, and close.
        pollfd p{fd, POLLIN, 0};
        char buf[16384];
        if (poll_sockets(&p, 1, 50) == 1) (void)receive_now(fd, buf, sizeof buf);
        stream.write_all(head, refusal.body);
        stream.close_gracefully(100);
        boost::system::error_code ec;
        sock.close(ec);
    }
}

void refuse(tcp::socket sock, unsigned short port) {
    std::lock_guard<std::mutex> g(REFUSALS.mutex);
    if (REFUSALS.sockets.size() >= MAX_PENDING_REFUSALS) {
        boost::system::error_code ec;
        sock.close(ec);
        return;
    }
    if (!REFUSALS.started) {
        REFUSALS.started = true;
        std::thread(refuse_connections, port).detach();
    }
    REFUSALS.sockets.push_back(std::move(sock));
    REFUSALS.ready.notify_one();
}

void serve_connection(tcp::socket sock, ServerRun& run, ConnectionSlot& slot) {
    std::string client = "-";
    unsigned short client_port = 0;
    boost::system::error_code ec;
    auto ep = sock.remote_endpoint(ec);
    if (!ec) {
        client = ep.address().to_string();
        client_port = ep.port();
    }
    ConnectionStream stream;
    stream.fd = sock.native_handle();
    stream.slot = &slot;
    prepare_connection_socket(stream.fd);
    stream.idle = run.config.idle_timeout;
    // The whole header must arrive within the idle timeout; the body may
    // take longer as long as it keeps coming.
    stream.deadline = Clock::now() + run.config.idle_timeout;

    const unsigned short port = run.config.port;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(MAX_BODY_BYTES);
    http::read_header(stream, buffer, parser, ec);
    if (ec == http::error::body_limit) {
        const auto& h = parser.get();
        std::string line = std::string(h.method_string()) + " " + std::string(h.target()) + " HTTP/1.1";
        send_reply(stream, error_page(413, "Request body too large"), client, line, port);
        stream.close_gracefully();
        return;
    }
    if (ec) {
        if (ec == asio::error::timed_out && buffer.size() > 0)
            send_reply(stream, error_page(408, "Request Timeout"), client, "-", port);
        else if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted &&
                 ec != asio::error::timed_out && buffer.size() > 0)
            send_reply(stream, error_page(400, "Bad request syntax"), client, "-", port);
        stream.close_gracefully();
        return;
    }
    stream.deadline = Clock::time_point::max();
    auto& hdr = parser.get();
    Request req;
    req.method = std::string(hdr.method_string());
    req.target = std::string(hdr.target());
    req.version = hdr.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    req.client_ip = client;
    req.client_port = client_port;
    for (const auto& field : hdr) {
        std::string name(field.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace(std::move(name), std::string(field.value()));
    }
    const std::string request_line = req.method + " " + req.target + " " + req.version;

    ReconciliationHandler handler{run.config};
    // A second Host or Origin could hide a foreign one behind ours.
    if (hdr.count(http::field::host) > 1 || hdr.count(http::field::origin) > 1 || !handler.request_allowed(req)) {
        send_reply(stream, error_page(403, "Forbidden origin"), client, request_line, port);
        stream.close_gracefully();
        return;
    }

    // A body comes with a Content-Length or in chunks; without either there
    // is none.
    if (!parser.is_done()) {
        auto length = parser.content_length();
        if (length && *length > MAX_BODY_BYTES) {
            send_reply(stream, error_page(413, "Request body too large"), client, request_line, port);
            stream.close_gracefully();
            return;
        }
        if (auto it = req.headers.find("expect"); it != req.headers.end() && beast::iequals(it->second, "100-continue"))
            stream.write_all("HTTP/1.1 100 Continue\r\n\r\n");
        http::read(stream, buffer, parser, ec);
        if (ec) {
            if (ec == http::error::body_limit)
                send_reply(stream, error_page(413, "Request body too large"), client, request_line, port);
            else if (ec == asio::error::timed_out)
                send_reply(stream, error_page(408, "Request Timeout"), client, request_line, port);
            else if (ec != asio::error::operation_aborted && ec != asio::error::eof &&
                     ec != http::error::partial_message && ec != http::error::end_of_stream)
                send_reply(stream, error_page(400, "Bad request syntax"), client, request_line, port);
            stream.close_gracefully();
            return;
        }
        req.body = std::move(parser.get().body());
    }
    req.client_gone = [&stream] { return stream.peer_gone(); };
    slot.answering = true;

    Response response;
    try {
        response = handler.handle(req);
    } catch (const std::exception& e) {
        {
            std::lock_guard<std::mutex> g(LOG_MUTEX);
            std::cerr << std::string(40, '-') << "\n"
                      << "Exception while processing the request from " << client << ":" << client_port << "\n"
                      << e.what() << "\n"
                      << std::string(40, '-') << "\n";
        }
        response.reply = json_error(500, std::string("Error interno del servidor: ") + e.what());
    }
    // The reply is complete in memory: the state is free again before a slow
    // client reads it.
    if (response.lock.owns_lock()) response.lock.unlock();
    send_reply(stream, response.reply, client, request_line, port);
    if (response.shutdown_after) {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            close_sessions_before_exit();
            exit_now(0);
        }).detach();
    }
    stream.close_gracefully();
}

}  // namespace

bool check_existing_instance(unsigned short port) {
    // One request with a deadline for the whole exchange: connect, send,
    // and read the status line.
    const std::string req = "GET /api/state HTTP/1.0\r\nHost: localhost:" + std::to_string(port) +
                            "\r\nUser-Agent: TarvelloCheck\r\nConnection: close\r\n\r\n";
    std::string head;
    // Declared after the buffers: handlers still pending at the deadline are
    // dropped with the context, before the buffers they name.
    asio::io_context io;
    tcp::socket sock(io);
    sock.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), [&](boost::system::error_code ec) {
        if (ec) return;
        asio::async_write(sock, asio::buffer(req), [&](boost::system::error_code ec, size_t) {
            if (ec) return;
            asio::async_read_until(sock, asio::dynamic_buffer(head, 256), "\r\n",
                                   [](boost::system::error_code, size_t) {});
        });
    });
    io.run_for(std::chrono::milliseconds(800));
    // "HTTP/1.x 200 ..."
    if (head.rfind("HTTP/", 0) != 0) return false;
    size_t sp = head.find(' ');
    return sp != std::string::npos && head.compare(sp + 1, 4, "200 ") == 0;
}

namespace {

// The running program is reached: it is told of the file, and its page opened.
void reach_running_instance(bool open_browser, unsigned short port, const std::optional<CommandLineFile>& file) {
    const std::string url = "http://localhost:" + std::to_string(port);
    std::cout << "El conciliador ya está abierto en " << url << ".\n";
    bool failed = false;
    if (file && !file->error.empty()) {
        std::cout << file->error << "\n";
        failed = true;
    } else if (file) {
        HandOver h = hand_file_to_instance(port, *file);
        if (h.delivered) {
            std::cout << "Su página ofrece abrir la conciliación «" << file->filename << "».\n";
        } else {
            std::cout << "No se le pudo pasar «" << file->filename << "»: " << h.message << "\n";
            failed = true;
        }
    }
    if (open_browser) std::cout << "Se abre su página en el navegador.\n";
    std::cout << std::flush;
    if (open_browser) open_in_browser(url);
    if (failed) {
        // The console closes with the program: the message stays until read.
        std::cout << "Presione ENTER para salir..." << std::flush;
        std::string line;
        std::getline(std::cin, line);
    }
}

// Offered by this program's page; what cannot be offered is said there.
void offer_command_line_file(const CommandLineFile& file) {
    std::string problem = file.error;
    if (problem.empty()) {
        try {
            offer_session_file(SESSION, file.bytes, file.filename);
        } catch (const SessionRefused& e) {
            problem = e.what();
        }
    }
    if (!problem.empty()) SESSION.notice = SESSION.notice.empty() ? problem : SESSION.notice + " " + problem;
}

}  // namespace

void start_server(bool open_browser, unsigned short first_port, ServerConfig config, const SessionOptions& sessions,
                  std::optional<CommandLineFile> file) {
    if (check_existing_instance(first_port)) {
        reach_running_instance(open_browser, first_port, file);
        return;
    }

    // The saved session is reopened before the first request can arrive,
    // its files read within the limits of an upload.
    {
        std::lock_guard<std::mutex> state_lock(STATE_LOCK);
        SessionOptions options = sessions;
        options.read_time_limit = config.upload_time_limit;
        options.read_memory_limit = config.upload_memory_limit;
        try {
            start_sessions(SESSION, options, STATE);
        } catch (const std::exception& e) {
            // Work goes on in memory; the page says why nothing is saved.
            SessionOptions memory;
            memory.memory_only = true;
            SESSION = SessionRuntime{};
            start_sessions(SESSION, memory, STATE);
            SESSION.notice = std::string("No se puede guardar en la carpeta de datos (") + e.what() +
                             "): esta conciliación se mantiene solo en memoria.";
        }
        if (file) {
            offer_command_line_file(*file);
            file.reset();
        }
    }

    ServerRun run;
    run.config = std::move(config);
    if (run.config.base_dir.empty()) run.config.base_dir = executable_dir();
    run.config.static_dir = run.config.base_dir / "static";
    std::filesystem::create_directories(run.config.static_dir);
    STOP_FD = make_stop_handle();

    asio::io_context io;
    tcp::acceptor acceptor(io);
    bool bound = false;
    for (int i = 0; i < PORT_RANGE && first_port + i <= 65535; ++i) {
        unsigned short port = static_cast<unsigned short>(first_port + i);
        boost::system::error_code ec;
        acceptor = tcp::acceptor(io);
        acceptor.open(tcp::v4(), ec);
        if (ec) continue;
        set_exclusive_address(acceptor, ec);
        acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (ec) continue;
        // The system maximum: a burst of clients must not wait for SYN retries.
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) continue;
        run.config.port = port;
        bound = true;
        break;
    }
    if (!bound) {
        std::cout << "\n[ERROR] No se pudo encontrar un puerto de red disponible entre " << first_port << " y "
                  << first_port + PORT_RANGE << ".\n";
        std::cout << "Presione ENTER para salir..." << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) std::cerr << "No se pudo leer la entrada: la consola está cerrada.\n";
        return;
    }

    // From here on an interrupt stops the accept loop instead of ending the
    // process, so it must be known before the banner announces the server.
    LISTEN_PORT = run.config.port;
    LISTEN_FD = acceptor.native_handle();
    if (INTERRUPTED) wake_listener(LISTEN_FD, LISTEN_PORT);

    const std::string url = "http://localhost:" + std::to_string(run.config.port);
    set_console_title("Conciliador - " + url + " (cerrar esta ventana termina el programa)");
    const std::string rule(55, '=');
    std::cout << "\n"
              << rule << "\n"
              << "  TARVELLO - RADORUVUZOD CONTABLE & BANCARIO\n"
              << "  Edicion de escritorio (servidor local, sin conexion externa)\n"
              << rule << "\n"
              << "  Aplicacion iniciada con exito en:\n"
              << "  --> " << url << "\n"
              << "\n"
              << "  Abriendo navegador web automaticamente...\n"
              << "  (Mantenga esta ventana abierta mientras use el sistema)\n"
              << "  Cerrar esta ventana termina el programa.\n"
              << rule << "\n"
              << "\n";
    {
        std::lock_guard<std::mutex> state_lock(STATE_LOCK);
        if (SESSION.on_disk)
            std::cout << "  Conciliacion guardada automaticamente en:\n  " << session_location(SESSION) << "\n\n";
        else
            std::cout << "  Modo solo memoria: no se guarda nada en el disco.\n\n";
        if (!SESSION.notice.empty()) std::cout << "  Aviso: " << SESSION.notice << "\n\n";
        if (has_offered_session_file(SESSION))
            std::cout << "  La página ofrece abrir la conciliación «" << SESSION.offered_name << "».\n\n";
    }
    std::cout << std::flush;

    // Saved changes reach the database file itself now and then, so that
    // it is whole on its own even if the program is killed.
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(CHECKPOINT_INTERVAL_MS));
            std::lock_guard<std::mutex> state_lock(STATE_LOCK);
            checkpoint_if_due(SESSION);
        }
    }).detach();

    if (open_browser) {
        std::thread([url] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            open_in_browser(url);
        }).detach();
    }

    for (;;) {
        boost::system::error_code ec;
        tcp::socket sock(io);
        acceptor.accept(sock, ec);
        if (INTERRUPTED) break;
        if (ec) {
            if (ec == asio::error::interrupted || ec == asio::error::connection_aborted) continue;
            if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            break;
        }
        auto slot = std::make_shared<ConnectionSlot>();
        slot->fd = sock.native_handle();
        slot->last_progress = now_ns();
        {
            boost::system::error_code addr_ec;
            auto ep = sock.remote_endpoint(addr_ec);
            if (!addr_ec) slot->address = ep.address().to_string();
        }
        {
            std::lock_guard<std::mutex> g(run.mutex);
            if (!make_room(run, slot->address)) {
                refuse(std::move(sock), run.config.port);
                continue;
            }
            ++run.active;
            run.slots.push_back(slot);
        }
        std::thread([s = std::move(sock), &run, slot]() mutable {
            serve_connection(std::move(s), run, *slot);
            std::lock_guard<std::mutex> g(run.mutex);
            run.slots.remove(slot);
            if (--run.active == 0) run.idle.notify_all();
        }).detach();
    }
    LISTEN_FD = NO_SOCKET;
    if (INTERRUPTED) std::cout << "\nServidor detenido por el usuario." << std::endl;
    boost::system::error_code ec;
    acceptor.close(ec);
    // Idle connections end at once (their reads watch STOP_FD); requests in
    // progress get a moment to finish, then the process ends without them.
    std::unique_lock<std::mutex> lock(run.mutex);
    // The saved session is closed once nothing uses the state; past the grace
    // time the process ends without waiting (every change was saved before
    // its reply).
    if (!run.idle.wait_for(lock, std::chrono::milliseconds(SHUTDOWN_GRACE_MS), [&] { return run.active == 0; })) {
        lock.unlock();
        close_sessions_before_exit();
        exit_now(0);
    }
    std::lock_guard<std::mutex> state_lock(STATE_LOCK);
    close_sessions(SESSION);
}

void stop_on_interrupt() {
    install_signal_thread([](int sig) {
        INTERRUPTED = true;
        SocketHandle fd = LISTEN_FD.load();
        if (fd == NO_SOCKET) {
            close_sessions_before_exit();
            exit_now(sig == SIGINT ? 130 : 0);
        }
        SocketHandle stop = STOP_FD.load();
        if (stop != NO_SOCKET) fire_stop_handle(stop);
        wake_listener(fd, LISTEN_PORT);
    });
}

}  // namespace recon
