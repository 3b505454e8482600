// Reading back an XLSX package in tests: its parts (libzip), and per sheet the
// cells, merges, widths, heights and panes, with each cell's style resolved
// from styles.xml (pugixml). Also the named styles of the reports as the
// tests expect them, and a check that python3-openpyxl opens a package.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

namespace recon::xlsx_test {

// Unpacks the whole archive into memory, keyed by part name. The input bytes are not copied for
// the archive, so they must stay valid until it is closed.
inline std::map<std::string, std::string> unzip_parts(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) throw std::runtime_error("zip source");
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so an
    // inconsistent package fails here. On success the archive takes over the source; on failure it
    // still has to be freed.
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_source_free(src);
        throw std::runtime_error("not a zip package");
    }
    std::map<std::string, std::string> parts;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!f) throw std::runtime_error("zip entry");
        // The size is the uncompressed one, which lets a single read fetch the entire part; a
        // shorter read is treated as an error.
        std::string data(static_cast<size_t>(st.size), '\0');
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size)) throw std::runtime_error("zip read");
        parts.emplace(st.name, std::move(data));
    }
    zip_close(archive);
    return parts;
}

// A resolved cell format.
struct Style {
    // The defaults describe an unformatted cell. Fonts, fills and borders are kept as ready-made
    // text, so that comparing two styles needs no knowledge of the XML behind them.
    std::string num_format = "General";
    std::string font;  // "Calibri 11 bold italic 1F4E79"
    std::string fill = "none";
    std::string border = "none";
    std::string halign;  // "" when general
    std::string valign;
    bool wrap = false;
};

// Puts all fields on one line, so a single string comparison covers the complete style and a
// failing test prints both sides in full.
inline std::string describe(const Style& s) {
    return "numfmt=" + s.num_format + " | font=" + s.font + " | fill=" + s.fill + " | border=" + s.border +
           " | h=" + s.halign + " | v=" + s.valign + " | wrap=" + (s.wrap ? "1" : "0");
}

// Which fields carry meaning depends on kind: a number cell leaves text empty, and a text cell
// leaves number at 0.
struct Cell {
    std::string kind;  // "s" text, "n" number, "b" boolean, "f" formula, "blank"
    std::string text;  // the stored text of a text cell, the formula of a formula cell
    double number = 0;  // value of a number, boolean or formula cell
    // Index into Workbook::styles, in the order of the cellXfs entries; a cell without the
    // attribute gets 0.
    size_t style = 0;
};

// Cells are keyed by their reference, such as "B3". The map sorts these as text, so "A10" comes
// before "A2" and iteration does not follow row order.
struct Sheet {
    std::string name;
    std::map<std::string, Cell> cells;
    std::vector<std::string> merges;
    std::map<int, double> widths;       // 1-based column -> width
    std::map<int, double> heights;      // 1-based row -> height
    std::string frozen_at;              // top-left cell of the frozen pane, or ""
    bool grid_lines = true;
    bool selected = false;
    // The extent counts every stored cell, including blank ones that only carry a style.
    int max_row = 0;
    int max_col = 0;

    // Returns null for a cell the sheet does not store, which differs from a stored cell of kind
    // "blank". The pointer refers into this sheet's map.
    const Cell* find(const std::string& ref) const {
        auto it = cells.find(ref);
        return it == cells.end() ? nullptr : &it->second;
    }
};

// Reads the leading capitals as a base-26 number with digits 1 to 26 and stops at the first other
// character. "AB12" gives 1, then 1 * 26 + 2 = 28. A reference without leading capitals gives 0.
inline int column_number(std::string_view ref) {
    int n = 0;
    for (char c : ref) {
        if (c < 'A' || c > 'Z') break;
        n = n * 26 + (c - 'A' + 1);
    }
    return n;
}

inline std::string column_name(int n) {
    std::string s;
    while (n > 0) {
        // Subtracting 1 is needed because the digits run from 1 to 26 with no zero. For 28, 27 %
        // 26 = 1 gives "B", and 27 / 26 = 1 then gives "A" in front; 26 gives "Z" and ends.
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

// The parts stay available beside the parsed sheets, so a test can also look at raw XML. Sheets
// are in the order in which workbook.xml lists them.
struct Workbook {
    std::map<std::string, std::string> parts;
    std::vector<Sheet> sheets;
    std::vector<Style> styles;

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : sheets) out.push_back(s.name);
        return out;
    }
    // The reference points into this workbook, so the workbook has to outlive it. An unknown name
    // throws, which fails the test instead of returning an empty sheet.
    const Sheet& sheet(const std::string& name) const {
        for (const auto& s : sheets)
            if (s.name == name) return s;
        throw std::runtime_error("no sheet " + name);
    }
    // The bounds check turns a cell that refers to a nonexistent format into an exception.
    const Style& style_of(const Cell& c) const { return styles.at(c.style); }
};

namespace detail {

// Reduces a colour element to comparable text. An eight-digit value loses its leading alpha pair,
// so "FF1F4E79" becomes "1F4E79"; a theme colour becomes "theme1" and the like. A missing element
// gives an empty string.
inline std::string rgb_of(const pugi::xml_node& color) {
    if (!color) return "";
    std::string rgb = color.attribute("rgb").value();
    if (rgb.size() == 8) rgb = rgb.substr(2);
    if (rgb.empty() && color.attribute("theme")) rgb = "theme" + std::string(color.attribute("theme").value());
    return rgb;
}

// One border side as "thin D9D9D9", or "-" if it has no line style.
inline std::string side_of(const pugi::xml_node& side) {
    const std::string style = side.attribute("style").value();
    if (style.empty()) return "-";
    return style + " " + rgb_of(side.child("color"));
}

// First flattens fonts, fills and borders to text lists in file order, because the cellXfs entries
// refer to them by position. The result keeps the order of cellXfs, on which Cell::style relies.
inline std::vector<Style> read_styles(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) throw std::runtime_error("styles.xml does not parse");
    const auto root = doc.child("styleSheet");
    std::map<int, std::string> formats;
    for (auto f : root.child("numFmts").children("numFmt"))
        formats[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    std::vector<std::string> fonts, fills, borders;
    for (auto f : root.child("fonts").children("font")) {
        // The order of face, size, attributes and colour must match the strings in expected_font,
        // since the two are compared literally.
        std::string d = std::string(f.child("name").attribute("val").value()) + " " +
                        f.child("sz").attribute("val").value();
        if (f.child("b")) d += " bold";
        if (f.child("i")) d += " italic";
        if (f.child("u")) d += " underline";
        d += " " + rgb_of(f.child("color"));
        fonts.push_back(d);
    }
    for (auto f : root.child("fills").children("fill")) {
        const auto p = f.child("patternFill");
        const std::string type = p.attribute("patternType").value();
        // Only solid fills carry colours, foreground before background. Other patterns are reduced
        // to their type name, and an absent pattern reads as "none".
        if (type != "solid")
            fills.push_back(type.empty() ? "none" : type);
        else
            fills.push_back("solid " + rgb_of(p.child("fgColor")) + "/" + rgb_of(p.child("bgColor")));
    }
    for (auto b : root.child("borders").children("border")) {
        std::string d = side_of(b.child("left")) + ", " + side_of(b.child("right")) + ", " +
                        side_of(b.child("top")) + ", " + side_of(b.child("bottom"));
        // Four empty sides collapse to the word that expected_border uses for no border. A
        // diagonal is noted afterwards, so it still shows on a border without sides.
        if (d == "-, -, -, -") d = "none";
        if (std::string(b.child("diagonal").attribute("style").value()) != "") d += " diagonal";
        borders.push_back(d);
    }
    std::vector<Style> styles;
    for (auto xf : root.child("cellXfs").children("xf")) {
        Style s;
        const int id = xf.attribute("numFmtId").as_int();
        // Id 0 keeps the default "General". An id declared in numFmts yields its format code; any
        // other id becomes, for example, "builtin 9", so an expected format code matches only when
        // the package declares it.
        if (id != 0) s.num_format = formats.count(id) ? formats[id] : "builtin " + std::to_string(id);
        // A missing index attribute reads as 0, the first entry; an index beyond the list throws.
        s.font = fonts.at(xf.attribute("fontId").as_uint());
        s.fill = fills.at(xf.attribute("fillId").as_uint());
        s.border = borders.at(xf.attribute("borderId").as_uint());
        const auto a = xf.child("alignment");
        // Without an alignment element, pugixml returns empty values here, so both alignments
        // become "" and wrap becomes false.
        s.halign = a.attribute("horizontal").value();
        s.valign = a.attribute("vertical").value();
        s.wrap = a.attribute("wrapText").as_bool();
        styles.push_back(s);
    }
    return styles;
}

// Joins the plain text with the text of all rich-text runs, dropping their formatting. It serves
// both inline strings and shared string items, which have the same structure.
inline std::string inline_text(const pugi::xml_node& is) {
    std::string out = is.child("t").text().get();
    for (auto r : is.children("r")) out += r.child("t").text().get();
    return out;
}

inline Sheet read_sheet(const std::string& name, const std::string& xml, const std::vector<std::string>& shared) {
    pugi::xml_document doc;
    // By default pugixml drops text consisting only of whitespace. The extra flag keeps it when it
    // is the sole content of an element, so a cell holding a single space does not read back as
    // empty.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
        throw std::runtime_error("sheet " + name + " does not parse");
    Sheet s;
    s.name = name;
    const auto ws = doc.child("worksheet");
    const auto view = ws.child("sheetViews").child("sheetView");
    // Grid lines are shown when the attribute is absent, whereas as_bool alone would report false
    // for that case.
    s.grid_lines = view.attribute("showGridLines").empty() || view.attribute("showGridLines").as_bool();
    s.selected = view.attribute("tabSelected").as_bool();
    const auto pane = view.child("pane");
    // Panes in any other state, such as a plain split, leave frozen_at empty.
    if (pane && std::string(pane.attribute("state").value()) == "frozen")
        s.frozen_at = pane.attribute("topLeftCell").value();
    // One col element can cover a range: min 2 and max 4 store the same width for columns 2, 3 and
    // 4. Columns not mentioned have no entry.
    for (auto col : ws.child("cols").children("col"))
        for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
            s.widths[c] = col.attribute("width").as_double();
    for (auto row : ws.child("sheetData").children("row")) {
        const int r = row.attribute("r").as_int();
        if (row.attribute("ht")) s.heights[r] = row.attribute("ht").as_double();
        for (auto c : row.children("c")) {
            Cell cell;
            const std::string ref = c.attribute("r").value();
            const std::string t = c.attribute("t").value();
            cell.style = c.attribute("s").as_uint();
            // The formula is tested before the type, because a formula cell can also carry a type
            // for its cached result. A formula with no cached value reads as number 0.
            if (c.child("f")) {
                cell.kind = "f";
                cell.text = "=" + std::string(c.child("f").text().get());
                cell.number = c.child("v").text().as_double();
            } else if (t == "inlineStr") {
                cell.kind = "s";
                cell.text = inline_text(c.child("is"));
            } else if (t == "s") {
                cell.kind = "s";
                // The value is an index into the shared strings, so these must be loaded before
                // any sheet; an index past the end throws.
                cell.text = shared.at(c.child("v").text().as_uint());
            } else if (t == "str") {
                cell.kind = "s";
                cell.text = c.child("v").text().get();
            } else if (t == "b") {
                cell.kind = "b";
                cell.number = c.child("v").text().as_double();
            } else if (c.child("v")) {
                cell.kind = "n";
                cell.number = c.child("v").text().as_double();
            } else {
                // A cell without a value is still recorded, which is how expect_blank can check
                // the style of an empty cell.
                cell.kind = "blank";
            }
            s.max_row = std::max(s.max_row, r);
            s.max_col = std::max(s.max_col, column_number(ref));
            s.cells.emplace(ref, std::move(cell));
        }
    }
    for (auto m : ws.child("mergeCells").children("mergeCell")) s.merges.push_back(m.attribute("ref").value());
    return s;
}

}  // namespace detail

// Resolves a package from the inside out: shared strings and styles first, then the relationships,
// and finally the sheets that depend on them.
inline Workbook read_workbook(const std::string& bytes) {
    Workbook wb;
    wb.parts = unzip_parts(bytes);
    // Returns a reference into wb.parts and throws with the part's name if it is missing. Only the
    // shared strings are optional, hence the separate test before they are requested.
    auto part = [&](const std::string& name) -> const std::string& {
        auto it = wb.parts.find(name);
        if (it == wb.parts.end()) throw std::runtime_error("missing part " + name);
        return it->second;
    };
    std::vector<std::string> shared;
    if (wb.parts.count("xl/sharedStrings.xml")) {
        pugi::xml_document doc;
        const auto& xml = part("xl/sharedStrings.xml");
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        for (auto si : doc.child("sst").children("si")) shared.push_back(detail::inline_text(si));
    }
    wb.styles = detail::read_styles(part("xl/styles.xml"));

    pugi::xml_document rels;
    const auto& rels_xml = part("xl/_rels/workbook.xml.rels");
    rels.load_buffer(rels_xml.data(), rels_xml.size());
    // Maps relationship ids to part paths, so sheets are found through their r:id and not by
    // guessing from part names.
    std::map<std::string, std::string> targets;
    for (auto r : rels.child("Relationships").children("Relationship"))
        targets[r.attribute("Id").value()] = r.attribute("Target").value();

    pugi::xml_document book;
    const auto& book_xml = part("xl/workbook.xml");
    if (!book.load_buffer(book_xml.data(), book_xml.size())) throw std::runtime_error("workbook.xml");
    for (auto s : book.child("workbook").child("sheets").children("sheet")) {
        // Targets are taken as relative to xl/, so "worksheets/sheet1.xml" is looked up as
        // "xl/worksheets/sheet1.xml". An id without a relationship throws.
        const std::string target = targets.at(s.attribute("r:id").value());
        wb.sheets.push_back(detail::read_sheet(s.attribute("name").value(), part("xl/" + target), shared));
    }
    return wb;
}

// The named styles of the reports, as the tests expect to find them in the
// package (colours as RGB, fonts as "face size [bold] [italic] colour").
inline std::string expected_fill(const std::string& name) {
    // The empty name stands for no fill, and an unknown name throws from at(), so a typo in a test
    // can't pass as "none".
    static const std::map<std::string, std::string> fills = {
        {"", "none"},
        {"navy_header", "1F4E79"},
        {"dark_header", "203764"},
        {"green_soft", "E2EFDA"},
        {"yellow_soft", "FFF2CC"},
        {"red_soft", "FCE4D6"},
        {"total_fill", "EDEDED"},
    };
    const std::string& rgb = fills.at(name);
    // Repeats the colour because read_styles reports foreground and background: "navy_header"
    // becomes "solid 1F4E79/1F4E79".
    return rgb == "none" ? rgb : "solid " + rgb + "/" + rgb;
}

inline std::string expected_font(const std::string& name) {
    // The strings must follow the layout that read_styles builds for fonts. The default font takes
    // its colour from the theme, so it ends in "theme1" and not in an RGB value.
    static const std::map<std::string, std::string> fonts = {
        {"", "Calibri 11 theme1"},
        {"white_bold", "Calibri 11 bold FFFFFF"},
        {"white_title", "Calibri 13 bold FFFFFF"},
        {"black_bold", "Calibri 11 bold 000000"},
        {"regular_font", "Calibri 10 1F2937"},
        {"regular_bold", "Calibri 10 bold 1F2937"},
        {"title_font", "Calibri 15 bold 1F4E79"},
        {"subtitle_font", "Calibri 10 italic 595959"},
    };
    return fonts.at(name);
}

inline std::string expected_border(const std::string& name) {
    // Sides are listed as left, right, top, bottom, the order used by read_styles; the total
    // border differs from the thin one in its last two.
    static const std::map<std::string, std::string> borders = {
        {"", "none"},
        {"thin_border", "thin D9D9D9, thin D9D9D9, thin D9D9D9, thin D9D9D9"},
        {"total_border", "thin D9D9D9, thin D9D9D9, thin 1F4E79, double 1F4E79"},
    };
    return borders.at(name);
}

inline std::string expected_format(const std::string& name) {
    // Some formats are named by their own code, so those keys equal their values; they are listed
    // because lookup accepts no unknown names.
    static const std::map<std::string, std::string> formats = {
        {"", "General"},
        {"curr_format", "$ #,##0.00;($ #,##0.00);\"-\""},
        {"pct_format", "0.0%"},
        {"#,##0.00", "#,##0.00"},
        {"#,##0", "#,##0"},
    };
    return formats.at(name);
}

// A style by the names of its parts; empty names mean none or general.
struct Expect {
    // The first four are keys for the expected_* lookups, while halign is compared as the literal
    // attribute value, such as "center".
    std::string fill{}, font{}, border{}, format{}, halign{};
    bool vcenter = false;
    bool wrap = false;
};

// Translates the names into a Style and formats it with the other overload, so that expected and
// actual text can't drift apart in layout.
inline std::string describe(const Expect& e) {
    Style s;
    s.num_format = expected_format(e.format);
    s.font = expected_font(e.font);
    s.fill = expected_fill(e.fill);
    s.border = expected_border(e.border);
    s.halign = e.halign;
    s.valign = e.vcenter ? "center" : "";
    s.wrap = e.wrap;
    return describe(s);
}

// Checks kind, content and style of one cell.
inline void expect_text(const Workbook& wb, const Sheet& s, const std::string& ref, const std::string& text,
                        const Expect* style = nullptr) {
    // Adds the sheet and cell to every failure reported below, since the line number alone would
    // only point into this helper.
    SCOPED_TRACE(s.name + "!" + ref);
    const Cell* c = s.find(ref);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next check. It
    // also requires the function to return void.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, "s");
    EXPECT_EQ(c->text, text);
    // Without an expected style, the formatting of the cell is not checked at all.
    if (style) {
        EXPECT_EQ(describe(wb.style_of(*c)), describe(*style));
    }
}

inline void expect_number(const Workbook& wb, const Sheet& s, const std::string& ref, double value,
                          const Expect* style = nullptr) {
    SCOPED_TRACE(s.name + "!" + ref);
    const Cell* c = s.find(ref);
    ASSERT_NE(c, nullptr);
    // A formula cell has kind "f" and fails here, even if its cached value equals the expected
    // number.
    EXPECT_EQ(c->kind, "n");
    // Allows the tiny rounding difference of a few units in the last place that can arise when a
    // double is written as text and parsed again.
    EXPECT_DOUBLE_EQ(c->number, value);
    if (style) {
        EXPECT_EQ(describe(wb.style_of(*c)), describe(*style));
    }
}

inline void expect_blank(const Workbook& wb, const Sheet& s, const std::string& ref,
                         const Expect* style = nullptr) {
    SCOPED_TRACE(s.name + "!" + ref);
    // The cell has to be stored in the sheet: a reference that is simply absent fails here, unlike
    // one stored without a value.
    const Cell* c = s.find(ref);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, "blank");
    if (style) {
        EXPECT_EQ(describe(wb.style_of(*c)), describe(*style));
    }
}

// Runs python3-openpyxl on the package (handed over through an inherited
// in-memory file) with a script that reads `wb`; returns what it prints, or
// std::nullopt when python3-openpyxl is not available.
inline std::optional<std::string> run_openpyxl(const std::string& bytes, const std::string& script) {
    // Both checks come before any work, so callers can tell an unavailable openpyxl (std::nullopt)
    // from a package it rejects, which is reported in the returned text.
    if (access("/usr/bin/python3", X_OK) != 0) return std::nullopt;
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) return std::nullopt;
    // Flags of 0 leave out close-on-exec, so the descriptor survives into the shell and Python
    // started by popen, where /proc/self/fd/N opens the same memory.
    const int fd = memfd_create("package.xlsx", 0);
    if (fd < 0) return std::nullopt;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return std::nullopt;
    }
    // openpyxl goes by the file name's extension, so it gets a stream.
    const std::string command = "/usr/bin/python3 -c 'import io, warnings, openpyxl\n"
                                "warnings.simplefilter(\"error\")\n"
                                "with open(\"/proc/self/fd/" + std::to_string(fd) + "\", \"rb\") as f:\n"
                                "    data = f.read()\n"
                                "wb = openpyxl.load_workbook(io.BytesIO(data))\n" + script + "' 2>&1";
    // The script sits inside a single-quoted shell argument, so it must not contain single quotes,
    // and its lines start at column 0. Warnings are raised as errors, and stderr is merged into
    // the output, so a traceback reaches the caller.
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // pclose waits for Python to end. A nonzero exit marks the output with a prefix, so it
        // can't be mistaken for the script's normal result.
        if (pclose(p) != 0) out = "python failed: " + out;
    }
    // The in-memory file disappears with its last descriptor, so it is closed only after the child
    // has finished reading.
    close(fd);
    return out;
}

}  // namespace recon::xlsx_test
