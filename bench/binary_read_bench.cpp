// Time to read the same 100,000-row ledger as .xlsx, .xls and .xlsb with
// read_excel_file. BIFF8 stops at 65,536 rows per sheet, so the rows are
// split over two sheets of 50,000 in all three formats. Columns: a
// date-formatted serial, a concept (shared string), a voucher number
// (shared string), debit and credit amounts.
//
// The .xlsx is written with libxlsxwriter; the .xls and .xlsb are written
// here record by record (no library in Debian writes them).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../tests/support/cfb_builder.h"
#include "workbook/workbook_reader.h"

namespace {

// The sheet count and row count are used by the three writers and by the final check in
// read_ledger, so one change here reaches them all.
constexpr int SHEETS = 2;
// The header takes row 0 and the data rows 1 to 50,000. The .xls writer stores row numbers in 16
// bits, so this value must stay at or below 65,535 or the numbers would wrap.
constexpr int ROWS_PER_SHEET = 50'000;
// The writers loop over these names with a literal 5 and write the matching cells by hand, so a
// new column has to be added in each of them.
const char* const HEADERS[] = {"Fecha", "Concepto", "Comprobante", "Debe", "Haber"};

struct Row {
    double serial;
    std::string concept_text, voucher;
    double debe, haber;
};

// Each value depends on i alone, which gives the three formats the same ledger. Row 0 has serial
// 45658, voucher "4400" and debe 0.5; row 50,000, the first of the second sheet, has 45658 + 360 =
// 46018, voucher "9400" and haber 12.25 * 357 = 4373.25.
Row row_of(int i) {
    Row r;
    r.serial = 45658 + i % 365;
    r.concept_text = "Pago Proveedor " + std::to_string(i % 500);
    r.voucher = std::to_string(4400 + i % 9000);
    r.debe = (i % 3 == 0) ? 1000.0 * (i % 977) + 0.5 : 0.0;
    r.haber = (i % 3 != 0) ? 12.25 * (i % 4513) : 0.0;
    return r;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Shared string table in first-use order.
struct Strings {
    std::vector<std::string> list;
    std::unordered_map<std::string, uint32_t> index;
    // Returns the string's position in the list, adding it when new. The map keeps the earlier
    // entry on a duplicate, so list[id(s)] is s for each string, which the string table writers
    // depend on.
    uint32_t id(const std::string& s) {
        auto [it, added] = index.emplace(s, static_cast<uint32_t>(list.size()));
        if (added) list.push_back(s);
        return it->second;
    }
};

std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
// Low byte first, as both binary formats want it: 0x00FD becomes FD 00. u32 builds on this by
// writing its low half first.
std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16)); }
// Copies the bytes in the order the machine holds them, which matches the little-endian files on a
// little-endian machine.
std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

// ---- .xlsx

std::string xlsx_bytes() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "binary_read_bench.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    for (int s = 0; s < SHEETS; ++s) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, ("Mayor" + std::to_string(s + 1)).c_str());
        for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(ws, 0, c, HEADERS[c], nullptr);
        for (int i = 0; i < ROWS_PER_SHEET; ++i) {
            Row r = row_of(s * ROWS_PER_SHEET + i);
            lxw_row_t row = static_cast<lxw_row_t>(i + 1);
            worksheet_write_number(ws, row, 0, r.serial, date);
            worksheet_write_string(ws, row, 1, r.concept_text.c_str(), nullptr);
            worksheet_write_string(ws, row, 2, r.voucher.c_str(), nullptr);
            worksheet_write_number(ws, row, 3, r.debe, nullptr);
            worksheet_write_number(ws, row, 4, r.haber, nullptr);
        }
    }
    // Closing is what writes the file, so it has to come before the bytes are read back.
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write the .xlsx");
    std::string bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
}

// ---- .xls (BIFF8 in a compound file)

std::string biff(uint16_t type, const std::string& data) {
    // A BIFF8 record is its type, a 16-bit length and the data. An empty record is therefore 4
    // bytes, a size that xls_bytes counts on.
    return u16(type) + u16(static_cast<uint16_t>(data.size())) + data;
}

// Works from the inside out: the sheet bodies come first because they hand out the string ids,
// then the string table, and last the sheet list, which needs the length of all that stands before
// the sheets.
std::string xls_bytes() {
    Strings sst;
    std::vector<std::string> bodies;
    for (int s = 0; s < SHEETS; ++s) {
        std::string body;
        for (uint16_t c = 0; c < 5; ++c)
            body += biff(0x00FD, u16(0) + u16(c) + u16(0) + u32(sst.id(HEADERS[c])));
        for (int i = 0; i < ROWS_PER_SHEET; ++i) {
            Row r = row_of(s * ROWS_PER_SHEET + i);
            uint16_t row = static_cast<uint16_t>(i + 1);
            // The third field picks a cell format by position: 1 is the second 0x00E0 record in
            // the globals, the one with the date format, while texts and amounts use 0.
            body += biff(0x0203, u16(row) + u16(0) + u16(1) + f64(r.serial));
            body += biff(0x00FD, u16(row) + u16(1) + u16(0) + u32(sst.id(r.concept_text)));
            body += biff(0x00FD, u16(row) + u16(2) + u16(0) + u32(sst.id(r.voucher)));
            body += biff(0x0203, u16(row) + u16(3) + u16(0) + f64(r.debe));
            body += biff(0x0203, u16(row) + u16(4) + u16(0) + f64(r.haber));
        }
        bodies.push_back(body);
    }
    // SST: whole strings only; one that does not fit moves to a CONTINUE record.
    std::string sst_records;
    // The table opens with two 32-bit counts, both set to the number of distinct strings: 5
    // headers + 500 concepts + 9,000 vouchers = 9,505.
    std::string current =
        u32(static_cast<uint32_t>(sst.list.size())) + u32(static_cast<uint32_t>(sst.list.size()));
    uint16_t type = 0x00FC;
    for (const std::string& s : sst.list) {
        // Character count, a zero flag for one byte per character, then the text: "Pago Proveedor
        // 0" takes 2 + 1 + 16 = 19 bytes.
        std::string item = u16(static_cast<uint16_t>(s.size())) + u8(0) + s;
        // BIFF8 allows 8,224 bytes of data in a record. Testing before appending keeps each string
        // in one piece; after the first overflow the following pieces are all CONTINUE records.
        if (current.size() + item.size() > 8224) {
            sst_records += biff(type, current);
            type = 0x003C;
            current.clear();
        }
        current += item;
    }
    // The loop writes a piece only when the next string overflows it, so the last one is still
    // pending here.
    sst_records += biff(type, current);

    auto bof = [](uint16_t kind) {
        return biff(0x0809, u16(0x0600) + u16(kind) + u16(0) + u16(0) + u32(0) + u32(6));
    };
    // 164 is the number the second 0x00E0 record refers to, and 10 is the length of the format
    // text; a different text needs a different length.
    std::string globals = biff(0x041E, u16(164) + u16(10) + u8(0) + "dd/mm/yyyy");
    globals += biff(0x00E0, u16(0) + u16(0) + std::string(16, '\0'));
    globals += biff(0x00E0, u16(0) + u16(164) + std::string(16, '\0'));
    globals += sst_records;
    // The offset is the position in the whole stream where the sheet's first record starts. It has
    // a fixed width, so the record's size can be measured with a dummy offset of 0.
    auto boundsheet = [](uint32_t offset, const std::string& name) {
        return biff(0x0085,
                    u32(offset) + u8(0) + u8(0) + u8(static_cast<uint8_t>(name.size())) + u8(0) + name);
    };
    // Length of everything before the first sheet: opening record, globals, the 4-byte empty
    // record that closes them, and the sheet list added below at 18 bytes for each "MayorN" entry.
    size_t head = bof(5).size() + globals.size() + 4;
    for (int s = 0; s < SHEETS; ++s) head += boundsheet(0, "Mayor" + std::to_string(s + 1)).size();
    std::string list, sheets;
    for (int s = 0; s < SHEETS; ++s) {
        // This must run before the sheet is appended, while sheets.size() is still its starting
        // point: the first sheet lies at head, the second at head plus the length of the first.
        list += boundsheet(static_cast<uint32_t>(head + sheets.size()), "Mayor" + std::to_string(s + 1));
        sheets += bof(0x10) + bodies[static_cast<size_t>(s)] + biff(0x000A, "");
    }
    // The parts must follow the order summed up in head, or the offsets in the list point to the
    // wrong place.
    std::string stream = bof(5) + globals + list + biff(0x000A, "") + sheets;
    return cfb_builder::build({{"Workbook", stream}}).bytes;
}

// ---- .xlsb (BIFF12 records in a ZIP package)

std::string rec(uint32_t type, const std::string& data) {
    // Types from 128 up take two bytes, the low seven bits first with the high bit set: 156
    // becomes 9C 01.
    std::string out =
        type < 0x80 ? u8(static_cast<uint8_t>(type))
                    : u8(static_cast<uint8_t>((type & 0x7F) | 0x80)) + u8(static_cast<uint8_t>(type >> 7));
    size_t n = data.size();
    // The length goes out seven bits at a time with the high bit meaning that more follow, so 300
    // becomes AC 02. The loop runs at least once, so empty data still gets its zero length byte.
    do {
        uint8_t b = n & 0x7F;
        n >>= 7;
        out += u8(static_cast<uint8_t>(b | (n ? 0x80 : 0)));
    } while (n);
    return out + data;
}
std::string wide(const std::string& ascii) {
    std::string out = u32(static_cast<uint32_t>(ascii.size()));
    // Each character is widened to two bytes, which is right for ASCII only.
    for (char c : ascii) out += u16(static_cast<uint8_t>(c));
    return out;
}

std::string xlsb_bytes() {
    Strings sst;
    std::vector<std::pair<std::string, std::string>> parts;
    std::string wb = rec(131, "") + rec(153, u32(0) + u32(0) + wide("")) + rec(143, "");
    std::string rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    for (int s = 0; s < SHEETS; ++s) {
        std::string n = std::to_string(s + 1);
        // The "rId" text here must equal the Id of the relationship added below, as that is the
        // link from a sheet's name to its part.
        wb += rec(156, u32(0) + u32(static_cast<uint32_t>(s + 1)) + wide("rId" + n) + wide("Mayor" + n));
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_base +
                "worksheet\" Target=\"worksheets/sheet" + n + ".bin\"/>";
        // A cell holds only its column and a style, so the row record written before the cells is
        // what places them.
        auto cell = [](uint32_t col) { return u32(col) + u32(0); };
        std::string sheet = rec(129, "") + rec(145, "") + rec(0, u32(0) + std::string(13, '\0'));
        for (uint32_t c = 0; c < 5; ++c) sheet += rec(7, cell(c) + u32(sst.id(HEADERS[c])));
        for (int i = 0; i < ROWS_PER_SHEET; ++i) {
            Row r = row_of(s * ROWS_PER_SHEET + i);
            sheet += rec(0, u32(static_cast<uint32_t>(i + 1)) + std::string(13, '\0'));
            sheet += rec(5, cell(0) + f64(r.serial));
            sheet += rec(7, cell(1) + u32(sst.id(r.concept_text)));
            sheet += rec(7, cell(2) + u32(sst.id(r.voucher)));
            sheet += rec(5, cell(3) + f64(r.debe));
            sheet += rec(5, cell(4) + f64(r.haber));
        }
        sheet += rec(146, "") + rec(130, "");
        parts.emplace_back("xl/worksheets/sheet" + n + ".bin", sheet);
    }
    wb += rec(144, "") + rec(132, "");
    rels += "<Relationship Id=\"rIdS\" Type=\"" + rel_base + "sharedStrings\" Target=\"sharedStrings.bin\"/>";
    rels += "</Relationships>";
    // The table can be written only now, since the ids are handed out while the sheets are built;
    // its order is the id order.
    std::string strings =
        rec(159, u32(static_cast<uint32_t>(sst.list.size())) + u32(static_cast<uint32_t>(sst.list.size())));
    for (const std::string& s : sst.list) strings += rec(19, u8(0) + wide(s));
    strings += rec(160, "");
    parts.emplace_back("xl/workbook.bin", wb);
    parts.emplace_back("xl/_rels/workbook.bin.rels", rels);
    parts.emplace_back("xl/sharedStrings.bin", strings);

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "binary_read_bench.xlsb";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : parts) {
        // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so
        // parts must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add failed");
    }
    if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
    std::string bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
}

const std::string& workbook(int format) {
    // The first call builds all three files and later calls reuse them. read_ledger calls this
    // before its loop, so the building is not timed.
    static const std::string files[] = {xlsx_bytes(), xls_bytes(), xlsb_bytes()};
    return files[format];
}

void read_ledger(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const char* names[] = {"Mayor.xlsx", "Mayor.xls", "Mayor.xlsb"};
    const std::string& bytes = workbook(format);
    size_t rows = 0;
    for (auto _ : state) {
        // The set is destroyed at the end of each pass, so freeing it is part of the measured
        // time.
        recon::SheetSet set = recon::read_excel_file(bytes, names[format]);
        rows = 0;
        for (const auto& [name, table] : set.sheets) rows += table.row_count();
        benchmark::DoNotOptimize(set);
    }
    // Header rows must not be counted: 100,000 is expected, and 100,002 would fail.
    if (rows != static_cast<size_t>(SHEETS) * ROWS_PER_SHEET) state.SkipWithError("wrong row count");
    state.SetLabel(names[format]);
    // The count is for one pass and the library scales it by the passes run, so 100,000 rows read
    // in half a second show as 200,000 rows/s.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

}  // namespace

// 0 = .xlsx, 1 = .xls, 2 = .xlsb
BENCHMARK(read_ledger)->ArgName("format")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
