// A saved session named on the command line, as a double click on a
// ".conciliacion" starts the program: handed to the program already running
// on the port (a second start), or kept by a first start; either way the
// page offers it, and opening it makes the checks that opening a session
// file from the page makes. Files that cannot be read or are not sessions
// are told in Spanish and offer nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class SessionFileArgument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::create_directories(folder);
        // A session with the sample reconciled, saved as a file.
        ServerProcess maker;
        ASSERT_TRUE(maker.wait_ready()) << maker.stderr_text();
        ASSERT_EQ(maker.post("/api/load_sample", "{}").status, 200);
        ASSERT_EQ(maker.post("/api/auto_reconcile", "{}").status, 200);
        groups = maker.get("/api/state").json()["match_groups"].size();
        const std::string token = maker.get("/api/session").json()["download_token"];
        HttpResponse download = maker.get("/api/session/download?token=" + token);
        ASSERT_EQ(download.status, 200);
        session_bytes = download.body;
        write_file(folder / SESSION_NAME, session_bytes);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static Json offer(const ServerProcess& server) { return server.get("/api/session").json()["file_offer"]; }

    static inline const fs::path folder =
        fs::temp_directory_path() / ("conciliaciones_de_Peña_" + std::to_string(::getpid()));
    static inline const std::string SESSION_NAME = "Conciliación septiembre.conciliacion";
    static inline std::string session_bytes;
    static inline size_t groups = 0;
};

TEST_F(SessionFileArgument, SecondStartHandsTheFileToTheRunningProgram) {
    ASSERT_EQ(groups, 8u);
    ServerProcess first;
    ASSERT_TRUE(first.wait_ready()) << first.stderr_text();
    EXPECT_TRUE(offer(first).is_null());

    ServerOptions opts;
    opts.port = first.port();
    opts.args = {"--no-browser", (folder / SESSION_NAME).string()};
    ServerProcess second(opts);
    ASSERT_EQ(second.wait_exit(60), 0) << second.stderr_text();
    EXPECT_EQ(second.stdout_text(), "El conciliador ya está abierto en http://localhost:" +
                                        std::to_string(first.port()) +
                                        ".\nSu página ofrece abrir la conciliación «" + SESSION_NAME + "».\n");

    // The running program offers it and changed nothing yet.
    Json offered = offer(first);
    ASSERT_TRUE(offered.is_object()) << offered.dump();
    EXPECT_EQ(offered["filename"], SESSION_NAME);
    EXPECT_EQ(offered["size"], session_bytes.size());
    EXPECT_TRUE(first.get("/api/state").json()["match_groups"].empty());

    HttpResponse opened = first.post("/api/session/open_offer", "{}");
    ASSERT_EQ(opened.status, 200) << opened.body;
    EXPECT_EQ(opened.json()["message"], "Conciliación «" + SESSION_NAME + "» abierta.");
    EXPECT_EQ(first.get("/api/state").json()["match_groups"].size(), groups);
    EXPECT_TRUE(offer(first).is_null());
    Json log = first.get("/api/log").json();
    ASSERT_GE(log["entries"].size(), 1u);
    const Json& last = log["entries"][log["entries"].size() - 1];
    EXPECT_EQ(last["action"], "Apertura de conciliación guardada");
    EXPECT_EQ(last["params"]["archivo"], SESSION_NAME);

    // Nothing more is offered.
    HttpResponse again = first.post("/api/session/open_offer", "{}");
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["error"], "No hay ninguna conciliación ofrecida para abrir.");
}

TEST_F(SessionFileArgument, FilesThatCannotBeOfferedAreToldAndOfferNothing) {
    ServerProcess first;
    ASSERT_TRUE(first.wait_ready()) << first.stderr_text();
    write_file(folder / "notas.conciliacion", "Esto no es una conciliación, son unas notas.");
    fs::create_directories(folder / "carpeta.conciliacion");
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"notas.conciliacion",
         "No se le pudo pasar «notas.conciliacion»: El archivo «notas.conciliacion» no es una conciliación guardada "
         "por este programa.\n"},
        {"no_existe.conciliacion", "No se pudo leer la conciliación «no_existe.conciliacion»: el archivo no existe.\n"},
        {"carpeta.conciliacion", "No se pudo leer la conciliación «carpeta.conciliacion»: no es un archivo.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions opts;
        opts.port = first.port();
        opts.args = {"--no-browser", (folder / c.name).string()};
        ServerProcess second(opts);
        ASSERT_EQ(second.wait_exit(60), 0) << second.stderr_text();
        std::string out = second.stdout_text();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // The console stays until the message is read.
        EXPECT_NE(out.find("Presione ENTER para salir..."), std::string::npos) << out;
        EXPECT_TRUE(offer(first).is_null());
    }
}

TEST_F(SessionFileArgument, FirstStartOffersTheFileAndADamagedOneIsRefusedWhenOpened) {
    // A session file cut short still starts like one: it is offered, and
    // opening it finds the damage and changes nothing.
    write_file(folder / "cortada.conciliacion", session_bytes.substr(0, session_bytes.size() / 2));
    ServerOptions opts;
    opts.args = {"--no-browser", (folder / "cortada.conciliacion").string()};
    ServerProcess server(opts);
    ASSERT_TRUE(server.wait_ready()) << server.stderr_text();
    EXPECT_NE(server.stdout_text().find("  La página ofrece abrir la conciliación «cortada.conciliacion».\n"),
              std::string::npos)
        << server.stdout_text();
    ASSERT_EQ(offer(server)["filename"], "cortada.conciliacion");
    HttpResponse refused = server.post("/api/session/open_offer", "{}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("dañad"), std::string::npos) << refused.body;
    EXPECT_TRUE(server.get("/api/state").json()["match_groups"].empty());
    // Still offered, so that the page can say why; the user lets it go.
    EXPECT_EQ(offer(server)["filename"], "cortada.conciliacion");
    EXPECT_EQ(server.post("/api/session/dismiss_offer", "{}").status, 200);
    EXPECT_TRUE(offer(server).is_null());

    // A file that is no session at all is said at start, on the page too.
    ServerOptions bad;
    bad.args = {"--no-browser", (folder / "no_existe.conciliacion").string()};
    ServerProcess other(bad);
    ASSERT_TRUE(other.wait_ready()) << other.stderr_text();
    EXPECT_TRUE(offer(other).is_null());
    EXPECT_EQ(other.get("/api/session").json()["notice"],
              "No se pudo leer la conciliación «no_existe.conciliacion»: el archivo no existe.");
}

}  // namespace
