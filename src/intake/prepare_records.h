// Turning a table and a column mapping into movement records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/cell_table.h"
#include "intake/movement_rows.h"
#include "intake/records.h"

namespace recon {

// A table row that gave no record.
struct SkippedRow {
    size_t row = 0;  // 0-based table row
    RowKind kind = RowKind::blank;
    std::string text;  // what made it a balance or total line
    size_t count = 1;  // rows from `row` on: a run of blank rows of a sparse table
};

// What preparation decided beyond the records themselves.
struct PreparationNotes {
    std::vector<SkippedRow> skipped;  // in table order
    bool debit_printed_negative = false;   // debit amounts taken by their size
    bool credit_printed_negative = false;  // credit amounts taken by their size
    size_t marked = 0;                     // amounts whose sign a debit/credit letter gave
    std::vector<std::string> remarks;      // Spanish notes for the reading report
    // Each record's 0-based table row and amount, in record order: what the
    // balance check reads, kept apart from the large records.
    struct Movement {
        size_t row = 0;
        double amount = 0.0;
    };
    std::vector<Movement> movements;

    size_t skipped_rows() const {
        size_t n = 0;
        for (const SkippedRow& s : skipped) n += s.count;
        return n;
    }
};

// One record per movement row: blank rows, balance lines, total lines and
// headings without date or amount (movement_rows.h) give none and are
// listed in `notes`. A record's `id` and
// `row_index` count table rows, so they keep their row's position.
// `mapping` is read leniently (missing, null, empty or unknown names leave a
// role unfilled). Besides the seven keys of a column mapping it reads
// "sign_col" (a column of debit/credit letters that gives the sign of the
// single amount column), "date_year" (the year of dates written without
// one, "05/09") and "date_period" (the statement's first and last day, ISO;
// used when it begins in "date_year": each year-less date takes the year
// that puts it in the period). Throws std::runtime_error when the table repeats a column
// name. `prefix` is "A1" or "A2". `debit_letter_sign` is the sign a debit
// letter of the sign column gives (+1: a ledger's Debe, money in; -1: a
// statement's debit, money out); a credit letter gives the other one.
// "excluded_rows" (an array of row_index values, 1-based table rows) names
// rows the user left out by hand: they give no record and are listed as
// excluded.
RecordList prepare_records(const CellTable& table, const nlohmann::ordered_json& mapping,
                           const std::string& prefix, PreparationNotes* notes = nullptr,
                           int debit_letter_sign = 1);

}  // namespace recon
