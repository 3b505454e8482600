// Black-box tests of uploads that cost the program real work or attack its
// limits: the state stays answered while a long file is read, a reading past
// the time limit or abandoned by its client stops with a clear error, hostile
// packages are refused quickly within a memory bound, and the memory of a
// released window goes back to the system.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/base64_text.h"
#include "support/heavy_workbooks.h"
#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The sanitizers' allocator keeps freed memory in quarantine and adds its
// own overhead: the memory bounds hold for the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PLAIN_ALLOCATOR = false;
#else
// Tested at run time in the hostile packages test, so that its checks of status, message and time
// still run under the sanitizer. Only the memory bound is left out there.
constexpr bool PLAIN_ALLOCATOR = true;
#endif

// Uses EXPECT because GoogleTest's fatal assertions need a function that returns void. A program
// that never became ready is thus still returned, and the test goes on to fail at its requests.
std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) {
    ServerOptions opts;
    for (auto& a : extra) opts.args.push_back(a);
    auto server = std::make_unique<ServerProcess>(opts);
    EXPECT_TRUE(server->wait_ready()) << server->stderr_text();
    return server;
}

std::string upload_body(int window, const std::string& filename, const std::string& bytes) {
    return Json{{"file_num", window}, {"filename", filename}, {"content_b64", base64(bytes)}}.dump();
}

// Builds the whole request as bytes, for the tests that drive the socket themselves.
// Content-Length counts the bytes of the body, as std::string::size does, not its characters.
std::string post_request(unsigned short port, const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(UploadLimits, StateIsAnsweredWhileALongFileIsRead) {
    auto server = start();
    // Built before the thread starts, so that generating 60000 rows does not take up any of the
    // time being watched.
    const std::string request =
        post_request(server->port(), "/api/upload", upload_body(1, "largo.xlsx", heavy_workbooks::long_ledger(60000)));
    // Set only after uploaded has been assigned. The main thread reads uploaded after the join, so
    // the flag does no more than end the polling.
    std::atomic<bool> done{false};
    HttpResponse uploaded;
    std::thread upload([&] {
        uploaded = raw_http(server->port(), request, 120);
        done = true;
    });
    std::vector<double> while_reading;
    while (!done) {
        const auto t0 = Clock::now();
        auto r = server->get("/api/state");
        const double took = seconds_since(t0);
        // A sample counts only if the upload was still running once its reply had arrived.
        // Otherwise it would say nothing about answering during a reading.
        if (done) break;
        ASSERT_EQ(r.status, 200);
        // Until the new window is stored, the state is the one before.
        EXPECT_EQ(r.json()["file1"]["filename"], "");
        while_reading.push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    upload.join();
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    EXPECT_EQ(uploaded.json()["records_count"], 60000);
    // With fewer samples the median and the maximum below would prove little.
    ASSERT_GE(while_reading.size(), 3u) << "the upload ended too soon to watch it";
    // Sorting puts the median at size / 2 and the slowest reply at the back. The median has the
    // tight bound of 0.1 s, while a single reply delayed by a busy machine may take up to 1 s.
    std::sort(while_reading.begin(), while_reading.end());
    // Typically a few milliseconds; a read blocked by the upload would wait
    // for the whole reading.
    EXPECT_LT(while_reading[while_reading.size() / 2], 0.1);
    EXPECT_LT(while_reading.back(), 1.0);
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "largo.xlsx");
}

TEST(UploadLimits, ReadingPastTheTimeLimitStopsWithAClearError) {
    auto server = start({"--upload-time-limit", "1"});
    // A million rows take several seconds to read even on a fast, idle
    // machine, so the one-second limit is always reached.
    const std::string body = upload_body(1, "enorme.xlsx", heavy_workbooks::long_ledger(1000000, true));
    // The clock starts once the workbook is built and encoded. The 10 s bound is well over the
    // one-second limit to leave room for sending and decoding the body.
    const auto t0 = Clock::now();
    auto r = server->post("/api/upload", body);
    EXPECT_LT(seconds_since(t0), 10.0);
    ASSERT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(r.json()["error"], "Error al procesar Excel: la lectura del archivo superó el tiempo máximo de 1 "
                                 "segundos; el archivo es demasiado grande o complejo para procesarlo.");
    // A reading that was stopped must leave the window as it was, with no file name.
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "");
}

// The client sends its full request and closes the connection without waiting for a reply, so the
// only evidence left is the program's stderr and the unchanged window.
TEST(UploadLimits, AnUploadWhoseClientLeftIsStopped) {
    auto server = start();
    const std::string request =
        post_request(server->port(), "/api/upload", upload_body(2, "abandonado.xlsx", heavy_workbooks::long_ledger(250000)));
    int fd = connect_loopback(server->port());
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    while (sent < request.size()) {
        // send may accept only part of the data, so the loop moves on by what was taken.
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return; without
        // it SIGPIPE would end the whole test program.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
    // Lets the program take in the request before the connection closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
    const std::string note = "la carga se canceló: el navegador cerró la conexión.";
    std::string log;
    // Reads the log again and again until the note appears or 20 s have passed. The check after
    // the loop tells the two endings apart.
    for (auto t0 = Clock::now(); seconds_since(t0) < 20 && log.find(note) == std::string::npos;)
        log = server->stderr_text();
    EXPECT_NE(log.find(note), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(server->get("/api/state").json()["file2"]["filename"], "");
}

TEST(UploadLimits, HostilePackagesAreRefusedQuicklyWithinAMemoryBound) {
    using heavy_workbooks::one_sheet_parts;
    using heavy_workbooks::workbook_part;
    using heavy_workbooks::zip_parts;
    // Makes a minimal one-sheet package with one part swapped for the given content, or added when
    // the package has no part of that name. With declared_small the sizes declared in the zip are
    // set to 200, so a refusal cannot rest on them.
    auto with = [](const std::string& name, const std::string& content, bool declared_small = false) {
        workbook_files::Parts parts = one_sheet_parts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        bool replaced = false;
        for (auto& [n, c] : parts)
            if (n == name) c = content, replaced = true;
        if (!replaced) parts.emplace_back(name, content);
        std::string zip = zip_parts(parts, true);
        return declared_small ? heavy_workbooks::with_declared_sizes(zip, 200) : zip;
    };
    // Each definedName takes 37 bytes, so the part is about 7.8 MB, far less than the 64 MB bombs.
    // It has to be refused for its number of elements, not for its size.
    std::string elements = workbook_part() + "<definedNames>";
    for (int i = 0; i < 210000; ++i) elements += "<definedName name=\"n\">1</definedName>";
    elements += "</definedNames>";
    // Only 600 kB of opening tags that are never closed. The expected error is the one about
    // nesting, so the depth has to be noticed before the missing end tags.
    std::string deep = "<styleSheet>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    // 67108864 spaces, which deflate packs to a small fraction of that.
    const std::string bomb(64u << 20, ' ');
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"workbook_inflating_to_64_mb", with("xl/workbook.xml", workbook_part() + bomb),
         "La parte xl/workbook.xml del libro es demasiado grande"},
        {"workbook_declared_small", with("xl/workbook.xml", workbook_part() + bomb, true),
         "La parte xl/workbook.xml del libro es demasiado grande"},
        {"styles_inflating_to_64_mb", with("xl/styles.xml", bomb), "La parte xl/styles.xml del libro es demasiado grande"},
        {"relationships_inflating_to_64_mb", with("xl/_rels/workbook.xml.rels", bomb),
         "La parte xl/_rels/workbook.xml.rels del libro es demasiado grande"},
        {"workbook_of_210000_elements", with("xl/workbook.xml", elements),
         "La parte xl/workbook.xml del libro tiene demasiados elementos"},
        {"styles_nested_200000_deep", with("xl/styles.xml", deep), "La parte xl/styles.xml del libro anida elementos"},
    };
    // One program takes all the packages in turn, so each case also shows that it survived the one
    // before.
    auto server = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Confirms that the package itself is small, under 2 MiB, so that any large use of memory
        // comes from expanding it.
        ASSERT_LT(c.bytes.size(), 2u << 20);
        const std::string body = upload_body(1, "hostil.xlsx", c.bytes);
        const long before = process_memory(server->pid()).rss_kb;
        // Without the reset, the peak would still include earlier cases. The value in before is
        // used only in the failure message.
        reset_peak_memory(server->pid());
        const auto t0 = Clock::now();
        auto r = server->post("/api/upload", body);
        const double took = seconds_since(t0);
        const ProcessMemory m = process_memory(server->pid());
        ASSERT_EQ(r.status, 500) << r.body;
        const std::string error = r.json()["error"].get<std::string>();
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(error.rfind("Error al procesar Excel: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(took, 2.0);
        if (PLAIN_ALLOCATOR) {
            // A bound on the whole process, 307200 kB, not on its growth during the upload.
            EXPECT_LT(m.peak_kb, 300 * 1024) << "from " << before << " kB";
        }
    }
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(UploadLimits, MemoryOfAReleasedWindowGoesBack) {
    auto server = start();
    const long start_kb = process_memory(server->pid()).rss_kb;
    const std::string body = upload_body(1, "grande.xlsx", heavy_workbooks::long_ledger(200000));
    ASSERT_EQ(server->post("/api/upload", body).status, 200);
    const long loaded_kb = process_memory(server->pid()).rss_kb;
    // Makes the comparisons below meaningful. If loading added 80000 kB, for example, fewer than
    // 20000 kB may remain after the release.
    ASSERT_GT(loaded_kb - start_kb, 50 * 1024) << "the window should take some room";
    ASSERT_EQ(server->post("/api/clear_all", "").status, 200);
    const long cleared_kb = process_memory(server->pid()).rss_kb;
    EXPECT_LT(cleared_kb - start_kb, (loaded_kb - start_kb) / 4)
        << "start " << start_kb << " kB, loaded " << loaded_kb << " kB, cleared " << cleared_kb << " kB";
    // Replacing a window gives back the old one as well.
    ASSERT_EQ(server->post("/api/upload", body).status, 200);
    // A sheet of two cells, so that nearly all the memory still held after this upload would
    // belong to the large window it replaced.
    const std::string small = upload_body(
        1, "chico.xlsx",
        heavy_workbooks::zip_parts(heavy_workbooks::one_sheet_parts(
                                       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
                                       "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"),
                                   true));
    ASSERT_EQ(server->post("/api/upload", small).status, 200);
    const long replaced_kb = process_memory(server->pid()).rss_kb;
    // Measured against the growth of the first load; the second load of the large file is not
    // measured again.
    EXPECT_LT(replaced_kb - start_kb, (loaded_kb - start_kb) / 4) << "replaced " << replaced_kb << " kB";
}
#endif
