// Delimited text exports read through read_excel_file: delimiter, quotes,
// charsets, decimal marks and amounts with currency, and the errors that say
// why a text cannot be read.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/workbook_files.h"
#include "workbook/workbook_reader.h"

using namespace recon;
using namespace workbook_files;
using Texts = std::vector<std::string>;

namespace {

// What one column should look like after reading; the texts follow the order of the data rows and
// leave out the header.
struct Column {
    const char* name;
    ColumnKind kind;
    Texts texts;  // "~" is missing
};

void expect_table(const CellTable& t, const std::vector<Column>& columns) {
    // Stops before the loop could index past the table's columns. It leaves only this helper, so
    // the calling test goes on with its next case.
    ASSERT_EQ(t.column_count(), columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c].name);
        EXPECT_EQ(t.columns[c], columns[c].name);
        EXPECT_EQ(t.kinds[c], columns[c].kind);
        EXPECT_EQ(column_texts(t, c), columns[c].texts);
    }
}

const ColumnKind MIXED = ColumnKind::mixed;
const ColumnKind REAL = ColumnKind::real;
const ColumnKind INTEGER = ColumnKind::integer;

// ASCII text as UTF-16LE with its byte-order mark.
std::string utf16le(std::string_view ascii) {
    // Each character becomes its own byte followed by a zero, as 'F' becomes 46 00. This holds for
    // ASCII only, where the high byte of the UTF-16 unit is zero.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

// Each case passes raw bytes and a file name through the whole reader and compares names, kinds
// and values of every column.
TEST(CsvReader, ReadsTheVariantsBanksExport) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        std::vector<Column> columns;
    };
    // Some literals are split, as in "D\xE9" "bito", because a hex escape takes in every hex digit
    // that follows and the 'b' would become part of it. "Dep\xF3sito" needs no split, since 's' is
    // no hex digit. Among the values, "(1.234,56)" must come out as -1234.56, an empty field as
    // missing, and "1.500" beside "2.000,25" as 1500.0 and not 1.5. Cheque numbers are read as
    // integers and lose their leading zeros.
    const Case cases[] = {
        {"semicolons, decimal commas and currency, in Windows-1252",
         "Fecha;Concepto;D\xE9" "bito;Cr\xE9" "dito\r\n"
         "02/09/2025;Transferencia;1.500,00EUR;\r\n"
         "03/09/2025;Dep\xF3sito;;$ -12.340,00\r\n"
         "04/09/2025;Comisi\xF3n;(1.234,56);0,50\r\n",
         "extracto.csv",
         {{"Fecha", MIXED, {"02/09/2025", "03/09/2025", "04/09/2025"}},
          {"Concepto", MIXED, {"Transferencia", "Depósito", "Comisión"}},
          {"Débito", REAL, {"1500.0", "~", "-1234.56"}},
          {"Crédito", REAL, {"~", "-12340.0", "0.5"}}}},
        {"commas with quotes, English amounts and a line break inside quotes",
         "Date,Description,Amount\n"
         "2025-09-02,\"Pago, proveedor \"\"Norte\"\"\",\"1,234.56\"\n"
         "2025-09-03,\"Dos\nlíneas\",-12.5\n",
         "movimientos.csv",
         {{"Date", MIXED, {"2025-09-02", "2025-09-03"}},
          {"Description", MIXED, {"Pago, proveedor \"Norte\"", "Dos\nlíneas"}},
          {"Amount", REAL, {"1234.56", "-12.5"}}}},
        {"tabs in UTF-8 with a byte-order mark, cheque numbers with zeros",
         "\xEF\xBB\xBF" "Fecha\tCheque\tImporte\n02/09/2025\t00019237\t1.500\n03/09/2025\t00019238\t2.000,25\n",
         "extracto.txt",
         {{"Fecha", MIXED, {"02/09/2025", "03/09/2025"}},
          {"Cheque", INTEGER, {"19237", "19238"}},
          {"Importe", REAL, {"1500.0", "2000.25"}}}},
        {"Excel's Unicode text: UTF-16 with tabs", utf16le("Fecha\tImporte\r\n02/09/2025\t-5,50\r\n"),
         "texto_unicode.txt",
         {{"Fecha", MIXED, {"02/09/2025"}}, {"Importe", REAL, {"-5.5"}}}},
        {"a sep= line names the delimiter; old Mac line ends",
         "sep=|\rFecha|Importe\r02/09/2025|10,5\r",
         "datos.csv",
         {{"Fecha", MIXED, {"02/09/2025"}}, {"Importe", REAL, {"10.5"}}}},
        {"months by name still make a date column",
         "Fecha,Importe\n02-sep-2025,10.5\n03-SEP-2025,-2\n", "movimientos.csv",
         {{"Fecha", MIXED, {"02-sep-2025", "03-SEP-2025"}}, {"Importe", REAL, {"10.5", "-2.0"}}}},
        {"content sniffing reads a CSV saved with an .xls name",
         "Fecha;Importe\n02/09/2025;1.000,00\n", "extracto.xls",
         {{"Fecha", MIXED, {"02/09/2025"}}, {"Importe", REAL, {"1000.0"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetSet set = read_excel_file(c.bytes, c.name);
        // The sheet has the same fixed name whatever the file is called. The check must come
        // before the access to the first sheet.
        ASSERT_EQ(set.names(), (Texts{"Hoja1"}));
        expect_table(set.sheets[0].second, c.columns);
    }
}

// Looks for fragments of the message and not its full text, so the wording around them can change
// freely.
TEST(CsvReader, ErrorsSayWhatIsWrongAndWhatToDo) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        Texts parts;
    };
    // "no dates" and "no amounts" each leave out one of the two required kinds of field while the
    // delimiter is still found, so the message has to name the one that is absent. In the last
    // case the .xlsx name contradicts the content, and the error must say so.
    const Case cases[] = {
        {"empty text", " \r\n\r\n", "vacio.csv", {"vacío"}},
        {"one column", "Fecha\n02/09/2025\n03/09/2025\n", "una.csv", {"columnas reconocibles"}},
        {"no dates", "Nombre;Importe\nAna;1,00\n", "sin_fecha.csv", {"fecha e importe", "ningún campo es una fecha"}},
        {"no amounts", "Fecha;Nombre\n02/09/2025;Ana\n", "sin_importe.csv", {"ningún campo es un importe"}},
        {"no delimiter at all", "hola\n", "texto.txt", {"columnas reconocibles"}},
        {"text named as a workbook", "hola mundo\n", "extracto.xlsx", {"tiene extensión .xlsx pero es un archivo de texto"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read_excel_file(c.bytes, c.name);
            // Reached only when the read succeeds. An exception of another type is not caught here
            // and makes the whole test fail.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            // Every part must appear, in no set order; a failure prints the full message.
            for (const std::string& part : c.parts) EXPECT_NE(msg.find(part), std::string::npos) << msg;
        }
    }
}
