// The exported workbooks opened by LibreOffice: each one is converted
// headless to CSV, one file per sheet, and the contents LibreOffice read back
// are checked cell by cell. The profile used for the conversion recalculates
// every formula on load, so the totals of the single-window export are the
// values LibreOffice computes from the =SUM formulas, not the results cached
// in the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reconciler/summary.h"
#include "excel_exporter/reconciliation_workbook.h"
#include "excel_exporter/single_export.h"
#include "excel_exporter/working_paper_sheet.h"
#include "reconciler/working_paper.h"
#include "support/sample_pair.h"

// Runs the exported workbooks through a real LibreOffice process and checks what comes out. A test
// builds the workbook bytes and passes them to the fixture's convert, which spawns the office
// program with this process's environment inside a temporary folder and returns a Conversion
// holding the exit state, the log and the output folder. The CSV tests then call expect_opened
// before reading a sheet, because a CSV that was not written reads back as an empty sheet and not
// as an error. Cells are looked up by A1-style reference through parse_csv and the expect helpers.
// The quarter test asks for PDF instead and counts pages.
extern char** environ;

using namespace recon;
using recon::testing::reconcile_sample;
using recon::testing::sample_bank;
using recon::testing::sample_bank_table;
using recon::testing::sample_ledger;
using recon::testing::sample_ledger_table;
namespace fs = std::filesystem;

namespace {

// Longest a single conversion may take before it is killed and the test fails.
constexpr std::chrono::seconds CONVERSION_LIMIT{180};

// Comma separated, '"' quoted, UTF-8, values rather than their formatted
// text, every sheet to its own file ("<stem>-<sheet>.csv").
const std::string CSV_FILTER =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

// The two labels also shape the detail sheet names below: "Detalle " is followed by the first 20
// characters of the label, so "Mayor_Contable_Ejemplo" becomes "Mayor_Contable_Ejemp". That makes
// 28 characters, within Excel's limit of 31 for a sheet name. Changing a label means changing its
// detail name too.
const std::string LABEL1 = "Mayor_Contable_Ejemplo";
const std::string LABEL2 = "Extracto_Bancario_Ejemplo";
const std::string SUMMARY = "Resumen Conciliaci\u00f3n";
const std::string DETAIL1 = "Detalle Mayor_Contable_Ejemp";
const std::string DETAIL2 = "Detalle Extracto_Bancario_Ej";
const std::string MATCHES = "Partidas Conciliadas (Cruces)";
const std::string PENDING = "Pendientes y Diferencias";

// Asks for a full recalculation of .xlsx files on load (0 = always), which
// LibreOffice otherwise skips for files that say Excel wrote them.
const char* const RECALC_PROFILE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
    "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "</oor:items>\n";

// Looks through the PATH folders in order, trying soffice before libreoffice in each, and returns
// the first candidate this user may execute. An empty PATH entry is skipped, so the current folder
// is not searched by that route.
std::optional<std::string> find_libreoffice() {
    std::vector<std::string> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':'))
            if (!dir.empty())
                for (const char* name : {"soffice", "libreoffice"}) candidates.push_back(dir + "/" + name);
    }
    // Tried last, so an installation found on PATH wins over this fixed location.
    candidates.push_back("/usr/lib/libreoffice/program/soffice");
    for (const auto& c : candidates)
        if (::access(c.c_str(), X_OK) == 0) return c;
    // SetUp turns an empty result into a skipped test, not a failed one.
    return std::nullopt;
}

// A file that cannot be opened gives an empty string with no error. Callers that need the file to
// exist must check that separately, as expect_opened does with its list of CSV names.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns void because ASSERT_TRUE can only be used in such a function. A failure ends this helper
// alone: the test is marked as failed, but the caller carries on with its next statement.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

// One sheet as LibreOffice wrote it: rows of fields.
struct CsvSheet {
    std::vector<std::vector<std::string>> rows;

    // The field at an A1-style reference, or "" past the end of the data.
    std::string at(const std::string& ref) const {
        // Column letters are read as a base 26 number with A = 1 and no zero digit: "J17" gives
        // column 10, row 17, and "AB3" gives column 1 * 26 + 2 = 28. Lower case letters count the
        // same.
        size_t i = 0;
        size_t col = 0;
        while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])))
            col = col * 26 + static_cast<size_t>(std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
        // A reference without digits after the letters makes std::stoul throw, so a mistyped
        // reference does not pass as an empty cell.
        const size_t row = std::stoul(ref.substr(i));
        // Both numbers start at 1. Zero is refused first because row - 1 and col - 1 are unsigned
        // and would wrap around. Rows may differ in length, so the column is checked against its
        // own row.
        if (row == 0 || col == 0 || row > rows.size() || col > rows[row - 1].size()) return "";
        return rows[row - 1][col - 1];
    }
};

// RFC 4180: fields in double quotes may hold commas, doubled quotes and line
// breaks.
CsvSheet parse_csv(const std::string& text) {
    // One pass over the bytes with a single state, inside or outside quotes. UTF-8 text needs no
    // special care, since the bytes of a multi-byte character never equal a comma, a quote or a
    // line break.
    CsvSheet sheet;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // True once a character has been read since the last line break. It tells a last line without
    // a break, which must still be stored, from a text ending in a break, which must not add an
    // empty row: "a,b" and "a,b\n" both give one row.
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            // This test must come before the closing quote test. In "5""x" the first inner quote
            // sees another one after it, so one quote is stored and the second is skipped, giving
            // 5"x.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before the next field
            // is gathered. The same holds for row after it is moved into the sheet.
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one break. Without the skip, the LF would end a second row holding
            // one empty field, and the row counts checked by the tests would be wrong.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(field));
            field.clear();
            sheet.rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // A comma just before the end still yields its empty last field, because the field is pushed
    // even when it holds nothing.
    if (any) {
        row.push_back(std::move(field));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

// The defaults describe a run that never ended by itself: if the program cannot be started or is
// killed at the limit, finished stays false and exit_status stays -1.
struct Conversion {
    bool finished = false;  // exited on its own within the limit
    int exit_status = -1;
    std::string output;  // stdout and stderr together
    fs::path outdir;
    std::string stem;

    fs::path csv_path(const std::string& sheet) const { return outdir / (stem + "-" + sheet + ".csv"); }

    // Directory iteration has no fixed order, so the names are sorted to compare equal with the
    // sorted list in expect_opened. If the output folder was never created the list is empty,
    // which is what a failed load looks like.
    std::vector<std::string> csv_files() const {
        std::vector<std::string> names;
        if (fs::is_directory(outdir))
            for (const auto& e : fs::directory_iterator(outdir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Reads and parses the file again on every call, so the tests keep the result in a variable
    // when they check several cells.
    CsvSheet sheet(const std::string& name) const { return parse_csv(read_file(csv_path(name))); }
};

// Gives each test its own folder and its own LibreOffice profile. A separate profile keeps the
// user's settings out of the result, and keeps the run from being handed over to an office
// instance already open on the usual profile.
class LibreOfficeOpen : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = find_libreoffice();
        // The skip returns from SetUp at once, leaving dir_ empty, so TearDown has nothing to
        // remove.
        if (!found) GTEST_SKIP() << "LibreOffice (soffice or libreoffice) is not installed; "
                                    "install libreoffice-calc-nogui to run these checks";
        soffice_ = *found;
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. The string must be writable, because
        // mkdtemp replaces the six X characters in place with the unique part of the name.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/libreoffice_open_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "mkdtemp failed: " << std::strerror(errno);
        dir_ = fs::canonical(pattern);
        fs::create_directories(dir_ / "profile" / "user");
        // The settings must be in place before the first start, since LibreOffice reads them from
        // this file in the user folder of the profile. Without them the totals could be the cached
        // results.
        write_file(dir_ / "profile" / "user" / "registrymodifications.xcu", RECALC_PROFILE);
    }

    void TearDown() override {
        if (!dir_.empty()) {
            // The error_code form reports a failed removal as a test failure instead of throwing
            // out of TearDown.
            std::error_code ec;
            fs::remove_all(dir_, ec);
            EXPECT_FALSE(ec) << "could not remove " << dir_ << ": " << ec.message();
        }
    }

    // Writes the bytes to <stem>.xlsx and has LibreOffice convert every sheet
    // of it to CSV in a folder of its own.
    Conversion convert(const std::string& bytes, const std::string& stem, const std::string& filter = CSV_FILTER) {
        Conversion conv;
        conv.stem = stem;
        // The name is built from the stem, so a test that converts twice needs two stems, or the
        // outputs, inputs and logs would mix. The "csv_" prefix is used for PDF conversions as
        // well.
        conv.outdir = dir_ / ("csv_" + stem);
        const fs::path input = dir_ / (stem + ".xlsx");
        const fs::path log = dir_ / (stem + ".log");
        write_file(input, bytes);

        // These strings must outlive the spawn call, because argv holds pointers into them. The
        // list is const and complete before the pointers are taken, so none of them can move.
        const std::vector<std::string> args = {
            soffice_,
            "-env:UserInstallation=file://" + (dir_ / "profile").string(),
            "--headless",
            "--norestore",
            "--nologo",
            "--nolockcheck",
            "--convert-to",
            filter,
            "--outdir",
            conv.outdir.string(),
            input.string(),
        };
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The file actions run in the order they are added: standard output is opened on the log
        // first, and only then is standard error duplicated from it. Swapped, error messages would
        // go to the test's own output and the search for "Error" would miss them.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // A process group of its own, so that the launcher and the office
        // process it starts can be stopped together.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid. That is why kill can be given
        // -pid below to reach every process of the group.
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, soffice_.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself, so rc and not errno goes to strerror. The
        // early return also matters because pid would still be -1 in the kill calls below.
        if (rc != 0) {
            ADD_FAILURE() << "could not start " << soffice_ << ": " << std::strerror(rc);
            return conv;
        }

        // The steady clock is not affected by changes of the system time, so the limit cannot be
        // shortened or stretched by one.
        const auto deadline = std::chrono::steady_clock::now() + CONVERSION_LIMIT;
        int status = 0;
        for (;;) {
            // WNOHANG returns 0 while the child runs, which lets the loop check the deadline
            // between naps of 50 ms. A plain wait would hang as long as LibreOffice does.
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) {
                conv.finished = true;
                break;
            }
            // An interrupted wait is tried again. Any other error leaves the loop with finished
            // still false, so the test fails instead of waiting on.
            if (w < 0 && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Anything of the group still running is stopped too.
        ::kill(-pid, SIGKILL);
        // A death by signal is reported the way a shell does it, as 128 plus the signal number:
        // SIGKILL (9) gives 137. Either way a nonzero value fails expect_opened.
        if (conv.finished) conv.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read after the group has been killed, when its processes have had their chance to write.
        conv.output = read_file(log);
        return conv;
    }

    // The conversion finished with status 0, reported no error, and wrote
    // exactly one CSV per expected sheet.
    void expect_opened(const Conversion& conv, const std::vector<std::string>& sheets) {
        // A fatal failure here returns only from this helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too, before it reads sheets that do not
        // exist.
        ASSERT_TRUE(conv.finished) << "LibreOffice did not finish within " << CONVERSION_LIMIT.count()
                                   << " s\n" << conv.output;
        EXPECT_EQ(conv.exit_status, 0) << conv.output;
        // LibreOffice 7.4 exits with 0 even when it cannot load the source,
        // saying so only on its output.
        EXPECT_EQ(conv.output.find("Error"), std::string::npos) << conv.output;
        std::vector<std::string> expected;
        for (const auto& s : sheets) {
            expected.push_back(conv.stem + "-" + s + ".csv");
            EXPECT_NE(conv.output.find("Writing sheet " + s + " -> "), std::string::npos) << s << "\n"
                                                                                          << conv.output;
        }
        std::sort(expected.begin(), expected.end());
        // Compares the whole list, so an extra or renamed sheet fails as well as a missing one.
        ASSERT_EQ(conv.csv_files(), expected) << conv.output;
    }

    // Empty until SetUp has created the folder; TearDown relies on that to know whether there is
    // anything to delete.
    fs::path dir_;
    std::string soffice_;
};

// A number as LibreOffice writes it: compared as a value, so "2518250.75"
// and "2.51825075E+06" would both do.
void expect_number(const CsvSheet& s, const std::string& ref, double expected) {
    // The whole text must be used up by strtod, so "12 abc", "$12" and an empty or absent cell
    // fail here and are not taken as 12 or 0. The tolerance is relative for values above 1: about
    // 0.0025 for 2518250.75, and 1e-9 for 0.
    const std::string text = s.at(ref);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    ASSERT_TRUE(!text.empty() && end == text.c_str() + text.size()) << ref << " is not a number: \"" << text << "\"";
    EXPECT_NEAR(value, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << ref << " = " << text;
}

// A percentage cell: LibreOffice keeps the percent form even for values
// ("95.6%" for 0.956).
void expect_percent(const CsvSheet& s, const std::string& ref, double expected_fraction) {
    // Works on a copy, since the percent sign is taken off before parsing. The comparison is in
    // percentage points: 0.956 is expected as 95.6, within 1e-9, so a cell holding the unrounded
    // ratio fails.
    std::string text = s.at(ref);
    ASSERT_TRUE(!text.empty() && text.back() == '%') << ref << " is not a percentage: \"" << text << "\"";
    text.pop_back();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    ASSERT_TRUE(!text.empty() && end == text.c_str() + text.size()) << ref << " = \"" << s.at(ref) << "\"";
    EXPECT_NEAR(value, expected_fraction * 100.0, 1e-9) << ref << " = " << s.at(ref);
}

// Exact comparison. An expected "" would also match a cell beyond the data, so row counts are
// checked separately where the end of a sheet matters.
void expect_text(const CsvSheet& s, const std::string& ref, const std::string& expected) {
    EXPECT_EQ(s.at(ref), expected) << ref;
}

// The records must be reconciled before the summary is computed, because both the summary and the
// workbook describe the matched state.
std::string reconciled_workbook() {
    RecordList ledger = sample_ledger(), bank = sample_bank();
    reconcile_sample(ledger, bank);
    return generate_reconciliation_excel(ledger, bank, compute_summary(ledger, bank, LABEL1, LABEL2), LABEL1,
                                         LABEL2);
}

}  // namespace

// The figures on the different sheets support each other, so a change to the sample must be
// carried through all of them. For the ledger, 2518250.75 in total less 2407750.75 matched leaves
// 110500.00 pending, which is 98000 + 12500 on the last sheet. For the bank, 23940.00 is 8340 +
// 15600.
TEST_F(LibreOfficeOpen, ReconciliationWorkbookOfTheMatchedSampleOpensWithEverySheet) {
    const Conversion conv = convert(reconciled_workbook(), "conciliacion");
    ASSERT_NO_FATAL_FAILURE(expect_opened(conv, {SUMMARY, DETAIL1, DETAIL2, MATCHES, PENDING}));

    const CsvSheet summary = conv.sheet(SUMMARY);
    expect_text(summary, "A1", "INFORME EJECUTIVO DE CONCILIACI\u00d3N");
    expect_text(summary, "A2", "Cruce integral entre: Mayor_Contable_Ejemplo vs. Extracto_Bancario_Ejemplo");
    expect_text(summary, "A4", "Concepto General");
    expect_text(summary, "A5", "TOTAL MAYOR_CONTABLE_EJEMPLO");
    expect_number(summary, "B5", 2518250.75);
    expect_number(summary, "C5", 13);
    expect_text(summary, "A6", "TOTAL EXTRACTO_BANCARIO_EJEMPLO");
    expect_number(summary, "B6", 2431690.75);
    expect_number(summary, "C6", 11);
    expect_text(summary, "A7", "DIFERENCIA BRUTA A CONCILIAR");
    expect_number(summary, "B7", 86560.0);
    expect_number(summary, "C7", 2);
    expect_text(summary, "A11", "Conciliado en Mayor_Contable_Ejemplo");
    expect_number(summary, "B11", 2407750.75);
    // The share is rounded to one decimal of a percent: 2407750.75 / 2518250.75 is 0.95612, shown
    // as 95.6%. The bank's 0.99016 likewise becomes 99.0%.
    expect_percent(summary, "C11", 0.956);
    expect_number(summary, "D11", 11);
    expect_number(summary, "B12", 2407750.75);
    expect_percent(summary, "C12", 0.99);
    expect_number(summary, "D12", 9);
    expect_number(summary, "B13", 110500.0);
    expect_percent(summary, "C13", (100.0 - 95.6) / 100.0);
    expect_number(summary, "B14", 23940.0);
    expect_text(summary, "A15", "DIFERENCIA NETA PENDIENTE");
    // The pending amounts of the two sides subtracted, 110500 - 23940 = 86560, equal to the gross
    // difference in B7 because the matched amounts are the same on both sides.
    expect_number(summary, "B15", 86560.0);
    expect_text(summary, "A19", "Total de Grupos Conciliados (Cruces)");
    expect_number(summary, "B19", 9);
    expect_text(summary, "B20", "Estricta: Sumatoria seleccionada igual a cero ($0.00 diferencia)");

    const CsvSheet detail1 = conv.sheet(DETAIL1);
    expect_text(detail1, "A1", "ID Match");
    expect_text(detail1, "A2", "M-0001");
    expect_text(detail1, "B2", "Conciliado");
    expect_text(detail1, "A14", "-");  // the cheque not yet presented
    expect_text(detail1, "B14", "Pendiente");
    expect_text(detail1, "A15", "TOTAL GENERAL");
    expect_number(detail1, "F15", 2518250.75);
    // One header row, the 13 ledger records and the total row. The bank's sheet has 1 + 11 + 1 =
    // 13 in the same way.
    EXPECT_EQ(detail1.rows.size(), 15u);

    const CsvSheet detail2 = conv.sheet(DETAIL2);
    expect_text(detail2, "A6", "M-0009");
    // Three ledger records stand against one bank record. The commas inside this cell make it a
    // quoted field in the CSV; their amounts add up to the 500000 found in I10 of the matches
    // sheet.
    expect_text(detail2, "G6", "105 ($150,000.00), 106 ($250,000.00), 107 ($100,000.00)");
    expect_text(detail2, "A13", "TOTAL GENERAL");
    expect_number(detail2, "F13", 2431690.75);
    EXPECT_EQ(detail2.rows.size(), 13u);

    const CsvSheet matches = conv.sheet(MATCHES);
    expect_text(matches, "A1", "ID Match");
    // The last id appears three times because the group of three to one takes a row for each
    // ledger record. Data starts in row 2, so entry i is in row i + 2 and the group fills rows 10
    // to 12.
    const char* ids[] = {"M-0001", "M-0002", "M-0003", "M-0004", "M-0005", "M-0006",
                         "M-0007", "M-0008", "M-0009", "M-0009", "M-0009"};
    for (int i = 0; i < 11; ++i) expect_text(matches, "A" + std::to_string(i + 2), ids[i]);
    EXPECT_EQ(matches.rows.size(), 12u);
    expect_text(matches, "D6", "Pago Honorarios Profesionales Ch. #4403");
    expect_number(matches, "E6", 75000.0);
    expect_number(matches, "I6", 75000.0);
    expect_number(matches, "J6", 0.0);
    expect_number(matches, "E10", 150000.0);
    expect_number(matches, "I10", 500000.0);
    expect_text(matches, "K12", "Conciliaci\u00f3n manual de grupo (3 a 1 partidas)");

    const CsvSheet pending = conv.sheet(PENDING);
    EXPECT_EQ(pending.rows.size(), 5u);
    expect_text(pending, "A2", LABEL1);
    expect_text(pending, "B2", "22/09/2025");
    expect_text(pending, "D2", "Cheque Emitido no presentado a\u00fan Ch. #4406");
    expect_number(pending, "E2", 98000.0);
    expect_number(pending, "E3", 12500.0);
    expect_text(pending, "A4", LABEL2);
    expect_text(pending, "D4", "IMP-DEB");
    expect_number(pending, "E4", 8340.0);
    expect_number(pending, "E5", 15600.0);
}

// Nothing is reconciled here, so the whole ledger is pending. The empty side has a total of zero,
// and its matched share must come out as 0% and not as a division error.
TEST_F(LibreOfficeOpen, ReconciliationWorkbookWithAnEmptyWindowOpens) {
    const RecordList ledger = sample_ledger();
    const RecordList bank;
    const std::string bytes =
        generate_reconciliation_excel(ledger, bank, compute_summary(ledger, bank, "Mayor", "Archivo 2"), "Mayor",
                                      "Archivo 2");
    const Conversion conv = convert(bytes, "ventana_vacia");
    ASSERT_NO_FATAL_FAILURE(
        expect_opened(conv, {SUMMARY, "Detalle Mayor", "Detalle Archivo 2", MATCHES, PENDING}));

    const CsvSheet summary = conv.sheet(SUMMARY);
    expect_text(summary, "A5", "TOTAL MAYOR");
    expect_number(summary, "B5", 2518250.75);
    expect_number(summary, "C5", 13);
    expect_text(summary, "A6", "TOTAL ARCHIVO 2");
    expect_number(summary, "B6", 0);
    expect_number(summary, "C6", 0);
    expect_number(summary, "B7", 2518250.75);
    expect_number(summary, "C7", 13);
    expect_percent(summary, "C12", 0.0);
    expect_percent(summary, "C14", 1.0);
    expect_number(summary, "B19", 0);

    const CsvSheet empty = conv.sheet("Detalle Archivo 2");
    // Only the header and the total row remain, and the total must be a real 0 and not an empty
    // cell, which expect_number would refuse.
    ASSERT_EQ(empty.rows.size(), 2u);
    expect_text(empty, "A1", "ID Match");
    expect_text(empty, "A2", "TOTAL GENERAL");
    expect_number(empty, "F2", 0.0);

    const CsvSheet matches = conv.sheet(MATCHES);
    ASSERT_EQ(matches.rows.size(), 1u);
    expect_text(matches, "A1", "ID Match");

    // Every ledger line is pending, none of the (absent) bank lines.
    const CsvSheet pending = conv.sheet(PENDING);
    ASSERT_EQ(pending.rows.size(), 14u);
    for (size_t r = 2; r <= 14; ++r) expect_text(pending, "A" + std::to_string(r), "Mayor");
    expect_number(pending, "E2", 450000.0);
    expect_number(pending, "E14", 12500.0);
}

TEST_F(LibreOfficeOpen, SingleExportTotalsAreTheSumsLibreOfficeComputes) {
    RecordList ledger = sample_ledger(), bank = sample_bank();
    reconcile_sample(ledger, bank);
    const CellTable ledger_table = sample_ledger_table();
    const Conversion conv =
        convert(generate_single_file_excel(ledger, &ledger_table, "Mayor_Contable_Ejemplo.xlsx"), "ventana");
    ASSERT_NO_FATAL_FAILURE(expect_opened(conv, {"Movimientos"}));

    const CsvSheet s = conv.sheet("Movimientos");
    expect_text(s, "A1", "Ventana 1: Mayor_Contable_Ejemplo.xlsx");
    // No source column holds an amount under its name, so "Importe
    // Conciliado" is added after them.
    const std::vector<std::string> headers = {"N\u00b0",    "ID Cruce",        "Estado", "Fecha", "Asiento",
                                              "Concepto", "Nro_Comprobante", "Debe",   "Haber", "Importe Conciliado"};
    // Builds one-letter references from A3 on, which reaches column J for these ten headers. It
    // would need another scheme beyond 26 columns.
    for (size_t c = 0; c < headers.size(); ++c)
        expect_text(s, std::string(1, static_cast<char>('A' + c)) + "3", headers[c]);
    expect_number(s, "A4", 1);
    expect_text(s, "B4", "M-0001");
    expect_text(s, "C4", "Conciliado");
    expect_text(s, "D4", "02/09/2025");
    expect_number(s, "E4", 101);
    expect_number(s, "H4", 450000.0);
    expect_text(s, "B8", "M-0009");
    expect_text(s, "B15", "-");
    expect_text(s, "C15", "Pendiente");
    expect_number(s, "I6", 89400.5);

    // Row 17: the totals under the 13 records (rows 4 to 16).
    ASSERT_EQ(s.rows.size(), 17u);
    expect_text(s, "G17", "TOTAL GENERAL");
    expect_number(s, "J4", 450000.0);
    expect_number(s, "J5", 125000.0);
    // The expected totals are summed from the records themselves, then pinned to fixed values. The
    // asserts catch a change in the sample before it is blamed on the export: 1455200.00 +
    // 1063050.75 = 2518250.75.
    double debe = 0.0, haber = 0.0, reconciled = 0.0;
    for (const auto& r : ledger) {
        debe += r.debe;
        haber += r.haber;
        reconciled += r.abs_amount;
    }
    ASSERT_DOUBLE_EQ(debe, 1455200.0);
    ASSERT_DOUBLE_EQ(haber, 1063050.75);
    ASSERT_DOUBLE_EQ(reconciled, 2518250.75);
    expect_number(s, "H17", debe);
    expect_number(s, "I17", haber);
    expect_number(s, "J17", reconciled);
}

// The total here adds signed amounts, so debits reduce it: 478709.25, against 2431690.75 for the
// same records by absolute amount on the detail sheet of the full report.
TEST_F(LibreOfficeOpen, SingleExportOfTheBankKeepsSignedAmountsInItsTotal) {
    RecordList ledger = sample_ledger(), bank = sample_bank();
    reconcile_sample(ledger, bank);
    const CellTable bank_table = sample_bank_table();
    const Conversion conv =
        convert(generate_single_file_excel(bank, &bank_table, "Extracto_Bancario_Ejemplo.xlsx", "Ventana 2"), "banco");
    ASSERT_NO_FATAL_FAILURE(expect_opened(conv, {"Movimientos"}));

    const CsvSheet s = conv.sheet("Movimientos");
    expect_text(s, "A1", "Ventana 2: Extracto_Bancario_Ejemplo.xlsx");
    expect_text(s, "G3", "Importe");
    expect_number(s, "G5", -125000.0);
    // Three rows come before the data and one total follows it: 3 + 11 + 1 = 15.
    ASSERT_EQ(s.rows.size(), 15u);
    expect_text(s, "F15", "TOTAL GENERAL");
    double total = 0.0;
    for (const auto& r : bank) total += r.amount;
    ASSERT_DOUBLE_EQ(total, 478709.25);
    expect_number(s, "G15", total);
}

// With no records and no source table, the sheet holds a message in row 3 and no total row, hence
// exactly three rows.
TEST_F(LibreOfficeOpen, SingleExportOfNoRecordsOpens) {
    const Conversion conv = convert(generate_single_file_excel({}, nullptr, "vacio.xlsx"), "sin_registros");
    ASSERT_NO_FATAL_FAILURE(expect_opened(conv, {"Movimientos"}));
    const CsvSheet s = conv.sheet("Movimientos");
    ASSERT_EQ(s.rows.size(), 3u);
    expect_text(s, "A3", "No hay registros para mostrar");
}

// The checks above rest on two properties of the conversion, shown here on
// workbooks made for the purpose.

// A formula whose cached result is wrong comes out with the computed value:
// LibreOffice did recalculate on load.
TEST_F(LibreOfficeOpen, FormulasAreRecalculatedOnLoad) {
    const fs::path path = dir_ / "cached.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    ASSERT_NE(wb, nullptr);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Datos");
    worksheet_write_number(ws, 0, 0, 2.5, nullptr);
    worksheet_write_number(ws, 1, 0, 4.25, nullptr);
    // Stores 999 as the cached result of a sum that is really 2.5 + 4.25 = 6.75. Reading 6.75 back
    // therefore proves that the formula was computed on load.
    worksheet_write_formula_num(ws, 2, 0, "=SUM(A1:A2)", nullptr, 999.0);
    // Closing is what writes the file, so it must come before read_file below.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const Conversion conv = convert(read_file(path), "cacheado");
    ASSERT_NO_FATAL_FAILURE(expect_opened(conv, {"Datos"}));
    expect_number(conv.sheet("Datos"), "A3", 6.75);
}

// A package LibreOffice cannot load yields no CSV and an error message, which
// the checks above would report.
TEST_F(LibreOfficeOpen, AnUnreadablePackageIsNoticed) {
    const std::string bytes = reconciled_workbook();
    // Keeps the first third of the bytes. An .xlsx file is a ZIP archive, whose directory of
    // entries is at the end, so the cut removes it. expect_opened is not used, since it would fail
    // on the very outcome wanted here.
    const Conversion conv = convert(bytes.substr(0, bytes.size() / 3), "cortado");
    ASSERT_TRUE(conv.finished) << conv.output;
    EXPECT_TRUE(conv.csv_files().empty()) << conv.output;
    EXPECT_NE(conv.output.find("Error"), std::string::npos) << conv.output;
}

// A generated quarter closed at its last day: each month 100 pairs matched,
// cheques not yet debited, deposits in transit and bank charges the books
// lack, with opening balances. Its working paper, printed by LibreOffice,
// fits in three A4 pages; the whole report prints too.
namespace {

struct Quarter {
    RecordList ledger, bank;
    StatedBalances ledger_balances, bank_balances;
};

Quarter generated_quarter() {
    Quarter q;
    auto date = [](int month, int day) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "2025-%02d-%02d", month, day);
        return std::string(buf);
    };
    // Ids number the records of each list from 1, as in A1_1 and A2_1. It returns the index and
    // not a reference, because a later push_back may move the records.
    auto add = [](RecordList& list, const std::string& prefix, double amount, const std::string& d,
                  const std::string& concept_text) {
        MovementRecord r = recon::testing::make_record(prefix + "_" + std::to_string(list.size() + 1), amount, d);
        r.concept_ = concept_text;
        list.push_back(std::move(r));
        return list.size() - 1;
    };
    int match = 0;
    for (int month = 7; month <= 9; ++month) {
        for (int k = 0; k < 100; ++k) {
            // Even k gives a credit and odd k a debit: in July, k = 0 gives 1007.00 and k = 1
            // gives -1044.25. Days run from 1 to 28, so each date exists in each month.
            const double amount = (k % 2 ? -1 : 1) * (1000.0 + 37.25 * k + month);
            const std::string d = date(month, 1 + k % 28);
            const size_t a = add(q.ledger, "A1", amount, d, "Movimiento " + std::to_string(k));
            const size_t b = add(q.bank, "A2", amount, d, "MOV " + std::to_string(k));
            const std::string id = format_match_id(++match);
            // Each record names the other one's id, so both must have been added first. The match
            // number runs on over the months, from 1 to 300, and does not repeat.
            recon::testing::set_match(q.ledger[a], id, {q.bank[b].id}, "");
            recon::testing::set_match(q.bank[b], id, {q.ledger[a].id}, "");
        }
        // Only September leaves ledger records open: 12 cheques and 4 deposits, 16 in all. The
        // bank lines below are added every month, 5 * 3 = 15. The test counts on these 16 + 15
        // items.
        if (month == 9) {
            for (int k = 0; k < 12; ++k) add(q.ledger, "A1", -(2500.0 + 11.5 * k), date(9, 10 + k), "Cheque emitido " + std::to_string(900 + k));
            for (int k = 0; k < 4; ++k) add(q.ledger, "A1", 8000.0 + k, date(9, 27 + k), "Depósito en tránsito");
        }
        add(q.bank, "A2", -123.45, date(month, 28), "IMP LEY 25413 DEB");
        add(q.bank, "A2", -55.0, date(month, 28), "REG.RECAU.SIRCREB");
        add(q.bank, "A2", -1500.0, date(month, 30), "COMISION MANT CTA");
        add(q.bank, "A2", -315.0, date(month, 30), "IVA S/COMISION");
        add(q.bank, "A2", 12.34, date(month, 30), "INTERESES");
    }
    // Both sides open with the same balance, so the closing difference comes from the unmatched
    // records alone and the paper can close.
    q.ledger_balances.opening = {150000.0, "indicado por el usuario"};
    q.bank_balances.opening = {150000.0, "línea «Saldo anterior», página 1"};
    return q;
}

// Pages of a PDF written by LibreOffice: its page objects.
size_t pdf_pages(const std::string& pdf) {
    // "/Type/Page" is also the start of "/Type/Pages", the type of the nodes that group pages, so
    // those are left out by comparing one character more. The count depends on the page objects
    // being written in plain text, without a space between the two names.
    size_t n = 0;
    for (size_t at = pdf.find("/Type/Page"); at != std::string::npos; at = pdf.find("/Type/Page", at + 1))
        if (pdf.compare(at, 11, "/Type/Pages") != 0) ++n;
    return n;
}

}  // namespace

TEST_F(LibreOfficeOpen, TheWorkingPaperOfAQuarterPrintsInAtMostThreePages) {
    const Quarter q = generated_quarter();
    PaperInputs in;
    // The inputs hold pointers to the lists in q, which must stay alive while the paper is
    // computed.
    in.ledger = &q.ledger;
    in.statement = &q.bank;
    in.ledger_balances = q.ledger_balances;
    in.statement_balances = q.bank_balances;
    const WorkingPaper paper = compute_working_paper(in);
    ASSERT_TRUE(paper.closes()) << paper.unexplained;
    ASSERT_EQ(paper.items.size(), 16u + 15u);
    PaperHeading heading;
    heading.fields = {{"Empresa", "Metalúrgica Orbez SA · CUIT 30-71234567-8"}, {"Cuenta", "Banco Nación · Nº 1234/5"}};
    heading.printed_on = "2025-10-02";

    // The "pdf" filter replaces the CSV default and gives one file named after the stem.
    // expect_opened looks for one CSV per sheet, so the test checks finished and the PDF signature
    // itself.
    const Conversion conv = convert(generate_working_paper_excel(paper, heading), "papel", "pdf");
    ASSERT_TRUE(conv.finished) << conv.output;
    const std::string pdf = read_file(conv.outdir / "papel.pdf");
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-") << conv.output;
    const size_t pages = pdf_pages(pdf);
    EXPECT_GE(pages, 1u);
    EXPECT_LE(pages, 3u);

    // The whole report: every sheet one page wide, so that no sheet prints
    // in vertical strips; with 330 movements a window it takes a few pages
    // a sheet (22 when this was written).
    const std::string report = generate_reconciliation_excel(
        q.ledger, q.bank, compute_summary(q.ledger, q.bank, LABEL1, LABEL2), LABEL1, LABEL2, paper, heading);
    const Conversion whole = convert(report, "informe", "pdf");
    ASSERT_TRUE(whole.finished) << whole.output;
    const size_t report_pages = pdf_pages(read_file(whole.outdir / "informe.pdf"));
    std::printf("[          ] working paper: %zu pages; whole report: %zu pages\n", pages, report_pages);
    EXPECT_GE(report_pages, 6u);   // at least a page a sheet
    EXPECT_LE(report_pages, 40u);
}
