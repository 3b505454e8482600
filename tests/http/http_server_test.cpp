// Black-box tests of the running program over sockets: dispatch, static
// files, reply forms, the origin checks, start-up and shutdown.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/server_process.h"
#include "support/skip_reasons.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the reply, so key order, spacing and number form count: the
// percentages must print as 0.0 while the amounts print as 0. The adjacent raw literals join into
// one string with no line breaks.
const char* INITIAL_STATE =
    R"({"file1": {"filename": "", "sheet": "", "mapping": {}, "records": []}, )"
    R"("file2": {"filename": "", "sheet": "", "mapping": {}, "records": []}, )"
    R"("summary": {"label1": "Archivo 1", "label2": "Archivo 2", "total_records_1": 0, "total_records_2": 0, )"
    R"("total_amount_1": 0, "total_amount_2": 0, "gross_difference": 0, "matched_records_1": 0, )"
    R"("matched_records_2": 0, "matched_amount_1": 0, "matched_amount_2": 0, "percentage_matched_1": 0.0, )"
    R"("percentage_matched_2": 0.0, "pending_records_1": 0, "pending_records_2": 0, "pending_amount_1": 0, )"
    R"("pending_amount_2": 0, "pending_difference": 0, "total_groups": 0}, "next_match_id": 1, "match_groups": {}})";

// The allowed origin names localhost and the real port, whether or not the request sent an Origin
// header. Error pages and OPTIONS replies are held to the same three headers.
void expect_cors(const HttpResponse& r, unsigned short port) {
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "http://localhost:" + std::to_string(port));
    EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "Content-Type");
}

// The reason is checked in the status line alone; of the body just the heading text and the status
// number are looked for, so the page's wording can change without breaking callers.
void expect_error_page(const HttpResponse& r, int status, const std::string& reason) {
    EXPECT_EQ(r.status_line, "HTTP/1.0 " + std::to_string(status) + " " + reason);
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_EQ(r.header("Content-Type"), "text/html;charset=utf-8");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_NE(r.body.find("Error response"), std::string::npos);
    EXPECT_NE(r.body.find(std::to_string(status)), std::string::npos);
}

// Holds a listening socket on a port without ever answering.
struct PortBlocker {
    // Stays or returns to -1 when the port could not be held. Callers must test it, since the
    // constructor does not throw.
    int fd = -1;
    explicit PortBlocker(unsigned short port) {
        // SOCK_CLOEXEC keeps the descriptor out of programs started by exec. A server that
        // inherited it would keep the port held after this object is gone.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets bind succeed while old connections of the port linger in TIME_WAIT. A port with a
        // live listener is still refused, which is the case the constructor reports through fd.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Once listen succeeds the kernel completes incoming connections up to the backlog by
        // itself, so a client connects and then hears nothing.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 5) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~PortBlocker() {
        if (fd >= 0) ::close(fd);
    }
};

// gtest builds a new fixture for each test, so each one talks to its own server process and may
// change its state or stop it.
class HttpServer : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>();
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies can use the
        // server without checking it again. The program's error output goes into the failure
        // message.
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    std::unique_ptr<ServerProcess> server;
};

}  // namespace

TEST_F(HttpServer, StateAtStartAndAfterClearAll) {
    auto r = server->get("/api/state");
    EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_FALSE(r.header("Server").empty());
    EXPECT_NE(r.header("Date").find(" GMT"), std::string::npos);
    expect_cors(r, server->port());
    EXPECT_EQ(r.body, INITIAL_STATE);

    auto clear = server->post("/api/clear_all", "");
    EXPECT_EQ(clear.body, R"({"success": true, "message": "Todas las grillas y datos han sido limpiados."})");
    // Clearing a session that never held data must give the start text again to the byte,
    // including next_match_id at 1.
    EXPECT_EQ(server->get("/api/state").body, INITIAL_STATE);

    auto reset = server->post("/api/reset_matches", "[1, 2]");  // any body is fine here
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(reset.json()["message"], "Todas las conciliaciones fueron deshechas.");
    EXPECT_EQ(reset.json()["summary"]["label1"], "Archivo 1");
}

// The query is cut off before the lookup, but letter case, a trailing slash and the method all
// count. The two 404 reasons tell who refused: "Not Found" comes from the dispatch, "File not
// found" from the static file branch. An unsupported method gets 501 even on a known path.
TEST_F(HttpServer, DispatchIsExactOnThePath) {
    struct Case {
        const char* method;
        const char* target;
        int status;
        const char* reason;
    } cases[] = {
        {"GET", "/api/state?x=1", 200, "OK"},
        {"GET", "/API/STATE", 404, "Not Found"},
        {"GET", "/api/state/", 404, "Not Found"},
        {"POST", "/api/state", 404, "Not Found"},
        {"GET", "/api/upload", 404, "Not Found"},
        {"POST", "/api/unknown", 404, "Not Found"},
        {"GET", "/nothing", 404, "Not Found"},
        {"GET", "/static/", 404, "File not found"},
        {"GET", "/static/../app_icon.ico", 404, "File not found"},
        {"GET", "/static/%2e%2e/app_icon.ico", 404, "File not found"},
        {"GET", "/static//etc/passwd", 404, "File not found"},
        {"GET", "/static/no_such_file.js", 404, "File not found"},
        {"PUT", "/api/state", 501, "Unsupported method ('PUT')"},
        {"DELETE", "/api/state", 501, "Unsupported method ('DELETE')"},
    };
    // The CORS headers are checked on each row, errors included: without them a browser would hide
    // the error reply from a page of the allowed origin.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto r = server->request(c.method, c.target);
        EXPECT_EQ(r.status_line, "HTTP/1.0 " + std::to_string(c.status) + " " + c.reason);
        expect_cors(r, server->port());
        if (c.status != 200) expect_error_page(r, c.status, c.reason);
    }
}

// The path is not looked up for OPTIONS: /whatever would be a 404 for GET, yet gets 200 here.
TEST_F(HttpServer, OptionsAnswersAnyPathWithoutBody) {
    for (const char* target : {"/api/upload", "/whatever"}) {
        SCOPED_TRACE(target);
        auto r = server->request("OPTIONS", target);
        EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
        EXPECT_TRUE(r.body.empty());
        EXPECT_FALSE(r.has_header("Content-Length"));
        expect_cors(r, server->port());
    }
}

// An unreadable body is treated as an empty object, so the route's own check on the missing
// match_id produces the error. A body that parses but is not an object is refused as such.
TEST_F(HttpServer, PostBodyRule) {
    // No Content-Length: the body counts as {}.
    auto r = raw_http(server->port(), "POST /api/unmatch HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, R"({"success": false, "error": "ID de grupo no especificado."})");
    // Not JSON, or invalid UTF-8: also {}.
    for (std::string body : {std::string("not json"), std::string("{\"match_id\": \"\xff\"}")}) {
        // The second body would be well-formed JSON but for the byte 0xff, which never occurs in
        // UTF-8.
        auto bad = server->post("/api/unmatch", body);
        EXPECT_EQ(bad.body, R"({"success": false, "error": "ID de grupo no especificado."})");
    }
    // Valid JSON that is not an object: a clear 400, nothing changes.
    auto arr = server->post("/api/unmatch", "[\"M-0001\"]");
    EXPECT_EQ(arr.status, 400);
    EXPECT_EQ(arr.json()["success"], false);
    EXPECT_EQ(server->get("/api/state").body, INITIAL_STATE);
    // A path that no table names still has its body read before the 404.
    auto nf = server->post("/api/nothing", "{}");
    expect_error_page(nf, 404, "Not Found");
}

TEST_F(HttpServer, BadContentLengthAndOversizedBodies) {
    // Sent raw because the header itself has to be malformed.
    auto bad = raw_http(server->port(), "POST /api/clear_all HTTP/1.1\r\nHost: localhost\r\nContent-Length: abc\r\n\r\n");
    EXPECT_EQ(bad.status, 400);
    // The header announces 999999999999 bytes and two follow, so the 413 has to come from the
    // declared length and not from counting what arrives. The number is also beyond 32 bits.
    auto huge = raw_http(server->port(),
                         "POST /api/upload HTTP/1.1\r\nHost: localhost\r\nContent-Length: 999999999999\r\n\r\n{}");
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(server->get("/api/state").status, 200);  // still serving
}

TEST_F(HttpServer, ForeignOriginsAndHostsAreRefused) {
    const std::string own = "Origin: http://localhost:" + std::to_string(server->port());
    EXPECT_EQ(server->get("/api/state", {own}).status, 200);
    EXPECT_EQ(server->get("/api/state", {"Origin: http://127.0.0.1:" + std::to_string(server->port())}).status, 200);
    auto foreign = server->post("/api/clear_all", "{}", {"Origin: http://evil.example"});
    expect_error_page(foreign, 403, "Forbidden origin");
    // The name is right but the port is 1, and to a browser another port is another origin.
    auto other_port = server->get("/api/state", {"Origin: http://localhost:1"});
    EXPECT_EQ(other_port.status, 403);
    // A foreign domain name can be made to resolve to the loopback address. The browser then sees
    // a same-origin GET and may send no Origin, so the Host name is what gives it away.
    auto rebinding = raw_http(server->port(), "GET /api/state HTTP/1.1\r\nHost: evil.example:5050\r\n\r\n");
    EXPECT_EQ(rebinding.status, 403);
    // An IPv6 literal has colons inside its brackets, so the name cannot be cut at the first
    // colon. The port 5050 is written whatever port the server got, and the request still passes.
    auto ipv6 = raw_http(server->port(), "GET /api/state HTTP/1.1\r\nHost: [::1]:5050\r\n\r\n");
    EXPECT_EQ(ipv6.status, 200);
}

TEST_F(HttpServer, RequestLogOnErrorStream) {
    server->get("/api/state");
    server->get("/missing");
    // The literal is split because a hex escape takes as many hex digits as follow: "\x7fb" would
    // be read as one escape.
    server->get("/a\x7f" "b");
    std::string log;
    // The log is written by another process and may lag behind the replies, so it is read again
    // until the second request shows up, 40 times at most.
    for (int i = 0; i < 40 && log.find("/missing") == std::string::npos; ++i) log = server->stderr_text();
    EXPECT_NE(log.find("127.0.0.1 - - ["), std::string::npos);
    // The log quotes the request line as the client sent it, hence HTTP/1.1, although the replies
    // themselves say HTTP/1.0.
    EXPECT_NE(log.find("] \"GET /api/state HTTP/1.1\" 200 -"), std::string::npos);
    EXPECT_NE(log.find("] code 404, message Not Found"), std::string::npos);
    EXPECT_NE(log.find("] \"GET /missing HTTP/1.1\" 404 -"), std::string::npos);
}

TEST_F(HttpServer, ShutdownRepliesThenEnds) {
    auto r = server->post("/api/shutdown", "");
    EXPECT_EQ(r.body, R"({"success": true, "message": "Cerrando aplicación..."})");
    // Both sides count bytes, not characters: the ó of "aplicación" takes two in UTF-8.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(server->wait_exit(5), 0);
}

TEST_F(HttpServer, InterruptStopsTheServer) {
    server->interrupt();
    EXPECT_EQ(server->wait_exit(5), 0);
    // Read after the exit has been waited for, so the farewell line has been written by then.
    EXPECT_NE(server->stdout_text().find("\nServidor detenido por el usuario.\n"), std::string::npos);
}

TEST(HttpStartup, BannerAndSecondInstance) {
    ServerProcess first;
    ASSERT_TRUE(first.wait_ready());
    std::string out = first.stdout_text();
    const std::string rule(55, '=');
    // rfind with position 0 can match at the start alone, so this asks that the output begins with
    // the banner.
    EXPECT_EQ(out.rfind("\n" + rule + "\n  TARVELLO - RADORUVUZOD CONTABLE & BANCARIO\n", 0), 0u) << out;
    EXPECT_NE(out.find("  Aplicacion iniciada con exito en:\n  --> http://localhost:" +
                       std::to_string(first.port()) + "\n\n  Abriendo navegador web automaticamente...\n"
                       "  (Mantenga esta ventana abierta mientras use el sistema)\n"
                       "  Cerrar esta ventana termina el programa.\n" + rule + "\n\n"),
              std::string::npos)
        << out;

    // A second start on the same port finds the first, says so and ends.
    ServerOptions opts;
    opts.port = first.port();
    ServerProcess second(opts);
    EXPECT_EQ(second.wait_exit(5), 0);
    // The whole output is compared, so a second start must not print the banner either.
    EXPECT_EQ(second.stdout_text(),
              "El conciliador ya está abierto en http://localhost:" + std::to_string(first.port()) + ".\n");
}

// Tests run side by side; a program started on another test's port would
// take that server for a running copy of itself and end. The ports handed
// to programs are never shared, within one test process or across two.
TEST(HttpStartup, TestPortsAreNeverHandedOutTwice) {
    // Each process draws this many, so the test ends with 400 different ports in the set.
    constexpr int DRAWS = 200;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends with this test's process, whatever happens to it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipe_fds[0]);
        // The child must leave through _exit on every path. An exception or a return would carry
        // it back into gtest, where it would go on running tests as a second copy of the process.
        try {
            for (int i = 0; i < DRAWS; ++i) {
                unsigned short p = free_port();
                // A port is two bytes, so the 200 writes come to 400 bytes, which fit in the
                // pipe's buffer; the child does not block on a slow reader.
                if (::write(pipe_fds[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) ::_exit(2);
            }
        } catch (...) {
            ::_exit(3);
        }
        ::close(pipe_fds[1]);
        // Hold the claims while the parent draws its own.
        ::pause();
        ::_exit(0);
    }
    // The child and its claims go when the test ends, also on a failure.
    struct EndChild {
        pid_t pid;
        // Runs on the early return of a failed ASSERT too. The kill ends the child's pause, and
        // waitpid collects it so that no zombie is left.
        ~EndChild() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } end_child{child};
    ::close(pipe_fds[1]);
    std::set<unsigned short> seen;
    for (int i = 0; i < DRAWS; ++i) {
        unsigned short p = 0;
        size_t got = 0;
        // A read from a pipe may return fewer bytes than asked for, so the port is put together
        // from as many reads as it takes.
        while (got < sizeof p) {
            ssize_t n = ::read(pipe_fds[0], reinterpret_cast<char*>(&p) + got, sizeof p - got);
            // If the child dies early, read returns 0, because the parent has closed its own copy
            // of the write end. The test then fails instead of waiting forever.
            ASSERT_GT(n, 0);
            got += static_cast<size_t>(n);
        }
        EXPECT_TRUE(seen.insert(p).second) << "the other process got port " << p << " twice";
    }
    ::close(pipe_fds[0]);
    // Starts after the child's last port has been read, while the child still holds its claims.
    // The shared set catches a repeat across the processes as well as within one.
    for (int i = 0; i < DRAWS; ++i) {
        unsigned short p = free_port();
        EXPECT_TRUE(seen.insert(p).second) << "port " << p << " handed out twice";
    }
}

// The counterpart of the second-instance test: there the holder of the port answers and the new
// program ends; here it stays silent, so the program must move on to the next port.
TEST(HttpStartup, FallsBackWhenThePortIsHeld) {
    unsigned short port = free_port();
    PortBlocker blocker(port);
    ASSERT_GE(blocker.fd, 0);
    ServerOptions opts;
    opts.port = port;
    ServerProcess server(opts);
    ASSERT_TRUE(server.wait_ready());
    EXPECT_EQ(server.port(), port + 1);
    EXPECT_EQ(server.get("/api/state").status, 200);
}

TEST(HttpStartup, NoFreePortInTheRange) {
    // The whole block of 20 must be ours; a port of it that another program
    // took meanwhile (an outgoing connection's port, say) sends us to
    // another block.
    unsigned short port = 0;
    // Held by pointer because the struct owns a descriptor: a copy made when the vector grows
    // would close the socket when the old element is destroyed.
    std::vector<std::unique_ptr<PortBlocker>> blockers;
    for (int attempt = 0; attempt < 20 && blockers.size() < 20; ++attempt) {
        // Gives back the ports of the previous attempt before a new block is drawn.
        blockers.clear();
        port = free_port();
        for (int i = 0; i < 20; ++i) {
            blockers.push_back(std::make_unique<PortBlocker>(static_cast<unsigned short>(port + i)));
            // A failed blocker is taken out again, so the vector's size counts the ports really
            // held. If port + 7 is taken, seven remain, the inner loop ends and the outer one
            // tries another block.
            if (blockers.back()->fd < 0) {
                blockers.pop_back();
                break;
            }
        }
    }
    if (blockers.size() < 20) SKIP_NOT_INSTALLABLE() << "no block of 20 ports was free in 20 tries";
    ServerOptions opts;
    opts.port = port;
    ServerProcess server(opts);
    EXPECT_EQ(server.wait_exit(10), 0);
    // The text gives the range's end as port + 20: for 30000 it reads "entre 30000 y 30020", while
    // the ports held run from 30000 to 30019.
    EXPECT_EQ(server.stdout_text(), "\n[ERROR] No se pudo encontrar un puerto de red disponible entre " +
                                        std::to_string(port) + " y " + std::to_string(port + 20) +
                                        ".\nPresione ENTER para salir...");
}

TEST(HttpStaticFiles, ServesFilesInsideTheStaticDirectoryOnly) {
    ServerOptions opts;
    // The test writes and deletes files under the program's base directory, so it needs one of its
    // own.
    opts.private_dir = true;
    ServerProcess server(opts);
    const fs::path stat = server.base_dir() / "static";
    fs::create_directories(stat / "css");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a request can ask for it.
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(stat / "index.html", "<p>hola</p>");
    write(stat / "css" / "app.css", "body{}");
    // The upper-case extension checks that the type lookup ignores letter case.
    write(stat / "app.JS", "let a;");
    write(stat / "font.woff2", "woff");
    // The name holds a literal %20. The request for the same characters finds it, which shows that
    // the path is not percent-decoded; decoded, it would look for "my file.css".
    write(stat / "my%20file.css", "pct");
    write(server.base_dir() / "secret.txt", "secret");
    // The link's own path lies inside static while its target does not, so a check on the request
    // path alone would let it through.
    fs::create_symlink(server.base_dir() / "secret.txt", stat / "link.txt");
    ASSERT_TRUE(server.wait_ready());

    // Rows with a null type and body are the refused ones; those two fields are read for status
    // 200 alone.
    struct Case {
        const char* target;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<p>hola</p>"},
        {"/index.html", 200, "text/html; charset=utf-8", "<p>hola</p>"},
        {"/static/index.html", 200, "text/html", "<p>hola</p>"},
        {"/static/css/app.css", 200, "text/css", "body{}"},
        {"/static/app.JS", 200, "application/javascript", "let a;"},
        {"/static/font.woff2", 200, "application/octet-stream", "woff"},
        {"/static/my%20file.css", 200, "text/css", "pct"},
        {"/static/css", 404, nullptr, nullptr},
        {"/static/link.txt", 404, nullptr, nullptr},
        {"/static/../secret.txt", 404, nullptr, nullptr},
        {"/static/css/../../secret.txt", 404, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Wine shows a Unix symbolic link to a Windows program as the file it
        // points to; a link cannot be told there.
        if (windows_program() && std::string(c.target) == "/static/link.txt") continue;
        auto r = server.get(c.target);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(r.header("Content-Type"), c.type);
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
        } else {
            // A path that leads outside gets the same reply as a missing file, so the answer does
            // not reveal that secret.txt exists.
            expect_error_page(r, 404, "File not found");
        }
    }
    // The page was served a moment ago, so the 404 also shows that the file is looked up on disk
    // for each request.
    fs::remove(stat / "index.html");
    expect_error_page(server.get("/"), 404, "index.html not found");
    // remove does not throw when the file is absent, so the next check holds either way.
    fs::remove(server.base_dir() / "app_icon.ico");
    expect_error_page(server.get("/favicon.ico"), 404, "Favicon not found");
}

// Uses a bare socket because the test has to read between sending the headers and sending the
// body.
TEST_F(HttpServer, ExpectContinueIsAnsweredBeforeTheBody) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server->port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string body = "{}";
    std::string head = "POST /api/reset_matches HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n";
    // With MSG_NOSIGNAL a connection closed by the server makes send fail; otherwise SIGPIPE would
    // end the whole test program.
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // Five seconds. If the server waited for the body without answering, recv would return -1 and
    // the assertion below would fail instead of hanging.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    // Equality, not a prefix: nothing of the final reply may arrive before the body is sent. The
    // interim line says HTTP/1.1, the final one HTTP/1.0.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_EQ(::send(fd, body.data(), body.size(), MSG_NOSIGNAL), static_cast<ssize_t>(body.size()));
    std::string rest;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) rest.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(rest.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << rest;
    EXPECT_NE(rest.find("Todas las conciliaciones fueron deshechas."), std::string::npos);
}
