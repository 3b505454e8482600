// extract_pdf_data: ruled tables first, text lines otherwise, and the errors
// of documents that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_extractor.h"
#include "support/pdf_test_builder.h"
#include "support/skip_reasons.h"

using namespace recon;
using pdftest::PageBuilder;

#define REQUIRE_FIXTURE(var, rel)                                                    \
    const std::string var = std::string(FIXTURES_DIR) + "/" + (rel);                 \
    if (!std::filesystem::exists(var)) SKIP_NOT_INSTALLABLE() << "fixture not found: " << var

namespace {

const std::vector<double> XS = {40, 110, 200, 400, 480};
const std::vector<std::string> HEADER = {"Fecha", "Comprobante", "Concepto", "Importe"};

std::vector<std::string> movement(int i) {
    std::string day = std::to_string(1 + i % 28);
    if (day.size() < 2) day = "0" + day;
    return {day + "/09/2025", std::to_string(4400 + i), "Movimiento " + std::to_string(i),
            (i % 2 ? "-" : "") + std::to_string(1000 + i) + ",50"};
}

std::vector<double> row_tops(double first, size_t rows) {
    std::vector<double> ys;
    for (size_t i = 0; i <= rows; ++i) ys.push_back(first + 16.0 * static_cast<double>(i));
    return ys;
}

// A page with a ruled table: the header (when asked) and movements first..last-1.
pdftest::Page ruled_page(int first, int last, bool header) {
    std::vector<std::vector<std::string>> rows;
    if (header) rows.push_back(HEADER);
    for (int i = first; i < last; ++i) rows.push_back(movement(i));
    PageBuilder pb;
    pb.text(40, 60, "Banco Ejemplo S.A. - Extracto de cuenta");
    pdftest::ruled_table(pb, XS, row_tops(100, rows.size()), rows);
    return pb.done();
}

std::vector<std::string> column(const CellTable& t, size_t col) {
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r) out.push_back(text_form(t.raw_cell(r, col)));
    return out;
}

std::string error_of(const std::string& bytes) {
    try {
        extract_pdf_data(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ExtractPdfData, RuledStatementGivesTheGridTable) {
    SheetSet sheets = extract_pdf_data(pdftest::build_pdf({ruled_page(0, 5, true)}));
    ASSERT_EQ(sheets.names(), std::vector<std::string>{"Movimientos_PDF"});
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns, HEADER);
    ASSERT_EQ(t.row_count(), 5u);
    EXPECT_EQ(t.raw_cell(1, 3), CellValue(std::string("-1001,50")));  // amounts stay texts
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"4400", "4401", "4402", "4403", "4404"}));
    for (size_t c = 0; c < t.column_count(); ++c) EXPECT_FALSE(t.is_numeric_column(c));
}

TEST(ExtractPdfData, HeaderOnTheFirstPageNamesEveryPage) {
    // Page 2 repeats the header, page 3 does not; both are read under it.
    SheetSet sheets = extract_pdf_data(
        pdftest::build_pdf({ruled_page(0, 3, true), ruled_page(3, 5, true), ruled_page(5, 7, false)}));
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns, HEADER);
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"4400", "4401", "4402", "4403", "4404", "4405", "4406"}));
}

TEST(ExtractPdfData, TheGridWinsOverMoreLines) {
    // Five ruled movements and three more written as plain lines below the
    // table: the grid table is taken as it is.
    pdftest::Page page = ruled_page(0, 5, true);
    PageBuilder extra;
    extra.page = page;
    for (int i = 0; i < 3; ++i) extra.text(40, 300 + 14.0 * i, "2" + std::to_string(i) + "/09/2025 Extra 10,00");
    const SheetSet sheets = extract_pdf_data(pdftest::build_pdf({extra.done()}));
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns, HEADER);
    EXPECT_EQ(t.row_count(), 5u);
}

TEST(ExtractPdfData, SmallGridFallsBackToTheLines) {
    // Four ruled movements are too few for a grid table; the page's text
    // lines give them instead.
    const SheetSet sheets = extract_pdf_data(pdftest::build_pdf({ruled_page(0, 4, true)}));
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Importe", "Pagina_PDF"}));
    ASSERT_EQ(t.row_count(), 4u);
    // Each row is one line; the voucher column's number is no reference
    // keyword's, so it stays in the description.
    EXPECT_EQ(t.raw_cell(0, 0), CellValue(std::string("01/09/2025")));
    EXPECT_EQ(t.raw_cell(0, 1), CellValue(std::string("-")));
    EXPECT_EQ(t.raw_cell(0, 2), CellValue(std::string("4400 Movimiento 0")));
    EXPECT_EQ(t.raw_cell(1, 3), CellValue(-1001.5));
    EXPECT_EQ(t.raw_cell(3, 4), CellValue(int64_t{1}));
}

TEST(ExtractPdfData, TextStatement) {
    PageBuilder p1, p2;
    p1.text(40, 60, "Mayor de la cuenta 1.1.02 Banco")
        .text(40, 90, "Asiento Fecha Concepto Debe Haber Saldo")
        .text(40, 110, "102 03/09/2025 Pago Proveedor Distribuidora Norte 0,00 125.000,00 75.000,00")
        .text(40, 122, "Ch. 4401 Distribuidora Norte")
        .text(40, 134, "105 08/09/2025 Deposito Valor de Terceros (1201) 150.000,00 0,00 135.599,50")
        .text(40, 800, "Hoja 1");
    p2.text(40, 60, "Asiento Fecha Concepto Debe Haber Saldo")
        .text(40, 80, "110 12/09/2025 Cobro cliente 20.000,00 0,00 155.599,50");
    const SheetSet sheets = extract_pdf_data(pdftest::build_pdf({p1.done(), p2.done()}));
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Importe",
                                                   "Saldo", "Pagina_PDF"}));
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"102", "1201", "110"}));
    EXPECT_EQ(column(t, 2),
              (std::vector<std::string>{"Pago Proveedor Distribuidora Norte | Ch. 4401 Distribuidora Norte",
                                        "Deposito Valor de Terceros (1201)",  // page 2's header is skipped
                                        "Cobro cliente"}));
    EXPECT_EQ(column(t, 5), (std::vector<std::string>{"-125000.0", "150000.0", "20000.0"}));
    EXPECT_EQ(column(t, 7), (std::vector<std::string>{"1", "1", "2"}));
}

TEST(ExtractPdfData, NoMovementsIsAnError) {
    // Without text the PDF is a scan; with text the message says what was
    // found and what a movement line looks like.
    PageBuilder title, drawing, undated, no_year;
    title.text(40, 60, "Resumen de cuenta").text(40, 80, "Sin movimientos en el período");
    drawing.rect(40, 40, 200, 100).line(40, 200, 300, 200);
    undated.text(40, 60, "Saldo al cierre 1.000,00").text(40, 80, "18/09/2025 Anulado");
    no_year.text(40, 60, "Resumen de cuenta").text(40, 80, "22/08 Transferencia 1.000,00");
    const std::string SCANNED = "El PDF no contiene texto: parece escaneado";
    const std::string FOUND = "No se encontraron movimientos en el PDF: ";
    struct Case {
        const char* name;
        std::vector<pdftest::Page> pages;
        std::vector<std::string> parts;  // in the message, in order
    } cases[] = {
        {"title_only", {title.done()}, {FOUND, "se leyó 1 página con 2 líneas de texto, 0 con fecha y 0 con importes"}},
        {"drawing_without_text", {drawing.done()}, {SCANNED}},
        {"no_dated_amount", {undated.done()}, {FOUND, "1 con fecha y 1 con importes", "Se espera una línea"}},
        {"blank_pages", {PageBuilder().done(), PageBuilder().done()}, {SCANNED}},
        {"two_pages_one_line", {title.done(), PageBuilder().done()}, {FOUND, "se leyeron 2 páginas con 2 líneas de texto"}},
        {"year_without_period", {no_year.done()}, {FOUND, "Hay 1 línea con fecha sin año", "período del extracto"}},
        // A grid whose header names neither a date nor an amount.
        {"grid_without_header", {[] {
             PageBuilder pb;
             std::vector<std::vector<std::string>> rows = {{"Date", "Description", "Amount", "Balance"}};
             for (int i = 0; i < 6; ++i) rows.push_back({"x", "y", "1,00", "2,00"});
             pdftest::ruled_table(pb, XS, row_tops(100, rows.size()), rows);
             return pb.done();
         }()},
         {FOUND, "0 con fecha y 6 con importes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = error_of(pdftest::build_pdf(c.pages));
        size_t at = 0;
        for (const std::string& part : c.parts) {
            at = error.find(part, at);
            ASSERT_NE(at, std::string::npos) << error << "\n  lacks: " << part;
        }
        // The old message blamed missing text for PDFs full of it.
        if (c.parts.front() != SCANNED) {
            EXPECT_EQ(error.find("texto seleccionable"), std::string::npos);
        }
    }
}

TEST(ExtractPdfData, UnreadableFilesGiveAClearError) {
    const std::string good = pdftest::build_pdf({ruled_page(0, 5, true)});
    struct Case {
        const char* name;
        std::string bytes;
        const char* message_part;
    } cases[] = {
        {"empty", "", "dañado o no es un PDF válido"},
        {"not_a_pdf", "PK\x03\x04 this is a zip, not a PDF", "dañado o no es un PDF válido"},
        {"header_only", "%PDF-1.4\n%%EOF\n", "dañado o no es un PDF válido"},
        {"garbage_after_header", "%PDF-1.7\n" + std::string(5000, '\x9c'), "dañado o no es un PDF válido"},
        {"user_password", pdftest::encrypt_pdf(good, "secreta", "duenio"), "protegido con contraseña"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(error_of(c.bytes).find(c.message_part), std::string::npos) << error_of(c.bytes);
    }
    // The user reads the reader's Spanish sentence, never MuPDF's English
    // words about what it found.
    for (const Case& c : cases) {
        if (std::string(c.message_part) != "dañado o no es un PDF válido") continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.bytes), "No se pudo leer el PDF: el archivo está dañado o no es un PDF válido.");
    }
}

TEST(ExtractPdfData, DamagedButRepairableFilesAreRead) {
    std::string pdf = pdftest::build_pdf({ruled_page(0, 5, true)});
    // A wrong cross-reference offset and no trailer at all: the document is
    // rebuilt from its objects.
    std::string no_xref = pdf.substr(0, pdf.find("xref\n"));
    EXPECT_EQ(extract_pdf_data(no_xref).sheets[0].second.row_count(), 5u);
}

TEST(ExtractPdfData, OwnerPasswordOnlyOpensWithoutOne) {
    std::string pdf = pdftest::encrypt_pdf(pdftest::build_pdf({ruled_page(0, 5, true)}), "", "duenio");
    ASSERT_NE(pdf.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(extract_pdf_data(pdf).sheets[0].second.row_count(), 5u);
}

TEST(ExtractPdfData, FromAPath) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("pdf_extract_test_" + std::to_string(::getpid()) + ".pdf");
    {
        std::ofstream out(path, std::ios::binary);
        out << pdftest::build_pdf({ruled_page(0, 6, true)});
    }
    SheetSet sheets = extract_pdf_data_path(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(sheets.sheets.at(0).second.row_count(), 6u);

    try {
        extract_pdf_data_path(path.string());
        FAIL() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No se pudo abrir el archivo PDF"), std::string::npos) << e.what();
    }
}

TEST(ExtractPdfData, ConcurrentCallsAreIndependent) {
    const std::string grid = pdftest::build_pdf({ruled_page(0, 8, true)});
    const std::string broken = "%PDF-1.4\nnot really";
    std::vector<size_t> rows(4, 0);
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                rows[i] = extract_pdf_data(grid).sheets[0].second.row_count();
                try {
                    extract_pdf_data(broken);
                } catch (const std::runtime_error& e) {
                    errors[i] = e.what();
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i], 8u);
        EXPECT_NE(errors[i].find("dañado"), std::string::npos);
    }
}

// ---- real documents -------------------------------------------------------------

TEST(ExtractPdfFixtures, SenateLedgerByLines) {
    REQUIRE_FIXTURE(path, "pdfplumber/senate-expenditures.pdf");
    // Its only ruled table is a header without dates or amounts in Spanish
    // terms, so the text lines are read: every dated line with an amount.
    const SheetSet sheets = extract_pdf_data_path(path);
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Importe", "Pagina_PDF"}));
    ASSERT_GE(t.row_count(), 2u);
    EXPECT_EQ(t.raw_cell(0, 0), CellValue(std::string("05/03/2019")));
    EXPECT_EQ(t.raw_cell(0, 1), CellValue(std::string("DHAW20190001")));
    EXPECT_EQ(t.raw_cell(0, 2),
              CellValue(std::string("CITIBANK-TRAVELCBACARD 03/04/2019 03/06/2019 STAFFTRANSPORTATION | "
                                    "AIRFAREFOREJOHNSONKANSASCITYTOWASHINGTONDCANDRETURN")));
    EXPECT_EQ(t.raw_cell(0, 3), CellValue(920.68));
    bool found_last = false;
    for (size_t r = 0; r < t.row_count(); ++r)
        if (t.raw_cell(r, 1) == CellValue(std::string("DHAW20190070"))) {
            found_last = true;
            EXPECT_EQ(t.raw_cell(r, 0), CellValue(std::string("09/09/2019")));
        }
    EXPECT_TRUE(found_last);
}

TEST(ExtractPdfFixtures, DocumentsWithoutMovements) {
    // Statistics, a voting record and a rate sheet: no header names a date
    // and an amount, and no dated line carries an amount.
    for (const char* rel : {"pdfplumber/nics-background-checks-2015-11.pdf",
                            "tabula-java/argentina_diputados_voting_record.pdf",
                            "camelot/anticlockwise_table_1.pdf"}) {
        SCOPED_TRACE(rel);
        REQUIRE_FIXTURE(path, rel);
        try {
            extract_pdf_data_path(path);
            ADD_FAILURE() << "movements found";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("No se encontraron movimientos en el PDF: se ley", 0), 0u)
                << e.what();
        }
    }
}

TEST(ExtractPdfFixtures, InventoryDatesOnTheRight) {
    REQUIRE_FIXTURE(path, "markitdown/SPARSE-2024-INV-1234_borderless_table.pdf");
    // The ruled product table has no Spanish date/amount header, so the lines
    // are read. "2024-10-15" holds the two-digit-year date "24-10-15"; the
    // unit cost and total before it are the line's two amounts, and the text
    // before the date becomes the voucher. Products without an audit date
    // have no date and become continuations.
    const SheetSet sheets = extract_pdf_data_path(path);
    const CellTable& t = sheets.sheets[0].second;
    EXPECT_EQ(t.columns,
              (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Importe", "Saldo", "Pagina_PDF"}));
    ASSERT_EQ(t.row_count(), 7u);
    EXPECT_EQ(t.raw_cell(0, 0), CellValue(std::string("24-10-15")));
    EXPECT_EQ(t.raw_cell(0, 1), CellValue(std::string("SKU-8847 Electronics $45.00 $13,005.00 20")));
    EXPECT_EQ(t.raw_cell(0, 3), CellValue(45.0));
    EXPECT_EQ(t.raw_cell(0, 4), CellValue(13005.0));
    EXPECT_EQ(t.raw_cell(1, 2),
              CellValue(std::string("Movimiento bancario / contable | SKU-4563 Software $120.00 $18,720.00 Critical")));
    EXPECT_EQ(t.raw_cell(6, 0), CellValue(std::string("24-10-30")));
}

TEST(ExtractPdfData, CorruptedBytesGiveATableOrAnError) {
    // Damage a good file in many places: each call must end with a table no
    // larger than the good one, or with one of the reader's Spanish errors;
    // never a crash, another kind of failure or invented rows.
    const std::string good = pdftest::build_pdf({ruled_page(0, 6, true), ruled_page(6, 9, true)});
    const SheetSet intact = extract_pdf_data(good);
    ASSERT_EQ(intact.size(), 1u);
    const size_t good_rows = intact.sheets[0].second.row_count();
    ASSERT_EQ(good_rows, 9u);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    size_t tables = 0, errors = 0;
    for (int variant = 0; variant < 150; ++variant) {
        SCOPED_TRACE(variant);
        std::string bytes = good;
        int flips = 1 + static_cast<int>(next() % 8);
        for (int k = 0; k < flips; ++k) bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
        if (variant % 10 == 0) bytes.resize(next() % bytes.size());
        try {
            const SheetSet sheets = extract_pdf_data(bytes);
            ASSERT_EQ(sheets.size(), 1u);
            const CellTable& t = sheets.sheets[0].second;
            EXPECT_GE(t.row_count(), 1u);
            EXPECT_LE(t.row_count(), good_rows);
            EXPECT_GE(t.column_count(), 1u);
            ++tables;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.rfind("No se encontraron movimientos en el PDF: ", 0) == 0 ||
                        what.rfind("El PDF no contiene texto: ", 0) == 0 ||
                        what.rfind("No se pudo leer el PDF: ", 0) == 0)
                << what;
            ++errors;
        }
    }
    EXPECT_GT(tables, 0u);
    EXPECT_GT(errors, 0u);
}

TEST(ExtractPdfData, OversizedDocumentsAreRefused) {
    // More pages than the reader takes.
    std::vector<pdftest::Page> many(MAX_PDF_PAGES + 1);
    EXPECT_NE(error_of(pdftest::build_pdf(many)).find("demasiadas páginas"), std::string::npos);

    // A page drawing more path segments than the reader takes.
    std::string content;
    content.reserve(MAX_PAGE_SEGMENTS * 4);
    for (size_t i = 0; i <= MAX_PAGE_SEGMENTS / 4; ++i) content += "1 1 2 2 re\n";
    content += "f\n";
    PageBuilder pb;
    pb.raw(content);
    EXPECT_NE(error_of(pdftest::build_pdf({pb.done()})).find("demasiados trazos"), std::string::npos);
}

TEST(ExtractPdfData, NestedFormBombsStopEarly) {
    // Each case draws far more text than any statement page through form
    // XObjects inside form XObjects; the page is stopped while it is being
    // read, before the text is stored, with a message that says why.
    struct Case {
        const char* name;
        int depth, fanout;
        const char* message;
    } cases[] = {
        {"ten_to_the_seventh_copies", 7, 10, "demasiados caracteres"},
        {"ten_to_the_ninth_copies", 9, 10, "demasiados caracteres"},
        {"deep_chain", MAX_FORM_DEPTH + 1, 1, "anida demasiados objetos de formulario"},
        {"deep_and_wide", 40, 2, "anida demasiados objetos de formulario"},
    };
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long peak_before = usage.ru_maxrss;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pdftest::nested_forms_pdf(c.depth, c.fanout, "Transferencia 1.234,56 05/09/2025");
        EXPECT_LT(pdf.size(), 16000u);
        const std::string error = error_of(pdf);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Nothing was stored beyond the caps: the process's peak grew by less
    // than 300 MB (storing 10^7 characters alone would take gigabytes).
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT((usage.ru_maxrss - peak_before) / 1024, 300);
}

TEST(ExtractPdfData, ShallowFormsAreRead) {
    // Forms within the nesting bound read as plain text: three copies of one
    // movement line, two levels down.
    const std::string pdf = pdftest::nested_forms_pdf(2, 1, "05/09/2025 Transferencia 1.234,56");
    const SheetSet sheets = extract_pdf_data(pdf);
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0].second.row_count(), 1u);
}
