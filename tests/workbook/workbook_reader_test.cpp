// read_excel_file: choosing the reader by name and by content, the second
// attempt, header-row detection, name trimming and unique names; and the
// example ledger and bank statement workbooks read back.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/work_limits.h"
#include "workbook/workbook_format.h"
#include "workbook/workbook_reader.h"
#include "support/cfb_builder.h"
#include "support/workbook_files.h"

using namespace recon;
using namespace workbook_files;
using Texts = std::vector<std::string>;

namespace {

// A cell to write: nothing, a number, a text, a date or a boolean.
struct W {
    // Tells which member holds the value: n for numbers and booleans, s for texts, dt for dates.
    // The implicit constructors below let the tests write rows as plain brace lists.
    enum Kind { none, number, text, date, boolean } kind = none;
    double n = 0;
    std::string s;
    lxw_datetime dt{};
    W() = default;
    W(double v) : kind(number), n(v) {}
    W(int v) : kind(number), n(v) {}
    W(const char* v) : kind(text), s(v) {}
};
// The time parts are zero, so such a cell reads back as midnight, for example "2025-09-02
// 00:00:00".
W date(int y, int m, int d) {
    W w;
    w.kind = W::date;
    w.dt = {y, m, d, 0, 0, 0};
    return w;
}
// A bare true in a row would convert to int and be written as the number 1, so booleans need this
// helper.
W boolean(bool b) {
    W w;
    w.kind = W::boolean;
    w.n = b;
    return w;
}
// Stands for a blank cell and keeps later values of a row in their place. Nothing is written for
// it, so trailing ones do not widen the sheet: the width comes from the longest row with values.
const W _;

using Rows = std::vector<std::vector<W>>;

// Writes the rows into one sheet of a new workbook and gives its bytes.
std::string write_book(const Rows& rows, const std::string& file = "libro.xlsx") {
    // Calls with the same file name write over the same path. That does no harm to earlier
    // results, because the bytes are handed back and not the path.
    const std::filesystem::path path = scratch_dir() / file;
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Hoja1");
    lxw_format* date_format = workbook_add_format(wb);
    // A workbook stores a date as a plain number, and this format is what marks the cell as a date
    // for the reader.
    format_set_num_format(date_format, "dd/mm/yyyy");
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const W& w = rows[r][c];
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            switch (w.kind) {
                case W::none: break;
                case W::number: worksheet_write_number(ws, row, col, w.n, nullptr); break;
                case W::text: worksheet_write_string(ws, row, col, w.s.c_str(), nullptr); break;
                // The library takes a pointer to non-const, while the rows are const here.
                case W::date: worksheet_write_datetime(ws, row, col, const_cast<lxw_datetime*>(&w.dt), date_format); break;
                case W::boolean: worksheet_write_boolean(ws, row, col, w.n != 0, nullptr); break;
            }
        }
    }
    // Closing is what puts the file together on disk, so the bytes can only be read after it.
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write " + path.string());
    return read_bytes(path);
}

// Gives a reference into the set. A set returned by a call and passed straight in lives only to
// the end of that statement, so tests that keep the table name the set first. An empty set throws
// instead of giving a bad reference.
const CellTable& first(const SheetSet& set) { return set.sheets.at(0).second; }

// When nothing is thrown it gives a text that holds none of the expected parts, so the search in
// the caller fails and prints it. Exceptions that are not runtime errors pass through and fail the
// test.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// ---------------------------------------------------------------------------
// Choosing the reader.

TEST(WorkbookFormat, ByNameEnding) {
    struct Case {
        const char* name;
        WorkbookFormat format;
    };
    // Only the ending after the last dot counts, in either case. "informe.xlsx.pdf" therefore has
    // no format, nor has "xlsx" without a dot or the longer ending "xlsxx". The endings .txt and
    // .tsv share the format of .csv, and .xlsm that of .xlsx.
    const Case cases[] = {
        {"Extracto.XLSB", WorkbookFormat::xlsb}, {"datos.xls", WorkbookFormat::xls},
        {"A.XLS", WorkbookFormat::xls},          {"datos.XLSM", WorkbookFormat::xlsx},
        {"Archivo_1.xlsx", WorkbookFormat::xlsx}, {"/ruta/Mayor_Contable_Ejemplo.xlsx", WorkbookFormat::xlsx},
        {"datos.csv", WorkbookFormat::csv},      {"sin_extension", WorkbookFormat::none},
        {"EXTRACTO.TXT", WorkbookFormat::csv},   {"movimientos.tsv", WorkbookFormat::csv},
        {"Libro.ODS", WorkbookFormat::ods},      {"export.xml", WorkbookFormat::spreadsheet_xml},
        {"pagina.htm", WorkbookFormat::html},    {"pagina.HTML", WorkbookFormat::html},
        {"", WorkbookFormat::none},              {"xlsx", WorkbookFormat::none},
        {"informe.xlsx.pdf", WorkbookFormat::none}, {"datos.xlsxx", WorkbookFormat::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workbook_format_by_name(c.name), c.format);
    }
}

TEST(WorkbookFormat, ByContent) {
    // The signature of a compound document padded to 512 bytes, the size of that format's header.
    const std::string ole2 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        WorkbookFormat format;
    };
    // Samples with zero bytes give their length, since a C string would end at the first zero: the
    // UTF-16 page is 2 bytes of mark plus 6 characters of 2 bytes, 14 in all. The two OpenDocument
    // entries show that the declared type decides, as content.xml holds no spreadsheet. Packages
    // are told apart by the parts inside, so a Word package or a bare ZIP signature has no format.
    const Case cases[] = {
        {"Office Open XML package", write_book({{"A"}, {1}}), WorkbookFormat::xlsx},
        {"binary package", make_zip({{"xl/workbook.bin", "x"}, {"[Content_Types].xml", "<Types/>"}}),
         WorkbookFormat::xlsb},
        {"compound document", ole2, WorkbookFormat::xls},
        {"bare BIFF8 stream", std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8), WorkbookFormat::xls},
        {"bare BIFF2 stream", std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8), WorkbookFormat::xls},
        {"another ZIP package", make_zip({{"word/document.xml", "<w/>"}}), WorkbookFormat::none},
        {"delimited text", "Fecha;Importe\n", WorkbookFormat::csv},
        {"UTF-16 text", std::string("\xFF\xFE" "F\0;\0", 6), WorkbookFormat::csv},
        {"HTML page", "<HTML><body><TABLE><tr><td>1</td></tr></TABLE>", WorkbookFormat::html},
        {"HTML table alone after a BOM", "\xEF\xBB\xBF\n<table><tr><td>1</td></tr></table>", WorkbookFormat::html},
        {"UTF-16 HTML page", std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14), WorkbookFormat::html},
        {"Excel 2003 XML", "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">",
         WorkbookFormat::spreadsheet_xml},
        {"OpenDocument package", make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                            {"content.xml", "<x/>"}}),
         WorkbookFormat::ods},
        {"binary bytes", std::string("\x01\x02\x00\x00\x05garbage", 12), WorkbookFormat::none},
        {"nothing", "", WorkbookFormat::none},
        {"a ZIP signature alone", "PK\x03\x04", WorkbookFormat::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(workbook_format_by_content(c.bytes), c.format);
    }
}

TEST(ReadExcelFile, AnyNameReadsAnOfficeOpenXmlWorkbook) {
    // One text column and one column of whole numbers. The amount must come back as "450000" by
    // either route, without a decimal part.
    const std::string bytes = write_book({{"Fecha", "Importe"}, {"02/09/2025", 450000}});
    // Names that choose another reader fail there and are read by content on
    // the second attempt; names that choose none are read by content at once.
    for (const char* name : {"Archivo_1.xlsx", "datos.XLSM", "datos.xls", "Extracto.XLSB", "datos.csv", "", "sin_ext"}) {
        SCOPED_TRACE(name);
        SheetSet set = read_excel_file(bytes, name);
        ASSERT_EQ(set.names(), (Texts{"Hoja1"}));
        EXPECT_EQ(first(set).columns, (Texts{"Fecha", "Importe"}));
        EXPECT_EQ(column_texts(first(set), 1), (Texts{"450000"}));
    }
}

TEST(ReadExcelFile, FailuresCarryTheSecondAttemptsError) {
    const std::string good = write_book({{"A"}, {1}});
    // The row is closed while its cell is still open. The package around it is sound, so the
    // failure comes from parsing the sheet and not from recognising the file.
    const std::string broken_sheet = one_sheet_package("<row><c><v>1</v></row>");
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        const char* message_part;
    };
    // A wrong ending is put in front of the text reader's own error, while the .csv name gets that
    // error alone. The damaged package keeps its first third, and a ZIP has its directory at the
    // end, so nothing recognisable is left. The broken sheet named .xls must report the XML error
    // of the second attempt, not that of the legacy reader.
    const Case cases[] = {
        {"text named as a workbook", "Fecha;Importe\n", "datos.xlsx",
         "tiene extensión .xlsx pero es un archivo de texto (CSV): el archivo de texto no tiene columnas de fecha e "
         "importe reconocibles"},
        {"text without a workbook name", "Fecha;Importe\n", "datos.csv", "columnas de fecha e importe"},
        {"damaged package", good.substr(0, good.size() / 3), "datos.xlsx", "reconocible"},
        {"OpenDocument package without a spreadsheet", make_zip({{"content.xml", "<office:document-content/>"}}),
         "datos.ods", "no contiene una hoja de cálculo"},
        // The content calls for the reader that already failed: its error stands.
        {"broken sheet in a real package", broken_sheet, "datos.xlsx", "XML"},
        {"broken sheet under another name", broken_sheet, "datos.xls", "XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string msg = message_of([&] { read_excel_file(c.bytes, c.name); });
        EXPECT_NE(msg.find(c.message_part), std::string::npos) << msg;
    }
    // A compound document goes to the legacy reader, which refuses garbage.
    const std::string ole2 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\x7f');
    EXPECT_THROW(read_excel_file(ole2, "datos.csv"), std::runtime_error);
}

TEST(ReadExcelFile, AnErrorInAnySheetEndsTheCall) {
    PackageParts package;
    package.sheets.emplace_back("Buena", worksheet_xml("<row><c><v>1</v></c></row>"));
    package.sheets.emplace_back("Rota", worksheet_xml("<row><c t=\"s\"><v>3</v></c></row>"));
    // The second sheet points to shared text 3 while this test sets no shared texts. The good
    // sheet before it must not come back as a partial result.
    EXPECT_THROW(read_excel_file(make_package(package), "libro.xlsx"), std::runtime_error);
}

// A sheet without rows and a sheet whose single cell has a style but no value must read alike:
// listed by name, with no columns and no rows.
TEST(ReadExcelFile, EmptySheetsAreNotAnError) {
    PackageParts package;
    package.sheets.emplace_back("Uno", worksheet_xml(""));
    package.sheets.emplace_back("Dos", worksheet_xml("<row r=\"3\"><c r=\"B3\" s=\"0\"/></row>"));
    SheetSet set = read_excel_file(make_package(package), "vacio.xlsx");
    ASSERT_EQ(set.names(), (Texts{"Uno", "Dos"}));
    for (const auto& [name, table] : set.sheets) {
        EXPECT_EQ(table.column_count(), 0u) << name;
        EXPECT_EQ(table.row_count(), 0u) << name;
    }
}

TEST(ReadExcelFilePath, ReadsFromAPathNamedByItselfOrByTheCaller) {
    write_book({{"Fecha", "Importe"}, {"02/09/2025", 1}}, "Mayor.xlsx");
    const std::filesystem::path path = scratch_dir() / "sin_extension";
    {
        // The inner block destroys the stream, which flushes the bytes to disk before the path is
        // read below.
        std::ofstream out(path, std::ios::binary);
        const std::string bytes = write_book({{"Fecha", "Importe"}, {"02/09/2025", 1}});
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The path has no ending of its own and "datos.xls" points to the wrong reader, so in both
    // cases the workbook is found by its content.
    for (const char* name : {"", "datos.xlsx", "datos.xls"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(first(read_excel_file_path(path.string(), name)).columns, (Texts{"Fecha", "Importe"}));
    }
    // The second path is a directory. Some platforms let one be opened and fail only on reading,
    // yet the caller must get the same message, with the path in it.
    for (const std::filesystem::path& bad : {scratch_dir() / "no_existe.xlsx", scratch_dir()}) {
        SCOPED_TRACE(bad.string());
        std::string msg = message_of([&] { read_excel_file_path(bad.string()); });
        EXPECT_NE(msg.find("No se pudo abrir el archivo: " + bad.string()), std::string::npos) << msg;
    }
}

// ---------------------------------------------------------------------------
// Header rows lower down, trimming and unique names.

TEST(HeaderDetection, FindsTheHeaderBelowATitleBlock) {
    // The cases pin down when a lower row becomes the header. Two unnamed columns of three start a
    // search and two of five do not, and one row below the title is too few. The search then takes
    // the first row that holds a known word.
    struct Case {
        const char* what;
        Rows rows;
        Texts columns;
        // Rows left once the header row and those above it are gone. With a title, a blank line, a
        // header and two movements it is 2.
        size_t row_count;
        Texts first_column;  // texts of column 0 after detection
    };
    // The title is taken as the first header, so positions count from the row below it. Nine
    // filler rows fill positions 0 to 8 and the real header lands on 9, the last one searched.
    Rows at9{{"Banco", _, _}};
    for (int i = 0; i < 9; ++i) at9.push_back({"fila"});
    at9.push_back({"Fecha", "Importe", "Saldo"});
    at9.push_back({"02/09/2025", 1, 2});
    Rows at10 = at9;
    // One more filler moves the header to position 10. Nothing is taken out then, and the 10
    // fillers, the header and the data row make 12 rows.
    at10.insert(at10.begin() + 1, std::vector<W>{"fila"});

    // Two kinds of made-up names appear. Those of the first reading count columns from zero and
    // those of a detected header from one, so "Unnamed: 1" and "Col_2" are the same column. A cell
    // with only blanks is named like an empty one, and a date cell gives its text.
    const Case cases[] = {
        {"title, blank line, header",
         {{"EXTRACTO BANCARIO"}, {}, {"Fecha", "Concepto", "Importe", "Saldo"},
          {"02/09/2025", "Deposito", 450000, 450000.5}, {"03/09/2025", "Pago", -125000, 325000.5}},
         {"Fecha", "Concepto", "Importe", "Saldo"}, 2, {"02/09/2025", "03/09/2025"}},
        {"5 columns, 2 unnamed: not searched",
         {{"A", "B", _, _, "E"}, {"Fecha", "x", "y", "z", "Importe"}, {1, 2, 3, 4, 5}},
         {"A", "B", "Unnamed: 2", "Unnamed: 3", "E"}, 2, {"Fecha", "1"}},
        {"3 columns, 2 unnamed: searched",
         {{"A", _, _}, {"Fecha", "Importe", "Saldo"}, {1, 2, 3}}, {"Fecha", "Importe", "Saldo"}, 1, {"1"}},
        {"a title and one further row stay as read",
         {{"Titulo", _, _}, {"Fecha", "Importe", "Saldo"}}, {"Titulo", "Unnamed: 1", "Unnamed: 2"}, 1, {"Fecha"}},
        {"the first qualifying row wins",
         {{"EMPRESA", _, _}, {"Cliente: Distribuidora Norte SA"}, {"Fecha", "Concepto", "Importe"}, {"x", "y", 3}},
         {"Cliente: Distribuidora Norte SA", "Col_2", "Col_3"}, 2, {"Fecha", "x"}},
        {"keywords are found in any case and inside words",
         {{"T", _, _}, {"x", "NRO. COMPROBANTE", "y"}, {1, 2, 3}}, {"x", "NRO. COMPROBANTE", "y"}, 1, {"1"}},
        {"a header at position 9 is found", at9, {"Fecha", "Importe", "Saldo"}, 1, {"02/09/2025"}},
        {"a header at position 10 is not", at10, {"Banco", "Unnamed: 1", "Unnamed: 2"}, 12, {}},
        {"no qualifying row leaves the table",
         {{"T", _, _}, {"a", "b", "c"}, {1, 2, 3}}, {"T", "Unnamed: 1", "Unnamed: 2"}, 2, {"a", "1"}},
        {"empty, blank and date cells of the header row",
         {{"T", _, _, _}, {"Fecha", "  ", _, date(2025, 9, 2)}, {"02/09/2025", "a", 1.5, 1}, {"03/09/2025", "b", 2, 2}},
         {"Fecha", "Col_2", "Col_3", "2025-09-02 00:00:00"}, 2, {"02/09/2025", "03/09/2025"}},
        {"names from the header row are trimmed",
         {{"T", _, _}, {"  Fecha ", "\tImporte", "Saldo\n"}, {1, 2, 3}}, {"Fecha", "Importe", "Saldo"}, 1, {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SheetSet set = read_excel_file(write_book(c.rows), "x.xlsx");
        const CellTable& t = first(set);
        EXPECT_EQ(t.columns, c.columns);
        EXPECT_EQ(t.row_count(), c.row_count);
        // An empty list means that the case does not compare the first column.
        if (!c.first_column.empty()) {
            EXPECT_EQ(column_texts(t, 0), c.first_column);
        }
    }
}

// Kinds are settled on the first reading, when the row with "Fecha" still counts as data, and stay
// as they are after it becomes the header. Decided again, the amount column would turn real and
// 125000 would read "125000.0".
TEST(HeaderDetection, ColumnKindsAreNotDecidedAgain) {
    const SheetSet set = read_excel_file(
        write_book({{"T", _, _, _}, {"Fecha", "Importe", _, _}, {"02/09/2025", 125000, 1.5, boolean(true)},
                    {"03/09/2025", -89400.5, 2, boolean(false)}}),
        "x.xlsx");
    const CellTable& t = first(set);
    ASSERT_EQ(t.columns, (Texts{"Fecha", "Importe", "Col_3", "Col_4"}));
    // The amount column held the header text: its numbers keep their own kinds.
    EXPECT_EQ(t.kinds[1], ColumnKind::mixed);
    EXPECT_EQ(column_texts(t, 1), (Texts{"125000", "-89400.5"}));
    // A column whose header-row cell was empty stays a real column.
    EXPECT_EQ(t.kinds[2], ColumnKind::real);
    EXPECT_EQ(column_texts(t, 2), (Texts{"1.5", "2.0"}));
    // Booleans under an empty cell of the header row keep their values.
    EXPECT_EQ(column_texts(t, 3), (Texts{"True", "False"}));
}

TEST(HeaderNames, TrimmedAndKeptUnique) {
    struct Case {
        const char* what;
        Rows rows;
        Texts columns;
    };
    // Unnamed columns are counted before names are trimmed. The text " Unnamed: 2" is therefore an
    // ordinary name, which leaves one unnamed column of three and starts no search. Suffixes come
    // after trimming: " Importe.1" becomes "Importe.1", which the second column already has, and
    // ends as "Importe.1.1". A made-up "Col_2" gives way even to a real one further right.
    const Case cases[] = {
        {"blanks around a name", {{"  Debe  ", "Haber"}, {1, 2}}, {"Debe", "Haber"}},
        {"unicode blanks around a name", {{"\xC2\xA0Importe\xE2\x80\x83", "\xE3\x80\x80Saldo"}, {1, 2}},
         {"Importe", "Saldo"}},
        {"a blank-led Unnamed text is not counted",
         {{" Unnamed: 2", _, "c"}, {"Fecha", "Importe", "Saldo"}, {1, 2, 3}}, {"Unnamed: 2", "Unnamed: 1", "c"}},
        {"a blanks-only header cell is named, then trimmed empty", {{"   ", "B"}, {1, 2}}, {"", "B"}},
        // Trimming or a detected header row can repeat a name; the repeats
        // get suffixes so that every column stays addressable.
        {"repeat after trimming", {{"Importe", "Importe "}, {1, 2}}, {"Importe", "Importe.1"}},
        {"repeat in a detected header row", {{"T", _, _}, {"Fecha", "Fecha", "Saldo"}, {1, 2, 3}},
         {"Fecha", "Fecha.1", "Saldo"}},
        {"made-up names give way to real ones",
         {{"T", _, _, _}, {"Fecha", _, "Col_2", "Importe"}, {1, 2, 3, 4}}, {"Fecha", "Col_2.1", "Col_2", "Importe"}},
        {"trimmed names meet first-row suffixes",
         {{"Importe", "Importe", " Importe.1"}, {1, 2, 3}}, {"Importe", "Importe.1", "Importe.1.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(first(read_excel_file(write_book(c.rows), "x.xlsx")).columns, c.columns);
    }
}

// ---------------------------------------------------------------------------
// The example workbooks, written the way the sample generator writes them.

namespace {

// Writes a styled header in row 0 and the data from row 1 on, and gives the path, so these tests
// go through read_excel_file_path. Rows may hold only texts and numbers: another kind, the blank
// cell included, would be written as its n, which is 0 for a blank or a date.
std::string write_sample(const Texts& headers, const Rows& rows, const std::string& file) {
    const std::filesystem::path path = scratch_dir() / file;
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_align(head, LXW_ALIGN_CENTER);
    // Horizontal and vertical alignment are kept apart in a format, so this call does not undo the
    // one before it.
    format_set_align(head, LXW_ALIGN_VERTICAL_TOP);
    for (size_t c = 0; c < headers.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headers[c].c_str(), head);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const W& w = rows[r][c];
            if (w.kind == W::text)
                worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), w.s.c_str(), nullptr);
            else
                worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), w.n, nullptr);
        }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write " + path.string());
    return path.string();
}

}  // namespace

TEST(SampleWorkbooks, LedgerReadsWithTheStatedColumnKinds) {
    // Dates are texts, as in the exported files, and voucher numbers are texts even when they are
    // all digits. Only Asiento, Debe and Haber hold numbers.
    const Rows rows = {
        {"02/09/2025", 101, "Cobranza Factura A-0012 Cliente Orbez", "REC-901", 450000.0, 0.0},
        {"03/09/2025", 102, "Pago Proveedor Distribuidora Norte Ch. #4401", "4401", 0.0, 125000.0},
        {"04/09/2025", 103, "Pago Proveedor Aceros SA Ch. #4402", "4402", 0.0, 89400.5},
        {"05/09/2025", 104, "Transferencia Recibida Servicios Web", "TRF-8821", 320000.0, 0.0},
        {"08/09/2025", 105, "Depósito Cheque Cartera #1201 (Lote)", "1201", 150000.0, 0.0},
        {"08/09/2025", 106, "Depósito Cheque Cartera #1202 (Lote)", "1202", 250000.0, 0.0},
        {"08/09/2025", 107, "Depósito Cheque Cartera #1203 (Lote)", "1203", 100000.0, 0.0},
        {"10/09/2025", 108, "Pago Honorarios Profesionales Ch. #4403", "4403", 0.0, 75000.0},
        {"12/09/2025", 109, "Pago Alquiler Oficinas Ch. #4404", "4404", 0.0, 620000.0},
        {"15/09/2025", 110, "Cobranza Mostrador Efectivo/Chq", "REC-905", 185200.0, 0.0},
        {"18/09/2025", 111, "Pago Suministros Ch. #4405", "4405", 0.0, 43150.25},
        {"22/09/2025", 112, "Cheque Emitido no presentado aún Ch. #4406", "4406", 0.0, 98000.0},
        {"25/09/2025", 113, "Ajuste Contable Comisiones Pendientes", "AJ-01", 0.0, 12500.0},
    };
    const std::string path = write_sample({"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"}, rows,
                                          "Mayor_Contable_Ejemplo.xlsx");
    SheetSet set = read_excel_file_path(path);
    ASSERT_EQ(set.names(), (Texts{"Sheet1"}));
    const CellTable& t = first(set);
    ASSERT_EQ(t.columns, (Texts{"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"}));
    ASSERT_EQ(t.row_count(), 13u);
    // The kind follows from the values and not from how they were typed. Debe is written from
    // doubles but each one is whole, so the column is integer. In Haber 89400.5 and 43150.25 make
    // the whole column real. The text columns are mixed.
    EXPECT_EQ(t.kinds, (std::vector<ColumnKind>{ColumnKind::mixed, ColumnKind::integer, ColumnKind::mixed,
                                                ColumnKind::mixed, ColumnKind::integer, ColumnKind::real}));
    // raw_cell takes the row first and then the column, both from zero and without the header.
    EXPECT_EQ(cell_text(t.raw_cell(0, 0)), "02/09/2025");
    EXPECT_EQ(kind_of(t.raw_cell(0, 0)), CellKind::text);
    EXPECT_EQ(cell_text(t.raw_cell(0, 1)), "101");
    EXPECT_EQ(cell_text(t.raw_cell(1, 3)), "4401");
    // A voucher made of digits must stay a text. Turned into a number it would no longer have the
    // form of "REC-901" in the same column.
    EXPECT_EQ(kind_of(t.raw_cell(1, 3)), CellKind::text);
    EXPECT_EQ(cell_text(t.raw_cell(0, 4)), "450000");
    // The same written value 0.0 reads "0" in this integer column and "0.0" in the real column
    // Haber.
    EXPECT_EQ(cell_text(t.raw_cell(1, 4)), "0");
    EXPECT_EQ(cell_text(t.raw_cell(1, 5)), "125000.0");
    EXPECT_EQ(cell_text(t.raw_cell(0, 5)), "0.0");
    EXPECT_EQ(cell_text(t.raw_cell(2, 5)), "89400.5");
    EXPECT_EQ(cell_text(t.raw_cell(4, 2)), "Depósito Cheque Cartera #1201 (Lote)");
}

TEST(SampleWorkbooks, BankStatementReadsWithTheStatedColumnKinds) {
    // One signed amount column takes the place of the ledger's Debe and Haber, with payments
    // negative.
    const Rows rows = {
        {"02/09/2025", "REC-901", "DEPOSITO EN EFECTIVO TICKET 7712", 450000.0},
        {"04/09/2025", "4401", "PAGO CHEQUE CAMARA 00004401", -125000.0},
        {"05/09/2025", "4402", "PAGO CHEQUE CLEARING 00004402", -89400.5},
        {"05/09/2025", "TRF-8821", "CREDITO TRANSFERENCIA INMEDIATA COELSA", 320000.0},
        {"09/09/2025", "DEP-LOTE-88", "DEPOSITO TOTAL LOTE 3 VALORES (150k + 250k + 100k)", 500000.0},
        {"11/09/2025", "4403", "DEBITO CHEQUE 00004403", -75000.0},
        {"14/09/2025", "4404", "DEBITO CHEQUE 00004404", -620000.0},
        {"16/09/2025", "REC-905", "DEPOSITO SUCURSAL TIK 9941", 185200.0},
        {"19/09/2025", "4405", "PAGO CHEQUE 00004405", -43150.25},
        {"28/09/2025", "IMP-DEB", "IMPUESTO LEY 25413 DEB.CRED.", -8340.0},
        {"30/09/2025", "MANT-CTA", "COMISION MANTENIMIENTO CUENTA CORRIENTE", -15600.0},
    };
    const std::string path = write_sample(
        {"Fecha_Operacion", "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"}, rows,
        "Extracto_Bancario_Ejemplo.xlsx");
    const SheetSet set = read_excel_file_path(path);
    const CellTable& t = first(set);
    ASSERT_EQ(t.columns, (Texts{"Fecha_Operacion", "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"}));
    ASSERT_EQ(t.row_count(), 11u);
    // -89400.5 and -43150.25 are enough to make the amounts real, so the whole value in the first
    // row reads "450000.0" here, while the same amount in the ledger reads "450000".
    EXPECT_EQ(t.kinds, (std::vector<ColumnKind>{ColumnKind::mixed, ColumnKind::mixed, ColumnKind::mixed,
                                                ColumnKind::real}));
    EXPECT_EQ(cell_text(t.raw_cell(0, 3)), "450000.0");
    EXPECT_EQ(cell_text(t.raw_cell(1, 3)), "-125000.0");
    EXPECT_EQ(cell_text(t.raw_cell(2, 3)), "-89400.5");
    EXPECT_EQ(cell_text(t.raw_cell(1, 1)), "4401");
}

// ---------------------------------------------------------------------------
// Files that cannot be read say what they are and what to do.

TEST(ReadExcelFile, UnreadableFilesSayWhatTheyAreAndWhatToDo) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        // Each of these texts must occur in the message, in any order.
        Texts parts;
    };
    // A workbook with a password to open is a compound document with these two streams in place of
    // a ZIP package. Their content here is filler, so the stream names have to be enough to
    // recognise it.
    const std::string encrypted =
        cfb_builder::build({{"EncryptionInfo", std::string(64, '\x04')}, {"EncryptedPackage", std::string(600, 'x')}})
            .bytes;
    // The encrypted file must give the same advice under both names, though .xlsx does not match
    // its container and .xls does. Where a file is readable text or a web page but has no table,
    // the message has to say both what it is and what it lacks. Unknown bytes without a name get
    // the list of accepted formats.
    const Case cases[] = {
        {"a workbook with a password to open", encrypted, "extracto.xlsx", {"protegido con contraseña", "quite la contraseña"}},
        {"the same under an .xls name", encrypted, "extracto.xls", {"protegido con contraseña", "quite la contraseña"}},
        {"an HTML page without a table named .xls", "<html><body><p>Sesión vencida</p></body></html>", "extracto.xls",
         {"tiene extensión .xls pero es una página HTML", "no contiene ninguna tabla"}},
        {"a CSV without columns named .xls", "Extracto de cuenta\nSin movimientos\n", "extracto.xls",
         {"es un archivo de texto (CSV)", "columnas reconocibles"}},
        {"a PDF under a workbook name", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj", "extracto.xlsx", {"PDF", ".pdf"}},
        {"a Word document", make_zip({{"word/document.xml", "<w:document/>"}}), "extracto.xlsx", {"documento de Word"}},
        {"an empty file", "", "extracto.xlsx", {"vacío"}},
        {"unknown bytes", std::string("\x01\x02\x00\x00\x05garbage", 12), "", {"Se aceptan", ".ods", "CSV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string msg = message_of([&] { read_excel_file(c.bytes, c.name); });
        for (const std::string& part : c.parts) EXPECT_NE(msg.find(part), std::string::npos) << msg;
    }
}

// What a file keeps as it is read (cells, texts, the table) is charged to
// the reading's memory budget; past it the reading stops with the reason.
TEST(ReadExcelFile, ReadingStopsAtItsMemoryBudget) {
    // Both files get the same 20,000 descriptions, so the text and the workbook reader are held to
    // the budget with a like amount of data.
    std::string csv = "Fecha;Concepto;Importe\n";
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Concepto</t></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>";
    for (int i = 0; i < 20000; ++i) {
        // Worksheet rows count from 1 and the header has the first, so item 0 goes in row 2 and
        // item 19999 in row 20001.
        const std::string n = std::to_string(i), r = std::to_string(i + 2);
        csv += "01/09/2025;Movimiento de la cuenta número " + n + ";" + n + ",50\n";
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>Movimiento de la cuenta número " + n +
                "</t></is></c><c r=\"B" + r + "\"><v>" + n + "</v></c></row>";
    }
    const std::string xlsx = one_sheet_package(rows);
    struct Case {
        const char* label;
        const std::string& bytes;
        const char* filename;
    } cases[] = {
        {"a text file of 20,000 lines", csv, "extracto.csv"},
        {"a workbook of 20,000 rows", xlsx, "mayor.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The inner block ends this scope before the larger limits are set below, so the two
            // do not overlap.
            WorkLimits tight;
            // 1u << 20 is 1,048,576 bytes, which the message gives as 1 MB.
            tight.memory_budget = 1u << 20;
            WorkLimitsScope scope(tight);
            try {
                read_excel_file(c.bytes, c.filename);
                ADD_FAILURE() << "read within 1 MB";
            } catch (const std::runtime_error& e) {
                // Compared whole, unlike the other messages in these tests, because the limit is
                // written into the text.
                EXPECT_STREQ(e.what(),
                             "el archivo necesita más memoria de la permitida para leerlo (más de 1 MB); quite las "
                             "hojas o las celdas que no hacen falta, o divídalo en archivos más chicos.");
            }
        }
        WorkLimits roomy;
        // The same bytes must be read in full within 16 MB, which shows that the refusal came from
        // the budget and not from the file.
        roomy.memory_budget = 16u << 20;
        WorkLimitsScope scope(roomy);
        EXPECT_EQ(read_excel_file(c.bytes, c.filename).sheets.at(0).second.row_count(), 20000u);
    }
    // Blank rows cost nothing: a value 900,000 rows down fits in 1 MB.
    WorkLimits tight;
    tight.memory_budget = 1u << 20;
    WorkLimitsScope scope(tight);
    // Three cells with values, the last in row 900000 and in column T, the twentieth. A grid
    // filled in between would have almost 18 million cells, far more than 1 MB can hold.
    const std::string far = one_sheet_package(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"900000\"><c r=\"T900000\"><v>2</v></c></row>");
    // Row 1 is the header, so the 900,000 rows leave 899,999, the blank ones between the two
    // values included.
    EXPECT_EQ(read_excel_file(far, "lejos.xlsx").sheets.at(0).second.row_count(), 899999u);
}
