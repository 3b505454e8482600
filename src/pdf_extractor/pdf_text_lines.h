// Movements from the text lines of a PDF statement: every dated line that
// carries an amount becomes one row; undated lines beside it extend its
// description. A header line naming the columns places every amount below
// it in its column; balance, total, period and header lines are no
// movements; a statement may hold several sections (one per account or
// currency), each read as its own table; a page printed in two columns is
// read column by column; a balance column is checked and repairs the
// readings it can decide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf_extractor/pdf_columns.h"
#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_layout.h"
#include "pdf_extractor/pdf_values.h"
#include "workbook/cell_table.h"

namespace recon {

inline const std::string DEFAULT_LINE_CONCEPT = "Movimiento bancario / contable";
// The sheet of a statement read as one table.
inline const std::string DEFAULT_PDF_SHEET = "Movimientos_PDF";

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
    bool has_saldo = false;  // the line printed a balance (0,00 included)
    int64_t page = 0;
    // Other readings of the line's amounts (amount, balance) that the
    // balance chain may prefer, with the name of the change for the report.
    std::vector<std::pair<double, double>> alternatives;
    bool sign_known = false;  // the amount's sign was printed or given by its column
    bool debe_haber = false;  // placed under Debe/Haber columns (statement's way: Haber is money in)
    // Read by the amount rules as amount then balance: the other order's
    // reading (amount, balance), for the proofs to choose.
    std::optional<std::pair<double, double>> balance_first;
    bool year_pending = false;  // printed without a year before the statement told its period
    int month = 0, day = 0;     // the date as printed, while its year is pending
};

// One section of the statement (an account or a currency).
struct StatementSection {
    std::string name;  // the section's title; empty before any title
    std::string key;   // the title through fold_text, to recognise it again
    std::vector<LineMovement> movements;
    ReadingNotes notes;
    size_t movements_at_closing = 0;  // movements read when the closing balance was seen
    bool closing_covers_all = false;  // the closing balance was printed above the movements (a header box)
    std::vector<size_t> totals_at;    // for each printed total, the movements read when it was seen
    size_t by_columns = 0, by_rules = 0;  // movements placed by a column header, and by the amount rules
};

// A date printed without amounts, waiting for the lines that carry them:
// the day's date on a line of its own (each undated line with amounts below
// is a movement of that day), or a movement whose amounts were printed on
// the next line or page.
struct PendingDate {
    LineMovement proto;  // its date, and for a movement its concept and voucher
    size_t section = 0;
    bool standalone = false;
    size_t lines_after = 0;  // description lines since (a movement's amounts must follow at once)
};

// What the parser knows between lines and pages.
struct LineParserState {
    std::vector<StatementSection> sections;
    size_t current = 0;  // index into sections
    std::vector<HeaderColumn> columns;  // of the last movement header, empty without one
    bool columns_debe_haber = false;    // that header names Debe and Haber
    std::optional<PendingDate> pending_date;
    bool in_side_table = false;
    bool in_annex = false;  // in the lists printed after a section's closing balance
    bool settlement = false;                // a merchant's card settlement: only its net payments are movements
    std::optional<LineMovement> payment_date;  // the settlement's last "Fecha de pago"
    std::optional<DayDate> period_end;  // end of the statement's period, or its issue date
    std::optional<DayDate> last_full_date;
    bool descriptions_above = false;  // description lines sit above their amount line
    // What was seen, for the error when nothing was read.
    size_t pages = 0, text_lines = 0, dated_lines = 0, amount_lines = 0, undated_year_lines = 0;
    std::vector<std::string> first_page_preamble;  // lines above the first movement of page 1, folded
    // Lines printed at the same height on most pages, above or below their
    // movements and without an amount (find_repeated_lines): page furniture.
    std::unordered_set<std::string> repeated_lines;
};

// The keys of the lines without an amount that stand at the same height,
// with the same words (digits aside), on more than half of the pages (two
// at least), outside the band of lines that carry a date and an amount on
// each page: a bank's address, legal notes, page counters in any words.
std::unordered_set<std::string> find_repeated_lines(const std::vector<std::vector<LayoutLine>>& pages);

// Feeds one page's text (lines separated by line feeds) to the parser; the
// words are placed as if printed in a fixed-width font.
void parse_page_lines(LineParserState& state, std::string_view page_text, int64_t page_number);

// Feeds one page's printed lines (through decode_f000) to the parser.
void parse_page_layout(LineParserState& state, std::vector<LayoutLine> lines, int64_t page_number, double width);

// Every movement of every section, in reading order.
std::vector<LineMovement> all_movements(const LineParserState& state);

// The table "Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Importe",
// "Saldo", "Pagina_PDF" of one section, without "Debe"/"Haber" when they
// carry too few amounts and without "Saldo" when no line printed a
// balance; the balance chain checked and repaired, and the notes filled.
// `proofs_hold`, when given, tells whether every proof the section offers
// holds (false when it offers none).
CellTable build_section_table(const StatementSection& section, bool* proofs_hold = nullptr);

// The tables of the sections that hold movements, named after their
// sections ("Movimientos_PDF" when there is only one); the first is the
// section whose proofs hold with the most movements (else the one with the
// most movements), the others follow in reading order.
std::vector<std::pair<std::string, CellTable>> build_section_tables(const LineParserState& state);

// The first section's table, absent when no line became a movement.
std::optional<CellTable> build_lines_table(const LineParserState& state);

// The same over page texts given directly (page 1 first).
std::optional<CellTable> lines_table_from_texts(const std::vector<std::string>& page_texts);

// After the last page: gives the dates printed without a year the year of
// the statement's period (found anywhere in it, even after the table), and
// drops the movements whose year nothing tells.
void finish_statement(LineParserState& state);

// Reads every page of the document, one at a time.
LineParserState read_statement_lines(const PdfDocument& doc);
std::optional<CellTable> extract_lines_mode(const PdfDocument& doc);

// The error for a document whose lines gave no movement: scanned (no text
// at all) or what was found and what was expected.
std::string no_movements_message(const LineParserState& state);

}  // namespace recon
