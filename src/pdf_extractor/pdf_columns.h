// Column headers of statement pages: which printed words name the columns
// of movements, and which column an amount printed below them falls in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_layout.h"

namespace recon {

enum class ColumnRole { date, description, reference, money_in, money_out, amount, balance, other };

struct HeaderColumn {
    ColumnRole role = ColumnRole::other;
    double x0 = 0, x1 = 0;
};

enum class HeaderKind { none, movements, side_table };

// What a line is as a header: the header of a movement table (it names a
// date column and a column of amounts: Débito/Débitos/Cargo/Retiros/Debe,
// Crédito/Créditos/Abono/Depósitos/Haber, Importe/Monto, Saldo; or, with
// no date column, a concept or voucher column and both a debit and a
// credit column, as statements that print the day's date on its own), the
// header of another table (several column names, no date column: credit
// facilities, tax or payment summaries), or no header.
struct HeaderLine {
    HeaderKind kind = HeaderKind::none;
    std::vector<HeaderColumn> columns;  // the amount columns, left to right
    // The columns are named Debe and Haber: read as a statement's (Haber is
    // money in) unless the balance closes only the ledger's way.
    bool debe_haber = false;
};

// `folded` holds each word of `line` through fold_text.
HeaderLine read_header(const LayoutLine& line, const std::vector<std::string>& folded);

// The amount column that the printed extent [x0, x1] falls under, if any:
// the column whose name overlaps it most, allowing a small margin for
// numbers aligned to the right or centred under a shorter name.
std::optional<size_t> column_under(const std::vector<HeaderColumn>& columns, double x0, double x1);

}  // namespace recon
