// The program run from a folder whose name has accented letters and saving
// its sessions into another such folder, as under a Windows user folder like
// C:\Users\Muñoz: it serves its page and writes its sample workbooks beside
// itself, saves the session where it was told and names that folder as it is,
// exports, and a second start resumes the saved session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Makes a folder the temporary one while alive: the harness copies the
// program into the temporary folder.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const fs::path& dir) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    std::optional<std::string> old_;
};

std::vector<fs::path> saved_sessions(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".sqlite") out.push_back(e.path());
    return out;
}

class AccentedPaths : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    const fs::path root = fs::temp_directory_path() / ("Conciliación Año " + std::to_string(::getpid()));
    const fs::path program_parent = root / "Programas de Muñoz";
    const fs::path data = root / "Datos de Peña";
};

}  // namespace

TEST_F(AccentedPaths, ProgramAndSessionsInFoldersWithAccentedNames) {
    fs::create_directories(program_parent);
    ServerOptions opts;
    opts.private_dir = true;
    opts.data_dir = data;
    std::unique_ptr<ServerProcess> server;
    {
        TemporaryFolderAt tmp(program_parent);
        server = std::make_unique<ServerProcess>(opts);
    }
    ASSERT_EQ(server->base_dir().parent_path(), program_parent);
    ASSERT_TRUE(server->wait_ready()) << server->stderr_text();

    const HttpResponse page = server->get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<html"), std::string::npos);

    // The samples are written into the program's own folder.
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    EXPECT_TRUE(fs::exists(server->base_dir() / "Mayor_Contable_Ejemplo.xlsx"));
    EXPECT_TRUE(fs::exists(server->base_dir() / "Extracto_Bancario_Ejemplo.xlsx"));
    const Json summary = server->get("/api/state").json()["summary"];
    ASSERT_GT(summary["total_records_1"].get<int>(), 0);
    ASSERT_GT(summary["total_records_2"].get<int>(), 0);

    const Json session = server->get("/api/session").json();
    EXPECT_EQ(session["data_dir"], program_path_text(data));
    EXPECT_EQ(saved_sessions(data).size(), 1u);

    const HttpResponse report = server->get("/api/export_excel");
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.body.substr(0, 2), "PK");

    server->interrupt();
    EXPECT_EQ(server->wait_exit(10), 0) << server->stderr_text();

    // A second start on the same data folder goes on with the saved session.
    ServerOptions again;
    again.data_dir = data;
    ServerProcess restarted(again);
    ASSERT_TRUE(restarted.wait_ready()) << restarted.stderr_text();
    const Json resumed = restarted.get("/api/state").json()["summary"];
    EXPECT_EQ(resumed["total_records_1"], summary["total_records_1"]);
    EXPECT_EQ(resumed["total_records_2"], summary["total_records_2"]);
    EXPECT_EQ(saved_sessions(data).size(), 1u);
}
