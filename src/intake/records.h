// Movement records, match groups and the reconciliation summary.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/id_list.h"
#include "intake/shared_text.h"
#include "workbook/cell_value.h"
#include "workbook/rounding.h"

namespace recon {

using Json = nlohmann::ordered_json;

inline const std::string STATUS_PENDING = "Pendiente";
inline const std::string STATUS_MATCHED = "Conciliado";

struct MovementRecord {
    std::string id;          // "A1_3"
    int64_t row_index = 0;   // 1-based row position
    std::optional<std::string> date;  // YYYY-MM-DD
    std::string date_display;
    std::string concept_;  // "concept" on the wire (a C++20 keyword)
    std::string ref;
    std::string ref_norm;
    double amount = 0.0;
    double abs_amount = 0.0;
    double debe = 0.0;
    double haber = 0.0;
    // Match fields: always written together.
    std::string status = STATUS_PENDING;
    std::optional<std::string> match_id;
    IdList matched_with;  // identifiers as the caller sent them
    SharedText match_notes;
    // original_data is not kept here: it is the record's row (`row_index`)
    // of the table it was read from (intake/original_data.h).

    bool is_matched() const { return status == STATUS_MATCHED; }
    void reset_match() {
        status = STATUS_PENDING;
        match_id.reset();
        matched_with.clear();
        match_notes.clear();
    }
};

using RecordList = std::vector<MovementRecord>;

struct MatchGroup {
    std::string match_id;
    SharedText reason;
    IdList items_1;
    IdList items_2;
    double total_1 = 0.0;
    double total_2 = 0.0;
    double difference = 0.0;
    // A group matched with a difference keeps it as an adjustment line:
    // the statement's signed total minus the ledger's, with its reason (one
    // of DIFFERENCE_REASONS, intake/charge_class.h) and the user's note.
    double adjustment = 0.0;
    std::string adjustment_reason;
    std::string adjustment_note;
    // The reviewer's mark and note on the group.
    bool reviewed = false;
    std::string note;
    // total_1 / total_2 are signed sums (ledger Debe - Haber; statement
    // money in - money out) compared by the signed rule.
    bool signed_totals = false;
};

// A sum of amounts as it travels: a sum over no values is the whole number 0
// (written "0"), any other sum is a real ("0.0" when it comes to zero).
struct SumValue {
    double value = 0.0;
    bool is_int = true;
    operator double() const { return value; }
};

struct ReconciliationSummary {
    std::string label1, label2;
    int64_t total_records_1 = 0, total_records_2 = 0;
    SumValue total_amount_1, total_amount_2;
    SumValue gross_difference;
    int64_t matched_records_1 = 0, matched_records_2 = 0;
    SumValue matched_amount_1, matched_amount_2;
    double percentage_matched_1 = 0.0, percentage_matched_2 = 0.0;
    int64_t pending_records_1 = 0, pending_records_2 = 0;
    SumValue pending_amount_1, pending_amount_2;
    SumValue pending_difference;
    int64_t total_groups = 0;
};

// Neumaier's compensated summation, accumulated in call order.
struct NeumaierSum {
    double sum = 0.0;
    double comp = 0.0;
    size_t count = 0;
    void add(double x);
    double value() const { return sum + comp; }
    // The sum rounded to n decimals; the whole number 0 when nothing was added.
    SumValue rounded(int decimals) const;
};

// a - b rounded to 2 decimals; whole only when both are.
SumValue rounded_difference(SumValue a, SumValue b);

// "M-0001" for 1, "M-12345" for 12345.
std::string format_match_id(int64_t number);

// "450,000.00": "," between thousands, "." and two decimals (rounded half to
// even on the exact value), "-" before negatives. Callers add the "$".
std::string format_amount_en(double x);

}  // namespace recon
