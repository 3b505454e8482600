// Black-box tests of how the running program treats connections: idle ones
// close on time, an interrupt ends it promptly whatever is open, connections
// beyond the cap or one client's share make room by closing the ones that waited longest, one request per connection is said and closed
// cleanly, chunked bodies are read, doubled Host or Origin headers and
// oversized JSON bodies are refused, pages refuse framing, and a crowd of
// clients is not held up by the listen queue.
#include <gtest/gtest.h>

#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/heavy_workbooks.h"
#include "support/base64_text.h"
#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the steady clock, so a change of the system's wall clock cannot lengthen or shorten a
// measured wait.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Starts the program with any extra command-line arguments and returns once it has been waited
// for. The check is EXPECT rather than ASSERT because a gtest ASSERT can only be used in a
// function returning void; a server that never gets ready is therefore reported with its stderr,
// and the calling test still runs on.
std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) {
    ServerOptions opts;
    for (auto& a : extra) opts.args.push_back(a);
    auto server = std::make_unique<ServerProcess>(opts);
    EXPECT_TRUE(server->wait_ready()) << server->stderr_text();
    return server;
}

// A raw client connection that owns its descriptor, for tests that must leave a request unfinished
// or look at the exact bytes that come back. A failed connect leaves fd negative, which the
// destructor skips. The tests that keep several hold them through unique_ptr, so a growing vector
// moves pointers and each descriptor is closed once.
struct Socket {
    int fd;
    explicit Socket(unsigned short port) : fd(connect_loopback(port)) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    // Loops because a single send may take just part of the bytes. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process. Errors
    // end the send silently, since the server may rightly have closed already; the tests judge by
    // what they receive. An empty string sends nothing.
    void send(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
};

// Builds the whole request by hand so it can be sent over a plain socket. Content-Length is taken
// from the finished JSON text, after base64 and escaping, so it matches the body byte for byte.
std::string upload_request(unsigned short port, const std::string& filename, const std::string& bytes) {
    const std::string body = Json{{"file_num", 1}, {"filename", filename}, {"content_b64", base64(bytes)}}.dump();
    return "POST /api/upload HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(ConnectionLimits, IdleConnectionsCloseOnTime) {
    auto server = start({"--idle-timeout", "1"});
    // Three stages at which a client can fall silent: before any byte, inside a header line, and
    // inside a body (10 bytes announced, 3 sent). A client that sent nothing gets a bare close,
    // while one that began a request is told 408.
    struct Case {
        const char* label;
        std::string bytes;
        const char* status_line;  // nullptr: closed without a reply
    } cases[] = {
        {"silent", "", nullptr},
        {"half_header", "GET /api/state HTTP/1.1\r\nHost: local", "HTTP/1.0 408 Request Timeout"},
        {"body_never_sent", "POST /api/clear_all HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\nabc",
         "HTTP/1.0 408 Request Timeout"},
    };
    // The connections are opened before any is waited for, so their one-second timeouts run side
    // by side.
    std::vector<std::unique_ptr<Socket>> sockets;
    for (const auto& c : cases) {
        sockets.push_back(std::make_unique<Socket>(server->port()));
        ASSERT_GE(sockets.back()->fd, 0);
        sockets.back()->send(c.bytes);
    }
    // The 10 s allowance is far above the configured second, so a slow machine does not fail the
    // test. Just the first line of the reply is compared, up to its CRLF.
    for (size_t i = 0; i < sockets.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        std::string received;
        EXPECT_TRUE(closed_by_peer(sockets[i]->fd, 10, &received)) << "still open after 10 s";
        if (cases[i].status_line) EXPECT_EQ(received.substr(0, received.find("\r\n")), cases[i].status_line);
        else EXPECT_EQ(received, "");
    }
    // Closing idle clients must not have stopped the server from answering a new one.
    EXPECT_EQ(server->get("/api/state").status, 200);
}

// The parameter is the signal number sent to the server.
class InterruptWithOpenConnections : public ::testing::TestWithParam<int> {};

TEST_P(InterruptWithOpenConnections, EndsWithinTwoSeconds) {
    auto server = start();
    std::vector<std::unique_ptr<Socket>> idle;
    // These send nothing at all; the next one stops in the middle of its body, and the thread
    // below keeps an upload going.
    for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<Socket>(server->port()));
    Socket half(server->port());
    half.send("POST /api/upload HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000\r\n\r\n{\"file_num\"");
    // A busy connection: a long upload being read.
    const std::string busy_request = upload_request(server->port(), "largo.xlsx", heavy_workbooks::long_ledger(150000));
    // The lambda uses busy_request by reference, so the thread has to be joined before this
    // function's locals go away.
    std::thread busy([&] { raw_http(server->port(), busy_request, 30); });
    // Gives the upload time to reach the server, so that the signal arrives while there is work in
    // hand. Nothing confirms that the upload has begun; the wait and the size of the workbook make
    // it likely.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_EQ(::kill(server->pid(), GetParam()), 0);
    const auto t0 = Clock::now();
    // Status 0 means the program ended by its own exit and was not killed by the signal; the
    // farewell line on stdout, checked below, shows the same.
    const int status = server->wait_exit(2.0);
    const double took = seconds_since(t0);
    busy.join();
    EXPECT_EQ(status, 0) << "took " << took << " s";
    EXPECT_NE(server->stdout_text().find("Servidor detenido por el usuario."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptWithOpenConnections, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

// A connection from a given local address (127.0.0.x) to the server.
int connect_from(const char* source, unsigned short port) {
    // Binding before connecting fixes the source address, which is how the server sees a different
    // client. The source port stays zero from the initialiser, so the kernel picks a free one. On
    // Linux any 127.x.x.x address can be used this way without setting it up. The caller owns the
    // returned descriptor; -1 means that bind or connect failed.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Which of the sockets the server closed within a moment.
std::vector<bool> closed_ones(const std::vector<int>& fds, size_t expected) {
    // Works in two phases. The loop polls for up to 5 s until the expected number have closed,
    // probing each open socket for a millisecond. The last pass then looks once more at those
    // still open, so closures beyond the expected number show up too. With expected 0 the loop is
    // skipped and that single pass is the whole check.
    std::vector<bool> closed(fds.size(), false);
    size_t count = 0;
    for (auto t0 = Clock::now(); seconds_since(t0) < 5 && count < expected;)
        for (size_t i = 0; i < fds.size(); ++i)
            if (!closed[i] && closed_by_peer(fds[i], 0.001)) closed[i] = true, ++count;
    for (size_t i = 0; i < fds.size(); ++i)
        if (!closed[i] && closed_by_peer(fds[i], 0.002)) closed[i] = true;
    return closed;
}

// Held connections cannot lock the user out: at the cap, or past one
// client's share of it, the connections that waited longest for their
// client are closed to make room, and an interrupt still ends the program.
TEST(ConnectionLimits, HeldConnectionsMakeRoomInsteadOfLockingOut) {
    auto server = start();
    std::vector<int> held;
    // The millisecond between connections gives them a clear order of arrival, so that index order
    // is also age order, which the check by index below relies on.
    for (int i = 0; i < 140; ++i) {
        held.push_back(connect_loopback(server->port()));
        ASSERT_GE(held.back(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One address holds at most 96 (three quarters of the 128): its 44 oldest went.
    std::vector<bool> closed = closed_ones(held, 44);
    // Checks which connections went, not just how many: indexes 0 to 43 closed, 44 to 139 still
    // open.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(closed[i], i < 44) << i;
    auto r = server->get("/api/state");
    EXPECT_EQ(r.status, 200);

    // Another local address fills the cap; a request from the first one
    // still gets in, and the program's own places were not taken from it.
    std::vector<int> other;
    // With about 96 still held by the first address, 40 more would come to 136, past the cap of
    // 128, so some must go. The checks below expect none of them to be from the second address,
    // which is far under its own share.
    for (int i = 0; i < 40; ++i) {
        other.push_back(connect_from("127.0.0.2", server->port()));
        ASSERT_GE(other.back(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server->get("/api/state").status, 200);
    std::vector<bool> other_closed = closed_ones(other, 0);
    for (size_t i = 0; i < other.size(); ++i) EXPECT_FALSE(other_closed[i]) << i;

    // Ctrl+C ends it at once, cap or not.
    ASSERT_EQ(::kill(server->pid(), SIGINT), 0);
    EXPECT_EQ(server->wait_exit(3.0), 0);
    // A connection closed by the server still occupies a descriptor on this side, and these are
    // plain integers with no owner to release them.
    for (int fd : held) ::close(fd);
    for (int fd : other) ::close(fd);
}

TEST(ConnectionLimits, PipelinedRequestsGetTheFirstAnswerAndAClearClose) {
    auto server = start();
    const std::string one = "GET /api/state HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const std::string post = "POST /api/clear_all HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}";
    for (const std::string& second : {one, post}) {
        Socket s(server->port());
        // Three requests leave in one go, with a GET or a POST in second place, so unread bytes
        // are waiting at the server when it closes. The client must still receive the first reply
        // in full.
        s.send(one + second + one);
        std::string received;
        ASSERT_TRUE(closed_by_peer(s.fd, 10, &received));
        // The same request sent alone supplies the body length that the pipelined reply is
        // measured against.
        HttpResponse r = raw_http(server->port(), one);
        size_t head_end = received.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos);
        EXPECT_EQ(received.substr(0, 15), "HTTP/1.0 200 OK");
        EXPECT_NE(received.find("\r\nConnection: close\r\n"), std::string::npos);
        // One whole reply and nothing after it.
        EXPECT_EQ(received.size() - head_end - 4, r.body.size());
        // The search starts at 1 to step over the status line at position 0; any further match
        // would be a second reply.
        EXPECT_EQ(received.find("HTTP/1.0", 1), std::string::npos);
    }
}

TEST(ConnectionLimits, ChunkedBodiesAreRead) {
    auto server = start();
    // A header row and one data row, hence the single record expected below.
    const std::string book = heavy_workbooks::zip_parts(
        heavy_workbooks::one_sheet_parts(
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Fecha</t></is></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>01/09/2025</t></is></c><c r=\"B2\"><v>150.5</v></c></row>"),
        true);
    const std::string body = Json{{"file_num", 2}, {"filename", "por_partes.xlsx"}, {"content_b64", base64(book)}}.dump();
    std::string chunked;
    // Cuts the JSON every 97 bytes without regard to its content, so keys and base64 text are
    // split across chunks. Each chunk carries its length in hexadecimal, for example "61" for 97
    // bytes, and the last may be shorter.
    for (size_t i = 0; i < body.size(); i += 97) {
        std::string piece = body.substr(i, 97);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunked += std::string(size) + "\r\n" + piece + "\r\n";
    }
    // A chunk of length zero and an empty line end the body; without them the server would go on
    // waiting for more.
    chunked += "0\r\n\r\n";
    auto r = raw_http(server->port(),
                      "POST /api/upload HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["records_count"], 1);
    EXPECT_EQ(server->get("/api/state").json()["file2"]["filename"], "por_partes.xlsx");

    // "zz" is not a hexadecimal length. The path is clear_all so that a request wrongly let
    // through would show: the workbook loaded above must still be there afterwards.
    auto bad = raw_http(server->port(),
                        "POST /api/clear_all HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
    EXPECT_EQ(bad.status_line, "HTTP/1.0 400 Bad request syntax");
    EXPECT_EQ(server->get("/api/state").json()["file2"]["filename"], "por_partes.xlsx");
}

TEST(ConnectionLimits, DoubledHostOrOriginIsRefused) {
    auto server = start();
    const std::string port = std::to_string(server->port());
    const std::string origin = "Origin: http://localhost:" + port + "\r\n";
    const char* cases[] = {
        "Host: localhost\r\nHost: localhost\r\n",
        "Host: localhost\r\nHost: example.com\r\n",
        "Host: example.com\r\nHost: localhost\r\n",
        "Host: localhost\r\nOrigin: http://localhost:1\r\nOrigin: http://localhost:1\r\n",
    };
    for (const char* headers : cases) {
        SCOPED_TRACE(headers);
        auto r = raw_http(server->port(), std::string("POST /api/clear_all HTTP/1.1\r\n") + headers +
                                              "Content-Length: 0\r\n\r\n");
        EXPECT_EQ(r.status_line, "HTTP/1.0 403 Forbidden origin");
    }
    // Uses the server's own origin, which the single header below shows to be accepted, so the
    // doubling alone accounts for this 403.
    auto doubled_origin = raw_http(server->port(), "GET /api/state HTTP/1.1\r\nHost: localhost\r\n" + origin + origin +
                                                       "\r\n");
    EXPECT_EQ(doubled_origin.status, 403);
    auto single = raw_http(server->port(), "GET /api/state HTTP/1.1\r\nHost: localhost\r\n" + origin + "\r\n");
    EXPECT_EQ(single.status, 200);
}

TEST(ConnectionLimits, PagesAndRepliesRefuseFraming) {
    auto server = start();
    // Covers a page, static files, API data and an unknown path. The status is not pinned to 200,
    // because error replies must carry the headers as well.
    for (const char* target : {"/", "/static/app.css", "/static/js/main.js", "/favicon.ico", "/api/state", "/nothing"}) {
        SCOPED_TRACE(target);
        auto r = server->get(target);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
        const std::string csp = r.header("Content-Security-Policy");
        EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
        EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << csp;
    }
}

TEST(ConnectionLimits, JsonBodiesWithTooManyKeysOrLevelsAreRefused) {
    auto server = start();
    // Gives a flat object with one key more than asked for, since file_num comes first:
    // object_with(2) has file_num, k0 and k1. The names differ, so no key replaces another.
    auto object_with = [](size_t keys) {
        std::string s = "{\"file_num\": 1";
        for (size_t i = 0; i < keys; ++i) s += ", \"k" + std::to_string(i) + "\": 0";
        return s + "}";
    };
    // A null error means that just the status is checked. The unknown path gets 404 with the same
    // body that is refused with 400 elsewhere. The upload case inserts its content at position 1,
    // right after the opening brace, and the accepted case has 201 keys, under the limit of 256.
    struct Case {
        const char* label;
        const char* path;
        std::string body;
        int status;
        const char* error;
    } cases[] = {
        {"80000_keys", "/api/set_mapping", object_with(80000), 400, "más de 256 claves"},
        {"many_small_objects", "/api/manual_match", "[" + std::string(20000, ' ') + [] {
             // 3000 objects of 4 keys make 12000, over the total of 10000, while each object stays
             // far below 256; this reaches the limit on the whole body and not the one per object.
             std::string s;
             for (int i = 0; i < 3000; ++i) s += std::string(i ? "," : "") + "{\"a\":1,\"b\":2,\"c\":3,\"d\":4}";
             return s;
         }() + "]", 400, "más de 10000 claves"},
        {"deep_nesting", "/api/set_mapping", std::string(100000, '[') + std::string(100000, ']'), 400,
         "anidamiento de más de 64 niveles"},
        // An upload's content is read in place; the rest of its body has the same limits.
        {"upload_with_80000_keys", "/api/upload",
         object_with(80000).insert(1, "\"content_b64\": \"UEsDBA==\", "), 400, "más de 256 claves"},
        {"unknown_path_is_not_parsed", "/api/nothing", object_with(80000), 404, nullptr},
        {"a_few_hundred_keys_is_fine", "/api/reset_matches", object_with(200), 200, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto t0 = Clock::now();
        auto r = server->post(c.path, c.body);
        // The refusal has to come quickly as well; the time includes sending the body.
        EXPECT_LT(seconds_since(t0), 2.0);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.error) {
            EXPECT_EQ(r.json()["success"], false);
            EXPECT_NE(r.json()["error"].get<std::string>().find(c.error), std::string::npos) << r.body;
        }
    }
}

TEST(ConnectionLimits, FiftyClientsAreNotHeldByTheListenQueue) {
    auto server = start();
    // Empties the program first, so the timing is taken with no loaded files behind the state.
    ASSERT_EQ(server->post("/api/clear_all", "").status, 200);
    // The threads just record into these atomics; the checks are made on the main thread after the
    // joins.
    std::atomic<int> failures{0};
    std::atomic<long long> slowest_us{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 50; ++c) {
        clients.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const auto t0 = Clock::now();
                auto r = server->get("/api/state");
                const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
                if (r.status != 200) ++failures;
                long long prev = slowest_us.load();
                // Keeps the largest time without a lock. A failed exchange reloads prev: with prev
                // 300 and us 500, if another thread stores 700 first, prev becomes 700 and the
                // loop ends, leaving the larger value in place.
                while (us > prev && !slowest_us.compare_exchange_weak(prev, us)) {
                }
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures.load(), 0);
    // A connection dropped from a full queue is retried by the client's
    // kernel after a whole second.
    EXPECT_LT(slowest_us.load(), 1000000) << "a request waited " << slowest_us.load() / 1000 << " ms";
}
