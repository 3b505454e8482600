// Turning a raw worksheet grid into a typed CellTable: grid extent, merged
// areas, header names, missing-value markers, number/date typing and column
// kinds.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"
#include "workbook/unique_names.h"
#include "workbook/work_limits.h"

namespace recon {

namespace {

// Largest grid a sheet may span: its rows that hold a value times its
// columns. Each place of the grid costs an entry in the map from places to
// cells while the table is built, and a CellValue in a column that holds a
// value in most rows, so this bounds the memory of a sheet whatever its
// shape; blank rows cost nothing.
constexpr uint64_t MAX_GRID_AREA = 40'000'000;
// Blank rows a table keeps as missing cells rather than leaving out (so that
// ordinary sheets stay plain columns): up to this many, or as many as the
// rows with data.
constexpr uint64_t SPARSE_MIN_BLANK_ROWS = 1024;
// How far ahead a column's cells are fetched into the cache.
constexpr size_t PREFETCH_ROWS = 8;

constexpr double US_PER_DAY = 86'400'000'000.0;
constexpr int64_t US_PER_DAY_INT = 86'400'000'000LL;
// Excel's last day, 9999-12-31, in the 1900 system.
constexpr double MAX_SERIAL_1900 = 2'958'466.0;

// Splits a non-negative serial into whole days and microseconds of the day,
// rounding the fraction to the nearest microsecond.
void split_serial(double serial, int64_t& days, int64_t& micros) {
    double whole = std::floor(serial);
    days = static_cast<int64_t>(whole);
    micros = std::llround((serial - whole) * US_PER_DAY);
    if (micros >= US_PER_DAY_INT) {
        ++days;
        micros -= US_PER_DAY_INT;
    }
}

std::optional<DateTime> serial_to_datetime(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0.0 || serial >= MAX_SERIAL_1900) return std::nullopt;
    int64_t days = 0, micros = 0;
    split_serial(serial, days, micros);

    DateTime dt;
    if (!date1904 && days == 60) {
        // Excel counts 1900 as a leap year: serial 60 is the fictitious 29 February.
        dt.year = 1900;
        dt.month = 2;
        dt.day = 29;
    } else {
        int64_t epoch;
        if (date1904)
            epoch = days_from_civil(1904, 1, 1);
        else if (days < 61)
            epoch = days_from_civil(1899, 12, 31);  // serial 1 is 1900-01-01
        else
            epoch = days_from_civil(1899, 12, 30);  // past the fictitious day
        int32_t y = 0;
        unsigned m = 0, d = 0;
        civil_from_days(epoch + days, y, m, d);
        if (y > 9999) return std::nullopt;
        dt.year = y;
        dt.month = static_cast<uint8_t>(m);
        dt.day = static_cast<uint8_t>(d);
    }
    int64_t secs = micros / 1'000'000;
    dt.microsecond = static_cast<uint32_t>(micros % 1'000'000);
    dt.hour = static_cast<uint8_t>(secs / 3600);
    dt.minute = static_cast<uint8_t>(secs / 60 % 60);
    dt.second = static_cast<uint8_t>(secs % 60);
    return dt;
}

// "hh:mm:ss" (plus ".ffffff") of a time-formatted number. A time of day
// shows the clock time of the serial, whatever its date part (45902.4375
// reads "10:30:00"); a duration keeps counting hours past a day.
std::optional<std::string> time_text(double v, bool duration) {
    if (!std::isfinite(v) || v < 0.0 || v > (duration ? 1e7 : MAX_SERIAL_1900)) return std::nullopt;
    int64_t days = 0, micros = 0;
    split_serial(v, days, micros);
    int64_t secs = micros / 1'000'000;
    int64_t us = micros % 1'000'000;
    int64_t hours = (duration ? days * 24 : 0) + secs / 3600;
    char buf[48];
    int n;
    if (us)
        n = std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%06lld", static_cast<long long>(hours),
                          static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60),
                          static_cast<long long>(us));
    else
        n = std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                          static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    return std::string(buf, static_cast<size_t>(n));
}

bool is_missing_marker(std::string_view s) {
    switch (s.size()) {
        case 0: return true;
        case 2: return s == "NA";
        case 3: return s == "#NA" || s == "N/A" || s == "NaN" || s == "n/a" || s == "nan";
        case 4: return s == "#N/A" || s == "-NaN" || s == "-nan" || s == "<NA>" || s == "NULL" || s == "null";
        case 6: return s == "1.#IND";
        case 7: return s == "-1.#IND" || s == "1.#QNAN";
        case 8: return s == "-1.#QNAN" || s == "#N/A N/A";
        default: return false;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A text that reads in full as a point-decimal number: optional sign, digits
// with an optional point, optional exponent, blanks around it.
struct NumericText {
    bool integer_form = false;  // sign and digits only, and fits in 64 bits
    int64_t integer = 0;
    double real = 0.0;
};

std::optional<NumericText> read_numeric_text(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
    if (s.empty()) return std::nullopt;

    size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    bool point = false, exponent = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    // from_chars takes no leading '+'.
    std::string_view body = s;
    if (body[0] == '+') body.remove_prefix(1);
    NumericText out;
    if (!point && !exponent) {
        auto r = std::from_chars(body.data(), body.data() + body.size(), out.integer);
        if (r.ec == std::errc() && r.ptr == body.data() + body.size()) {
            out.integer_form = true;
            out.real = static_cast<double>(out.integer);
            return out;
        }
    }
    auto r = std::from_chars(body.data(), body.data() + body.size(), out.real);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like strtod.
        size_t epos = body.find_first_of("eE");
        bool tiny = epos != std::string_view::npos && epos + 1 < body.size() && body[epos + 1] == '-';
        out.real = tiny ? 0.0 : HUGE_VAL;
        if (negative) out.real = -out.real;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return out;
}

bool whole_in_range(double v, int64_t& out) {
    if (!std::isfinite(v) || v != std::floor(v)) return false;
    if (v < -9223372036854775808.0 || v >= 9223372036854775808.0) return false;
    out = static_cast<int64_t>(v);
    return true;
}

// The value of a cell by the per-cell rules, classified without allocating.
enum class Cls : uint8_t { missing, whole, fraction, int_text, num_text, datetime, time, boolean, text };

struct Classified {
    Cls cls = Cls::missing;
    int64_t integer = 0;
    double real = 0.0;
    DateTime dt{};
    bool duration = false;  // for Cls::time: elapsed hours, not a clock time
};

// Written in place: a copy of the result would read back bytes just
// written, which stalls.
void classify_cell(const RawCell& c, const RawSheet& sheet, bool read_text_numbers, Classified& out) {
    out = Classified{};
    switch (c.kind) {
        case RawKind::empty:
        case RawKind::error: return;
        case RawKind::boolean: out.cls = Cls::boolean; return;
        case RawKind::number: {
            if (c.style == NumberStyle::date) {
                if (auto dt = serial_to_datetime(c.number, sheet.date1904)) {
                    out.cls = Cls::datetime;
                    out.dt = *dt;
                    return;
                }
            } else if (c.style == NumberStyle::time_only || c.style == NumberStyle::duration) {
                if (time_text(c.number, c.style == NumberStyle::duration)) {
                    out.cls = Cls::time;
                    out.real = c.number;
                    out.duration = c.style == NumberStyle::duration;
                    return;
                }
            }
            out.real = c.number;
            out.cls = whole_in_range(c.number, out.integer) ? Cls::whole : Cls::fraction;
            return;
        }
        case RawKind::text: {
            const std::string& s = sheet.texts[c.text];
            if (is_missing_marker(s)) return;
            out.cls = Cls::text;
            if (read_text_numbers) {
                if (auto n = read_numeric_text(s)) {
                    out.cls = n->integer_form ? Cls::int_text : Cls::num_text;
                    out.integer = n->integer;
                    out.real = n->real;
                }
            }
            return;
        }
    }
}

// The value a cell keeps in a mixed column (or names a header); a text that
// reads as a number stays a text there.
CellValue own_value(const Classified& k, const RawCell& c, const RawSheet& sheet) {
    switch (k.cls) {
        case Cls::missing: return {};
        case Cls::whole: return k.integer;
        case Cls::fraction: return k.real;
        case Cls::datetime: return k.dt;
        case Cls::time: return *time_text(k.real, k.duration);
        case Cls::boolean: return c.boolean;
        case Cls::int_text:
        case Cls::num_text:
        case Cls::text: return sheet.texts[c.text];
    }
    return {};
}

// Texts of the pool handed to the table by moving rather than copying: each
// counts the data cells still to be read that refer to it, and is moved out
// by the last of them. Texts referred to by a cell that never takes its
// text (a text read as a number in a number column) keep a count and are
// copied.
struct TextHandover {
    std::vector<std::string>* texts = nullptr;  // null: every text is copied
    std::vector<uint32_t> readers;

    bool active() const { return texts != nullptr; }
    void count(const RawCell& c) {
        if (c.kind == RawKind::text) ++readers[c.text];
    }
    CellValue take(const Classified& k, const RawCell& c, const RawSheet& sheet) {
        if (!active() || c.kind != RawKind::text ||
            (k.cls != Cls::text && k.cls != Cls::int_text && k.cls != Cls::num_text) || --readers[c.text] != 0)
            return own_value(k, c, sheet);
        return std::move((*texts)[c.text]);
    }
};

bool holds_value(const RawCell& c, const RawSheet& sheet) {
    switch (c.kind) {
        case RawKind::empty: return false;
        case RawKind::text: return !sheet.texts[c.text].empty();
        default: return true;
    }
}

}  // namespace

DateTime excel_serial_to_datetime(double serial, bool date1904) {
    if (auto dt = serial_to_datetime(serial, date1904)) return *dt;
    throw std::runtime_error("Número de serie de fecha fuera de rango: " + format_real(serial));
}

namespace {

CellTable build_table(const RawSheet& sheet, TextHandover& handover) {
    if (sheet.cells.size() >= UINT32_MAX || sheet.cells.size() > MAX_SHEET_CELLS)
        throw std::runtime_error("La hoja '" + sheet.name + "' tiene demasiadas celdas.");

    // Extent over the cells that hold a value, and the rows that hold one:
    // only those rows (and the first, which names the columns) take room.
    uint64_t rows = 0, cols = 0;
    std::vector<uint32_t> grid_rows{0};
    for (const RawCell& c : sheet.cells) {
        if (c.row >= MAX_GRID_ROWS || c.col >= MAX_GRID_COLS)
            throw std::runtime_error("Celda fuera de los límites de la hoja '" + sheet.name + "'.");
        if (c.kind == RawKind::text && c.text >= sheet.texts.size())
            throw std::runtime_error("Texto de celda inexistente en la hoja '" + sheet.name + "'.");
        if (!holds_value(c, sheet)) continue;
        if (c.row + 1u > rows) rows = c.row + 1u;
        if (c.col + 1u > cols) cols = c.col + 1u;
        if (grid_rows.back() != c.row) grid_rows.push_back(c.row);
    }
    CellTable table;
    if (rows == 0) return table;
    std::sort(grid_rows.begin(), grid_rows.end());
    grid_rows.erase(std::unique(grid_rows.begin(), grid_rows.end()), grid_rows.end());
    const uint64_t grid = grid_rows.size();
    if (grid * cols > MAX_GRID_AREA)
        throw std::runtime_error("La hoja '" + sheet.name + "' es demasiado grande (" + std::to_string(grid) +
                                 " filas con datos x " + std::to_string(cols) + " columnas).");
    auto first_grid_row = [&](uint64_t row) {
        return static_cast<uint64_t>(std::lower_bound(grid_rows.begin(), grid_rows.end(), row) - grid_rows.begin());
    };

    // Column-major map from grid position (grid row, column) to the index
    // (+1) of the cell that holds it; later cells at the same position win.
    // Cells of rows outside the grid hold no value.
    charge_work_memory(grid * cols * sizeof(uint32_t));
    std::vector<uint32_t> at(grid * cols, 0);
    // The grid row of a cell, looked up once per run of cells in one row;
    // false for a cell outside the grid.
    uint32_t last_row = UINT32_MAX;
    uint64_t g = 0;
    bool in_grid = false;
    auto locate = [&](const RawCell& c) {
        if (c.row >= rows || c.col >= cols) return false;
        if (c.row != last_row) {
            last_row = c.row;
            g = first_grid_row(c.row);
            in_grid = g < grid && grid_rows[g] == c.row;
        }
        return in_grid;
    };
    for (size_t i = 0; i < sheet.cells.size(); ++i)
        if (locate(sheet.cells[i])) at[sheet.cells[i].col * grid + g] = static_cast<uint32_t>(i + 1);

    // Merged areas keep only their top-left value. Areas of a valid workbook
    // do not overlap, so together they cover at most the grid once; more
    // than that is refused rather than worked through.
    uint64_t merge_work = 0;
    for (const MergeRange& m : sheet.merges) {
        if (m.first_row > m.last_row || m.first_col > m.last_col) continue;
        if (m.first_row >= rows || m.first_col >= cols) continue;
        uint64_t lr = std::min<uint64_t>(m.last_row, rows - 1), lc = std::min<uint64_t>(m.last_col, cols - 1);
        const uint64_t g0 = first_grid_row(m.first_row), g1 = first_grid_row(lr + 1);
        if (g0 == g1) continue;
        merge_work += (g1 - g0) * (lc - m.first_col + 1);
        if (merge_work > grid * cols)
            throw std::runtime_error("Demasiadas celdas combinadas en la hoja '" + sheet.name + "'.");
        for (uint64_t c = m.first_col; c <= lc; ++c)
            for (uint64_t k = g0; k < g1; ++k)
                if (grid_rows[k] != m.first_row || c != m.first_col) at[c * grid + k] = 0;
    }

    // Extent again, now without the cleared cells, and the grid rows that
    // still hold a value; the cells below the first row that will read each
    // text.
    // The cells are visited in their own order (the map would visit them
    // out of order, a cache miss each); a cell counts where the map still
    // holds it.
    uint64_t new_rows = 0, new_cols = 0;
    std::vector<bool> row_has_value(grid, false);
    if (handover.active()) handover.readers.assign(sheet.texts.size(), 0);
    last_row = UINT32_MAX;
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const RawCell& c = sheet.cells[i];
        if (!locate(c) || at[c.col * grid + g] != i + 1) continue;
        if (g > 0 && handover.active()) handover.count(c);
        if (holds_value(c, sheet)) {
            row_has_value[g] = true;
            if (c.row + 1u > new_rows) new_rows = c.row + 1u;
            if (c.col + 1u > new_cols) new_cols = c.col + 1u;
        }
    }
    if (new_rows == 0) return table;
    rows = new_rows;
    cols = new_cols;

    auto cell_at = [&](uint64_t k, uint64_t c) -> const RawCell* {
        uint32_t i = at[c * grid + k];
        return i ? &sheet.cells[i - 1] : nullptr;
    };

    // Header names from the first row (grid row 0).
    std::vector<std::string> names(cols);
    std::vector<bool> unnamed(cols, false);
    for (uint64_t c = 0; c < cols; ++c) {
        const RawCell* rc = cell_at(0, c);
        CellValue v;
        if (rc && rc->kind == RawKind::text)
            v = sheet.texts[rc->text];  // no missing-value markers in the header
        else if (rc) {
            Classified k;
            classify_cell(*rc, sheet, false, k);
            v = own_value(k, *rc, sheet);
        }
        if (is_missing(v) || (rc && rc->kind == RawKind::text && sheet.texts[rc->text].empty())) {
            names[c] = "Unnamed: " + std::to_string(c);
            unnamed[c] = true;
        } else {
            names[c] = text_form(v);
        }
    }
    make_unique_names(names, unnamed);

    // The data rows that hold a value, by grid row. The others are blank; a
    // sheet made mostly of blank rows keeps only these.
    std::vector<uint32_t> data_k;
    for (uint64_t k = 1; k < grid && grid_rows[k] < rows; ++k)
        if (row_has_value[k]) data_k.push_back(static_cast<uint32_t>(k));
    const size_t data_rows = rows - 1;
    const size_t stored = data_k.size();
    const size_t blank = data_rows - stored;
    const bool sparse = (blank > stored && blank > SPARSE_MIN_BLANK_ROWS) || data_rows * cols > MAX_GRID_AREA;
    table.rows = data_rows;
    table.columns = std::move(names);
    table.sparse = sparse;
    if (sparse) {
        table.stored_rows.reserve(stored);
        for (uint32_t k : data_k) table.stored_rows.push_back(grid_rows[k] - 1);
    }
    table.kinds.reserve(cols);
    table.cells.reserve(cols);
    const size_t kept_rows = sparse ? stored : data_rows;

    // Each column's cells are classified once, into this scratch space.
    std::vector<Classified> classified(stored);
    for (uint64_t c = 0; c < cols; ++c) {
        // First pass: the column's kind. Blank rows outside the grid count
        // as missing cells.
        bool any_missing = blank > 0, any_value = false;
        size_t values_held = 0;
        bool all_numeric = true, all_integer = true, all_datetime = true, all_boolean = !any_missing;
        for (size_t k = 0; k < stored; ++k) {
            // The column's cells lie far apart in the grid: ask for one a
            // few rows ahead.
            if (k + PREFETCH_ROWS < stored)
                if (const uint32_t ahead = at[c * grid + data_k[k + PREFETCH_ROWS]])
                    __builtin_prefetch(&sheet.cells[ahead - 1]);
            const RawCell* rc = cell_at(data_k[k], c);
            Classified& slot = classified[k];
            if (rc) classify_cell(*rc, sheet, true, slot);
            else slot = Classified{};
            const Cls cls = slot.cls;
            if (cls == Cls::missing) {
                any_missing = true;
                all_boolean = false;
                continue;
            }
            any_value = true;
            ++values_held;
            bool numeric = cls == Cls::whole || cls == Cls::fraction || cls == Cls::int_text || cls == Cls::num_text;
            if (!numeric) all_numeric = false;
            if (cls != Cls::whole && cls != Cls::int_text) all_integer = false;
            if (cls != Cls::datetime) all_datetime = false;
            if (cls != Cls::boolean) all_boolean = false;
        }

        ColumnKind kind;
        if (!any_value || all_numeric)
            kind = (any_value && all_integer && !any_missing) ? ColumnKind::integer : ColumnKind::real;
        else if (all_datetime)
            kind = ColumnKind::datetime;
        else if (all_boolean)
            kind = ColumnKind::boolean;
        else
            kind = ColumnKind::mixed;

        // Second pass: the values (and the room their long texts take). A
        // column with values in few rows keeps only those.
        const bool thin = thin_is_worth(values_held, kept_rows);
        ThinColumn index;
        if (thin) {
            index.reset(kept_rows);
            charge_work_memory(values_held * sizeof(CellValue) +
                               index.bits.size() * (sizeof(uint64_t) + sizeof(uint32_t)));
        } else {
            charge_work_memory(kept_rows * sizeof(CellValue));
        }
        std::vector<CellValue> values(thin ? values_held : kept_rows);
        size_t next_value = 0;
        uint64_t text_bytes = 0;
        for (size_t k = 0; k < stored; ++k) {
            const Classified& cls = classified[k];
            if (k + PREFETCH_ROWS < stored)
                if (const uint32_t ahead = at[c * grid + data_k[k + PREFETCH_ROWS]])
                    __builtin_prefetch(&sheet.cells[ahead - 1]);
            if (cls.cls == Cls::missing) continue;
            const RawCell* rc = cell_at(data_k[k], c);
            const size_t at = sparse ? k : grid_rows[data_k[k]] - 1;
            if (thin) index.mark(at);
            CellValue& out = values[thin ? next_value++ : at];
            switch (kind) {
                case ColumnKind::integer: out = cls.integer; break;
                case ColumnKind::real: out = cls.real; break;
                case ColumnKind::datetime: out = cls.dt; break;
                case ColumnKind::boolean: out = rc->boolean; break;
                case ColumnKind::mixed:
                    out = handover.take(cls, *rc, sheet);
                    if (const auto* text = std::get_if<std::string>(&out); text && text->size() >= sizeof(std::string))
                        text_bytes += text->size() + 1;
                    break;
            }
        }
        charge_work_memory(text_bytes);
        table.kinds.push_back(kind);
        table.cells.push_back(std::move(values));
        if (thin) {
            index.count();
            table.thin.resize(c + 1);
            table.thin[c] = std::move(index);
        }
    }
    return table;
}

}  // namespace

CellTable build_cell_table(const RawSheet& sheet) {
    TextHandover copies;
    return build_table(sheet, copies);
}

CellTable build_cell_table_taking_texts(RawSheet& sheet) {
    TextHandover moves;
    moves.texts = &sheet.texts;
    return build_table(sheet, moves);
}

}  // namespace recon
