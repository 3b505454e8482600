// Labels and download names derived from a window's file name.
#include <gtest/gtest.h>

#include "api/export_names.h"

using namespace recon;

// Checks how a window's file name becomes an export label, a download name and a Latin-1 header
// text, and how a query parameter is decoded. The label and the download name treat extensions
// differently: the label drops them wherever they stand, while the download name drops the ending.
// Each test runs a plain function over fixed inputs, with no shared state.
TEST(ExportLabel, RemovesBothExtensionsAnywhereWithExactCase) {
    // ".xlsx" has to go before ".xls": "a.xlsxb.xls" becomes "ab.xls" and then "ab", while the
    // other order would leave "axb". An "m" or "b" after ".xls" stays. If nothing remains, the
    // window number makes the label.
    struct Case {
        const char* filename;
        int window;
        const char* label;
    } cases[] = {
        {"Mayor_Contable_Ejemplo.xlsx", 1, "Mayor_Contable_Ejemplo"},
        {"libro.xlsm", 1, "librom"},
        {"libro.xlsb", 2, "librob"},
        {"libro.xls.xlsx", 1, "libro"},
        {"Mayor.XLSX", 1, "Mayor.XLSX"},
        {"extracto.pdf", 2, "extracto.pdf"},
        {"", 1, "Archivo 1"},
        {".xlsx", 2, "Archivo 2"},
        {"a.xlsxb.xls", 1, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        EXPECT_EQ(export_label(c.filename, c.window), c.label);
    }
}

TEST(DownloadName, CleansAndAppendsSuffix) {
    // Each replaced character gives one underscore, so " (" becomes two, and the euro sign one
    // although it takes three bytes in UTF-8.
    struct Case {
        const char* filename;
        int window;
        const char* name;
    } cases[] = {
        {"Extracto Banco (Sept).xlsx", 1, "Extracto_Banco__Sept__Exportado.xlsx"},
        {"Año 2025.xls", 1, "Año_2025_Exportado.xlsx"},
        {"mayor.sept.xlsx", 1, "mayor.sept_Exportado.xlsx"},
        {"Banco€.xlsx", 1, "Banco__Exportado.xlsx"},
        {"", 2, "Archivo_2_Exportado.xlsx"},
        {"archivo.", 1, "archivo_Exportado.xlsx"},
        {"..xlsx", 1, "..xlsx_Exportado.xlsx"},
        {"Mayor_Contable_Ejemplo.xlsx", 1, "Mayor_Contable_Ejemplo_Exportado.xlsx"},
        {"libro.xlsm", 1, "libro_Exportado.xlsx"},
        {"a\"b;c.xlsx", 1, "a_b_c_Exportado.xlsx"},
        {"Łódź.xlsx", 1, "Łódź_Exportado.xlsx"},  // letters of any script stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        EXPECT_EQ(single_export_download_name(c.filename, c.window), c.name);
    }
}

TEST(DownloadName, HeaderTextIsLatin1WithOthersReplaced) {
    EXPECT_EQ(latin1_header_text("Año_2025_Exportado.xlsx"), "A\xF1o_2025_Exportado.xlsx");
    // The literal is split because a hex escape takes every hex digit that follows, and "d" is
    // one.
    EXPECT_EQ(latin1_header_text("Łódź_Exportado.xlsx"), "_\xF3" "d__Exportado.xlsx");
    EXPECT_EQ(latin1_header_text("plain"), "plain");
}

TEST(QueryParameter, FormDecodingFirstNonEmptyValue) {
    // Empty values are passed over, and the first non-empty one wins. Names are decoded as well as
    // values, so "file%5Fnum" matches, and a plus sign becomes a space that is not trimmed.
    struct Case {
        const char* query;
        const char* value;
    } cases[] = {
        {"", ""},
        {"file_num=2", "2"},
        {"file_num=", ""},
        {"file_num=&file_num=2", "2"},
        {"file_num=2&file_num=1", "2"},
        {"other=1&file_num=%202%20", " 2 "},
        {"file_num=+2", " 2"},
        {"file_num", ""},
        {"file%5Fnum=02", "02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(query_parameter(c.query, "file_num"), c.value);
    }
}
