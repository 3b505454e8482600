// Movements from the text lines of a PDF report: every dated line that
// carries an amount becomes one row; undated lines after it extend its
// description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_extractor/pdf_document.h"
#include "workbook/cell_table.h"

namespace recon {

inline const std::string DEFAULT_LINE_CONCEPT = "Movimiento bancario / contable";

// Replaces every character U+F000..U+F0FF (glyphs that symbol fonts shift
// into the private-use range) by the one 0xF000 below it; all else stays.
std::string decode_f000(std::string_view text);

// An amount text in either decimal convention: "1.234,56", "1,234.56",
// "(1.234,56)" and "-125.000,00" are negative, "$ 1.500,00" is 1500.0.
// Never fails: a text that does not read gives 0.0.
double parse_num_str(std::string_view text);

// One movement row while the table is being built.
struct LineMovement {
    std::string fecha;
    std::string comprobante;
    std::string concepto;
    double debe = 0.0;
    double haber = 0.0;
    double importe = 0.0;
    double saldo = 0.0;
    int64_t page = 0;
};

// The rows made so far; the last one stays open for continuation lines.
struct LineParserState {
    std::vector<LineMovement> movements;
};

// Feeds one page's text (lines separated by line feeds) to the parser.
void parse_page_lines(LineParserState& state, std::string_view page_text, int64_t page_number);

// The table "Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Importe",
// "Saldo", "Pagina_PDF", without "Debe"/"Haber" and "Saldo" when they carry
// too few amounts; absent when no line became a movement.
std::optional<CellTable> build_lines_table(const LineParserState& state);

// The same over page texts given directly (page 1 first).
std::optional<CellTable> lines_table_from_texts(const std::vector<std::string>& page_texts);

// Reads every page of the document, one at a time.
std::optional<CellTable> extract_lines_mode(const PdfDocument& doc);

}  // namespace recon
