/*
 * Runs a small HTTP server on the loopback address, from the command line to an orderly stop.
 * run_main reads the options, installs the signal thread and calls start_server, which reopens the
 * saved session, binds a free port and gives each accepted connection a thread. serve_connection
 * handles one request on it and closes. Signals reach the accept loop through INTERRUPTED and
 * LISTEN_FD, and ServerRun counts the open connections so that the session is closed only after
 * the last one ends.
 */
#include "app/server.h"

#include <utility>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "app/handler.h"
#include "app/json_writer.h"
#include "app/platform.h"
#include "app/reply.h"
#include "app/request_fields.h"
#include "app/session_runtime.h"
#include "app/state.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace recon {

namespace {

// Keeps log entries of parallel connection threads from mixing on stderr.
std::mutex LOG_MUTEX;

std::string http_date() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The _r form fills the caller's own struct; plain gmtime shares one buffer between threads.
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

std::string log_time() {
    static const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    // tm_mon counts from 0, so it indexes the table directly, and tm_year counts from 1900.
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
            // C2 9B becomes \x9b, while a printable pair such as C2 A9 falls through and is copied
            // as it is.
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
            // Without the doubling, a client sending the four characters \x0a would look the same
            // in the log as one sending a real line feed.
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

// UTF-8 to ISO-8859-1 for header values; characters outside it become "?".
std::string to_latin1(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // Joins 5 and 6 payload bits: C3 B1 gives 3 * 64 + 0x31 = 0xF1, which is "ñ" in
            // Latin-1.
            uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            out += cp < 0x100 ? static_cast<char>(cp) : '?';
            i += 2;
        } else {
            // A longer character yields one "?" for its whole length, and a stray byte one for
            // itself. i may step past the end of truncated text, which simply ends the loop.
            size_t len = (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            out += '?';
            i += len;
        }
    }
    return out;
}

std::string serialize(const Reply& r, unsigned short port) {
    std::string reason = r.reason.empty() ? std::string(standard_reason(r.status)) : to_latin1(r.reason);
    // A line break in the reason would end the status line early and turn the rest into headers.
    for (auto& c : reason)
        if (c == '\r' || c == '\n') c = ' ';
    std::string out;
    out.reserve(512 + r.body.size());
    out += "HTTP/1.0 " + std::to_string(r.status) + " " + reason + "\r\n";
    out += "Server: Conciliador/1.0\r\n";
    out += "Date: " + http_date() + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    // Names the port actually bound, so pages from another origin are not granted access to the
    // replies.
    out += "Access-Control-Allow-Origin: http://localhost:" + std::to_string(port) + "\r\n";
    out += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
    out += "Access-Control-Allow-Headers: Content-Type\r\n\r\n";
    out += r.body;
    return out;
}

// Shared by the accept loop and the connection threads. It lives on the stack of start_server,
// which therefore may not return while a thread still uses it. config is filled in before the
// first of these threads starts, so they read it without the mutex.
struct ServerRun {
    ServerConfig config;
    std::mutex mutex;
    std::condition_variable idle;
    // Connections being served; guarded by mutex.
    int active = 0;
};

// Sends everything or gives up at the first error. The error is dropped because a client that has
// gone away can no longer be told anything.
void write_all(tcp::socket& sock, const std::string& data) {
    boost::system::error_code ec;
    asio::write(sock, asio::buffer(data), ec);
}

void send_reply(tcp::socket& sock, const Reply& reply, const std::string& client, const std::string& request_line,
                unsigned short port) {
    // An error page leaves two log lines, this one with the reason and then the usual request
    // line.
    if (reply.error_page) log_line(client, "code " + std::to_string(reply.status) + ", message " + reply.reason);
    log_line(client, "\"" + request_line + "\" " + std::to_string(reply.status) + " -");
    write_all(sock, serialize(reply, port));
}

// Owns the socket for a single request: reads the headers, checks permission and size, reads the
// body, runs the handler and replies. Each early return closes the connection through the socket's
// destructor.
void serve_connection(tcp::socket sock, ServerRun& run) {
    std::string client = "-";
    unsigned short client_port = 0;
    boost::system::error_code ec;
    // The peer may already be gone; with ec the call does not throw, and the client is then logged
    // as "-".
    auto ep = sock.remote_endpoint(ec);
    if (!ec) {
        client = ep.address().to_string();
        client_port = ep.port();
    }
    // A client that stops talking must not hold its thread forever.
    timeval tv{120, 0};
    setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(sock.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    const unsigned short port = run.config.port;
    // May already hold the start of the body after read_header, so the later read has to use this
    // same buffer and parser.
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    // Set before the headers are read, because the parser compares Content-Length with the limit
    // as soon as they are complete. An oversized request is thus answered with 413 without its
    // body being read.
    parser.body_limit(MAX_BODY_BYTES);
    http::read_header(sock, buffer, parser, ec);
    if (ec == http::error::body_limit) {
        const auto& h = parser.get();
        std::string line = std::string(h.method_string()) + " " + std::string(h.target()) + " HTTP/1.1";
        send_reply(sock, error_page(413, "Request body too large"), client, line, port);
        return;
    }
    if (ec) {
        // A connection closed without a request gets no reply; 400 is sent only when some bytes
        // had arrived.
        if (ec != http::error::end_of_stream && buffer.size() > 0)
            send_reply(sock, error_page(400, "Bad request syntax"), client, "-", port);
        return;
    }
    auto& hdr = parser.get();
    Request req;
    req.method = std::string(hdr.method_string());
    req.target = std::string(hdr.target());
    req.version = hdr.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    req.client_ip = client;
    req.client_port = client_port;
    for (const auto& field : hdr) {
        std::string name(field.name_string());
        // Header names ignore case, so lowercase keys let a lookup such as "expect" match any
        // spelling. The cast is needed because tolower is undefined for negative char values.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace(std::move(name), std::string(field.value()));
    }
    const std::string request_line = req.method + " " + req.target + " " + req.version;

    ReconciliationHandler handler{run.config};
    // Asked before the body is read, so a refused request costs no more than its headers.
    if (!handler.request_allowed(req)) {
        send_reply(sock, error_page(403, "Forbidden origin"), client, request_line, port);
        return;
    }

    if (req.method == "POST") {
        // Empty when the request has no Content-Length; the handler is then called without a body
        // having been read.
        auto length = parser.content_length();
        if (length && *length > MAX_BODY_BYTES) {
            send_reply(sock, error_page(413, "Request body too large"), client, request_line, port);
            return;
        }
        // A client that sent this header holds its body back until the interim reply arrives, so
        // the reply must go out before the read below.
        if (auto it = req.headers.find("expect");
            it != req.headers.end() && beast::iequals(it->second, "100-continue") && length && *length > 0)
            write_all(sock, "HTTP/1.1 100 Continue\r\n\r\n");
        if (length && *length > 0) {
            http::read(sock, buffer, parser, ec);
            // Other failures mean the body never arrived complete; the connection is dropped
            // without an answer.
            if (ec) {
                if (ec == http::error::body_limit)
                    send_reply(sock, error_page(413, "Request body too large"), client, request_line, port);
                return;
            }
            // Moved rather than copied, as the body can be as large as MAX_BODY_BYTES.
            req.body = std::move(parser.get().body());
        }
    }

    // Declared outside the try block because its lock and its shutdown flag are needed after the
    // reply has been sent.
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
        // The exception is turned into a 500 reply here because one that left the thread's
        // function would end the whole process. handle threw before the assignment, so the other
        // fields keep their initial values.
        response.reply = json_error(500, std::string("Error interno del servidor: ") + e.what());
    }
    send_reply(sock, response.reply, client, request_line, port);
    // Tells the client that the reply is complete while the socket is still open.
    sock.shutdown(tcp::socket::shutdown_send, ec);
    // A lock handed over by the handler is held until the reply has been written, so whoever waits
    // for it continues only after that.
    if (response.lock.owns_lock()) response.lock.unlock();
    if (response.shutdown_after) {
        // The delay gives the reply time to reach the client before the process ends. It runs on a
        // thread of its own so that this connection can finish meanwhile.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            exit_now(0);
        }).detach();
    }
}

// The listening socket for the signal thread, or -1 while there is none to shut down.
std::atomic<int> LISTEN_FD{-1};
// Set by the signal thread and tested by the accept loop after each accept.
std::atomic<bool> INTERRUPTED{false};

}  // namespace

// Requests /api/state from whatever listens on the loopback port and returns true only for status
// 200. Connecting, sending and receiving share one limit of 800 ms, so a silent listener delays
// the start no longer than that.
bool check_existing_instance(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    auto remaining_ms = [&]() {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Never negative, because poll takes a negative timeout as waiting without limit.
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    bool ok = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd p{fd, POLLOUT, 0};
    // A non-blocking connect usually reports EINPROGRESS and finishes later, when the socket turns
    // writable.
    if (rc == 0 || (errno == EINPROGRESS && ::poll(&p, 1, remaining_ms()) == 1)) {
        int err = 0;
        socklen_t len = sizeof err;
        // The socket turns writable after a failed connect too; only SO_ERROR tells the two apart.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == 0) {
            std::string req = "GET /api/state HTTP/1.0\r\nHost: localhost:" + std::to_string(port) +
                              "\r\nUser-Agent: TarvelloCheck\r\nConnection: close\r\n\r\n";
            size_t sent = 0;
            while (sent < req.size() && remaining_ms() > 0) {
                // May send just a part, hence the loop. MSG_NOSIGNAL turns a closed peer into an
                // error instead of a SIGPIPE.
                ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
                if (n > 0) sent += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN) break;
                else { pollfd w{fd, POLLOUT, 0}; ::poll(&w, 1, remaining_ms()); }
            }
            std::string head;
            // Entered only if the whole request went out, and stops once the status line is
            // complete or 256 bytes have come without one.
            while (sent == req.size() && head.find("\r\n") == std::string::npos && head.size() < 256) {
                pollfd r{fd, POLLIN, 0};
                if (::poll(&r, 1, remaining_ms()) != 1) break;
                char buf[256];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            // "HTTP/1.x 200 ..."
            if (head.rfind("HTTP/", 0) == 0) {
                size_t sp = head.find(' ');
                // In "HTTP/1.0 200 OK" the first space is at 8, so the comparison starts at 9. The
                // space after 200 rules out a longer number.
                ok = sp != std::string::npos && head.compare(sp + 1, 4, "200 ") == 0;
            }
        }
    }
    ::close(fd);
    return ok;
}

void start_server(bool open_browser, unsigned short first_port, const std::filesystem::path& base_dir_in,
                  const SessionOptions& sessions) {
    const std::string probe_url = "http://localhost:" + std::to_string(first_port);
    // Comes before any session is opened, so a second start leaves the saved data to the running
    // instance and at most shows its page. Only first_port is probed.
    if (check_existing_instance(first_port)) {
        if (open_browser) open_in_browser(probe_url);
        return;
    }

    // The saved session is reopened before the first request can arrive.
    {
        std::lock_guard<std::mutex> state_lock(STATE_LOCK);
        try {
            start_sessions(SESSION, sessions, STATE);
        } catch (const std::exception& e) {
            // Work goes on in memory; the page says why nothing is saved.
            SessionOptions memory;
            memory.memory_only = true;
            // Discards whatever the failed start left behind before starting again in memory. The
            // notice is set last, since this assignment would wipe it.
            SESSION = SessionRuntime{};
            start_sessions(SESSION, memory, STATE);
            SESSION.notice = std::string("No se puede guardar en la carpeta de datos (") + e.what() +
                             "): esta conciliación se mantiene solo en memoria.";
        }
    }

    ServerRun run;
    run.config.base_dir = base_dir_in.empty() ? executable_dir() : base_dir_in;
    run.config.static_dir = run.config.base_dir / "static";
    // Does nothing when the folder exists; a failure throws and makes run_main return 1.
    std::filesystem::create_directories(run.config.static_dir);

    asio::io_context io;
    tcp::acceptor acceptor(io);
    bool bound = false;
    // The second condition keeps the port in range: from 65530, six ports at most are tried.
    for (int i = 0; i < PORT_RANGE && first_port + i <= 65535; ++i) {
        unsigned short port = static_cast<unsigned short>(first_port + i);
        boost::system::error_code ec;
        // Each round needs a new acceptor, because one that was opened for a failed port cannot be
        // opened again.
        acceptor = tcp::acceptor(io);
        acceptor.open(tcp::v4(), ec);
        if (ec) continue;
        // Lets a restarted server take its port while old connections still linger in TIME_WAIT.
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        // Bound to loopback only, so other computers cannot connect.
        acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (ec) continue;
        acceptor.listen(5, ec);
        if (ec) continue;
        // The port actually taken, which may differ from first_port; serialize puts it into each
        // reply.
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
    LISTEN_FD = acceptor.native_handle();
    // Covers a signal that arrived around the moment LISTEN_FD was set: the shutdown makes the
    // accept below return at once.
    if (INTERRUPTED) ::shutdown(LISTEN_FD, SHUT_RDWR);

    const std::string url = "http://localhost:" + std::to_string(run.config.port);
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
              << rule << "\n"
              << "\n";
    {
        std::lock_guard<std::mutex> state_lock(STATE_LOCK);
        if (SESSION.on_disk)
            std::cout << "  Conciliacion guardada automaticamente en:\n  " << session_location(SESSION) << "\n\n";
        else
            std::cout << "  Modo solo memoria: no se guarda nada en el disco.\n\n";
        if (!SESSION.notice.empty()) std::cout << "  Aviso: " << SESSION.notice << "\n\n";
    }
    std::cout << std::flush;

    if (open_browser) {
        // A separate thread, because open_in_browser waits for xdg-open and would keep the accept
        // loop from starting. It copies url, as a detached thread may outlive this function's
        // variables.
        std::thread([url] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            open_in_browser(url);
        }).detach();
    }

    for (;;) {
        boost::system::error_code ec;
        tcp::socket sock(io);
        acceptor.accept(sock, ec);
        // Tested before ec: the signal thread's shutdown makes accept fail, and that must count as
        // a stop. A connection accepted at the same moment is dropped.
        if (INTERRUPTED) break;
        if (ec) {
            if (ec == asio::error::interrupted || ec == asio::error::connection_aborted) continue;
            // Out of descriptors or buffers: the pause gives running connections time to finish
            // and keeps the loop from spinning.
            if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // Any other error ends the loop too, and the orderly closing below still runs.
            break;
        }
        {
            std::lock_guard<std::mutex> g(run.mutex);
            // Counted before the thread starts; counted inside it, the wait below could see 0
            // while a connection was still about to be served.
            ++run.active;
        }
        std::thread([s = std::move(sock), &run]() mutable {
            serve_connection(std::move(s), run);
            std::lock_guard<std::mutex> g(run.mutex);
            // Notified with the mutex held, so start_server cannot wake and destroy run.idle
            // during the call.
            if (--run.active == 0) run.idle.notify_all();
        }).detach();
    }
    // From here the signal handler finds no socket and ends the process, so a second Ctrl+C cuts
    // short the wait for slow connections.
    LISTEN_FD = -1;
    if (INTERRUPTED) std::cout << "\nServidor detenido por el usuario." << std::endl;
    boost::system::error_code ec;
    acceptor.close(ec);
    std::unique_lock<std::mutex> lock(run.mutex);
    // The detached threads refer to run, so it has to outlive the last of them; the session is
    // closed only after this, when no request can still be using it.
    run.idle.wait(lock, [&] { return run.active == 0; });
    std::lock_guard<std::mutex> state_lock(STATE_LOCK);
    close_sessions(SESSION);
}

// Returns 0 after a normal end or --help, 1 after a fatal error and 2 for a bad option. --port or
// --data-dir as the last argument has no value to take and is reported as an unknown option.
int run_main(int argc, char** argv) {
    bool open_browser = true;
    unsigned short port = PORT;
    SessionOptions sessions;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--no-browser") {
            open_browser = false;
        } else if (arg == "--port" && i + 1 < argc) {
            // ++i consumes the value, so argv[i] in the message below is the value and not the
            // option.
            auto v = parse_decimal_int(argv[++i]);
            if (!v || *v < 1 || *v > 65535) {
                std::cerr << "Puerto inválido: " << argv[i] << "\n";
                return 2;
            }
            port = static_cast<unsigned short>(*v);
        } else if (arg == "--data-dir" && i + 1 < argc) {
            sessions.data_dir = argv[++i];
            if (sessions.data_dir.empty()) {
                std::cerr << "Carpeta de datos inválida: el nombre está vacío\n";
                return 2;
            }
            // Resolved now against the current directory, so the path no longer depends on it.
            sessions.data_dir = std::filesystem::absolute(sessions.data_dir);
        } else if (arg == "--memory-only") {
            sessions.memory_only = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "Uso: conciliador [--no-browser] [--port N] [--data-dir DIR | --memory-only]\n"
                         "  --no-browser    no abre el navegador al iniciar\n"
                         "  --port N        primer puerto a probar (por defecto 5050; se prueban 20)\n"
                         "  --data-dir DIR  carpeta donde se guardan las conciliaciones\n"
                         "                  (por defecto $XDG_DATA_HOME/conciliador o ~/.local/share/conciliador)\n"
                         "  --memory-only   no guarda nada en el disco\n";
            return 0;
        } else {
            std::cerr << "Opción desconocida: " << arg
                      << "\nUso: conciliador [--no-browser] [--port N] [--data-dir DIR | --memory-only]\n";
            return 2;
        }
    }
    // Installed before start_server creates its threads, so that they inherit the blocked signals
    // and only the signal thread receives them.
    install_signal_thread([](int sig) {
        // Set before the shutdown, so that the accept loop, once woken, already finds it true.
        INTERRUPTED = true;
        int fd = LISTEN_FD.load();
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        // With no listening socket there is no loop to stop, so the process ends here; 130 is the
        // shell convention of 128 plus SIGINT's number 2.
        if (fd < 0) exit_now(sig == SIGINT ? 130 : 0);
    });
    try {
        // The empty base directory makes start_server use the executable's own.
        start_server(open_browser, port, {}, sessions);
    } catch (const std::exception& e) {
        std::cerr << "Error fatal: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace recon
