// Small PDF files written by hand for the PDF reader's tests and benchmark:
// text runs in Helvetica, ruling lines and rectangles, page rotation, and a
// font whose characters map into the private-use range U+F020..U+F0FF.
// Coordinates given to the builders are points from the page's top-left,
// as the reader reports them.
#pragma once

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace pdftest {

// The content is a run of PDF drawing operators, already in PDF's bottom-left coordinates. The
// rotation goes unchanged into the page's /Rotate entry, so it has to be a multiple of 90, and it
// does not alter the coordinates used for drawing.
struct Page {
    double width = 595;
    double height = 842;
    int rotate = 0;
    std::string content;
};

// Fixed notation with three decimals, because PDF numbers allow no exponent: 0.5 becomes "0.500".
inline std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// UTF-8 to the single-byte codes of the WinAnsi encoding (Latin-1 range).
inline std::string win_ansi(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        unsigned cp = b;
        size_t len = 1;
        // A two-byte sequence gives five bits from its lead byte and six from the next: "é" is C3
        // A9, so (3 << 6) | 0x29 = 0xE9, its Latin-1 code.
        if (b >= 0xC0 && b < 0xE0 && i + 1 < utf8.size()) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0) {
            // Longer sequences collapse into a single '?', even for characters WinAnsi holds
            // outside Latin-1, such as the euro sign. If the input ends mid-sequence, i passes the
            // end and the loop stops.
            cp = '?';
            len = b >= 0xF0 ? 4 : 3;
        }
        i += len;
        char c = cp <= 0xFF ? static_cast<char>(cp) : '?';
        // Parentheses delimit a PDF string and the backslash escapes within it, so an unescaped
        // one could end the string early or change the text after it.
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Each drawing method appends operators to the page and returns the builder, so calls chain and
// later ones paint over earlier ones. The height must be set before drawing, since coordinates are
// flipped at the moment of each call.
struct PageBuilder {
    Page page;

    PageBuilder() = default;
    PageBuilder(double width, double height, int rotate = 0) {
        page.width = width;
        page.height = height;
        page.rotate = rotate;
    }

    // PDF measures y upwards from the bottom edge: on a page 842 points high, 100 from the top
    // becomes 742.
    double y(double top) const { return page.height - top; }

    // A text run whose baseline lies `baseline` points below the page top.
    // Font "F1" is Helvetica; "F2" draws the same glyphs but reports every
    // character shifted by U+F000 (as symbol fonts do).
    PageBuilder& text(double x, double baseline, std::string_view utf8, double size = 9,
                      const char* font = "F1") {
        // Every run has its own BT/ET pair, which resets the text matrix, so Td acts as an
        // absolute position. The font name must be one that build_pdf puts in the page resources,
        // F1 or F2.
        page.content += "BT /" + std::string(font) + " " + num(size) + " Tf " + num(x) + " " +
                        num(y(baseline)) + " Td (" + win_ansi(utf8) + ") Tj ET\n";
        return *this;
    }
    PageBuilder& line(double x0, double top0, double x1, double top1, double width = 0.5) {
        // The width set by "w" stays in the graphics state, so rectangles stroked after this line
        // take its width too.
        page.content += num(width) + " w " + num(x0) + " " + num(y(top0)) + " m " + num(x1) + " " +
                        num(y(top1)) + " l S\n";
        return *this;
    }
    PageBuilder& rect(double x, double top, double w, double h, bool fill = false) {
        // The "re" operator takes the lower-left corner, hence the flip of top + h rather than
        // top: top 100 and height 20 on an 842-point page start at y = 722.
        page.content += num(x) + " " + num(y(top + h)) + " " + num(w) + " " + num(h) + " re " +
                        (fill ? "f" : "S") + "\n";
        return *this;
    }
    // Appends operators as given, without flipping coordinates or escaping strings. State they
    // change carries over to later calls unless they wrap it in q/Q.
    PageBuilder& raw(std::string_view operators) {
        page.content += operators;
        page.content += '\n';
        return *this;
    }
    // Returns a copy, so the builder can go on drawing without altering pages already taken.
    Page done() const { return page; }
};

// Positions index the edge lists passed to ruled_cells, which hold one more entry than there are
// columns or rows. The spans must be counted in: col + cols and row + rows have to be valid
// indexes, as nothing checks them.
struct GridCell {
    int row = 0, col = 0;
    int rows = 1, cols = 1;
    std::string text;  // lines separated by '\n'
};

// Draws every cell as its own rectangle (a merged cell is one rectangle over
// several grid positions) and writes its text at the cell's top-left.
inline void ruled_cells(PageBuilder& pb, const std::vector<double>& xs, const std::vector<double>& ys,
                        const std::vector<GridCell>& cells, double size = 8) {
    for (const GridCell& c : cells) {
        // A cell at column 1 spanning 2 columns runs from xs[1] to xs[3], with no rule drawn at
        // xs[2].
        double x0 = xs[c.col], x1 = xs[c.col + c.cols];
        double t0 = ys[c.row], t1 = ys[c.row + c.rows];
        pb.rect(x0, t0, x1 - x0, t1 - t0);
        // Baselines are size + 2 apart: with size 8 and a cell top at 100, lines sit at 110, 120
        // and so on. An empty line draws nothing but still takes up its step.
        double baseline = t0 + size + 2;
        size_t start = 0;
        while (start <= c.text.size()) {
            size_t nl = c.text.find('\n', start);
            std::string part = c.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (!part.empty()) pb.text(x0 + 2, baseline, part, size);
            baseline += size + 2;
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
}

// A full grid drawn with whole-length lines ("m ... l S"), one text per cell.
inline void ruled_table(PageBuilder& pb, const std::vector<double>& xs, const std::vector<double>& ys,
                        const std::vector<std::vector<std::string>>& rows, double size = 8) {
    for (double x : xs) pb.line(x, ys.front(), x, ys.back());
    for (double t : ys) pb.line(xs.front(), t, xs.back(), t);
    // N edges enclose N - 1 cells, so rows or columns of text beyond the last edge are dropped.
    // Both edge lists must be non-empty for the rules above.
    for (size_t r = 0; r < rows.size() && r + 1 < ys.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c + 1 < xs.size(); ++c)
            if (!rows[r][c].empty()) pb.text(xs[c] + 2, ys[r] + size + 2, rows[r][c], size);
}

// Writes the objects in number order and notes the byte offset of each, from which the
// cross-reference table at the end is made. Any bytes added must go through the same string, or
// the offsets no longer match.
inline std::string build_pdf(const std::vector<Page>& pages) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // An object's number is its place in the order of calls, while references such as "2 0 R" are
    // written out by hand. Adding or moving an object therefore means renumbering them.
    auto begin_obj = [&]() {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n";
    };
    auto stream_obj = [&](const std::string& data) {
        begin_obj();
        out += "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    };
    // Page i is object 6 + 2i and its content 7 + 2i, so the second page is 8 with content 9.
    const int first_page = 6;  // objects 1..5 are fixed; then page, content per page
    begin_obj();
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin_obj();
    out += "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [";
    for (size_t i = 0; i < pages.size(); ++i) out += std::to_string(first_page + 2 * i) + " 0 R ";
    out += "] >>\nendobj\n";
    begin_obj();
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n";
    begin_obj();
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
           "/ToUnicode 5 0 R >>\nendobj\n";
    // This is object 5, which F2 names as its ToUnicode map. Code 0x41 is still drawn as "A" but
    // is extracted as U+F041, because the map affects only the text reported.
    stream_obj(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Shifted-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        "1 beginbfrange\n<20> <FF> <F020>\nendbfrange\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        begin_obj();
        out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width) + " " + num(p.height) +
               "] /Rotate " + std::to_string(p.rotate) +
               " /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
               std::to_string(first_page + 2 * i + 1) + " 0 R >>\nendobj\n";
        stream_obj(p.content);
    }
    size_t xref = out.size();
    // The count includes entry 0, the head of the free list, hence one more than the objects
    // written.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char buf[32];
        // A cross-reference entry must be exactly 20 bytes, which the space before the newline
        // completes.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// One page drawing form XObject X<depth>, where X<k> draws X<k-1> `fanout`
// times and X0 writes `text`: the page shows fanout^depth copies of the
// text from a file of a few kilobytes.
inline std::string nested_forms_pdf(int depth, int fanout, std::string_view text) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto begin_obj = [&]() {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n";
    };
    auto stream_obj = [&](const std::string& dict, const std::string& data) {
        begin_obj();
        out += "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream\nendobj\n";
    };
    // 1 catalog, 2 pages, 3 font, 4 page, 5 page content, 6.. forms X0..Xdepth.
    const int first_form = 6;
    // Form Xk is object 6 + k, which holds only while the forms are written in ascending order
    // right after the five fixed objects.
    auto form_ref = [&](int k) { return std::to_string(first_form + k) + " 0 R"; };
    begin_obj();
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin_obj();
    out += "<< /Type /Pages /Count 1 /Kids [4 0 R] >>\nendobj\n";
    begin_obj();
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n";
    begin_obj();
    out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /X" +
           std::to_string(depth) + " " + form_ref(depth) + " >> >> /Contents 5 0 R >>\nendobj\n";
    stream_obj("", "/X" + std::to_string(depth) + " Do");
    for (int k = 0; k <= depth; ++k) {
        const std::string bbox = "/Type /XObject /Subtype /Form /BBox [0 0 595 842] ";
        if (k == 0) {
            stream_obj(bbox + "/Resources << /Font << /F1 3 0 R >> >>",
                       "BT /F1 9 Tf 40 800 Td (" + win_ansi(text) + ") Tj ET");
        } else {
            std::string body;
            // Each level costs only `fanout` short lines while the drawing multiplies: depth 3
            // with fanout 10 writes 30 such lines and shows 1000 copies. With depth 0 the page
            // draws X0 once.
            for (int i = 0; i < fanout; ++i) body += "q /X" + std::to_string(k - 1) + " Do Q\n";
            stream_obj(bbox + "/Resources << /XObject << /X" + std::to_string(k - 1) + " " + form_ref(k - 1) +
                           " >> >>",
                       body);
        }
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Saves a copy of the PDF encrypted with AES-256 (MuPDF's writer); an empty
// user password gives a file that opens without one.
inline std::string encrypt_pdf(const std::string& bytes, const char* user_password, const char* owner_password) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw std::runtime_error("no MuPDF context");
    fz_buffer* in = nullptr;
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_buffer* out = nullptr;
    fz_output* output = nullptr;
    unsigned char* data = nullptr;
    size_t len = 0;
    bool ok = true;
    // fz_try is built on setjmp, so locals changed inside it could lose their values when an error
    // jumps out. fz_var, called beforehand, keeps them reliable for the cleanup.
    fz_var(in);
    fz_var(stm);
    fz_var(doc);
    fz_var(out);
    fz_var(output);
    fz_var(data);
    fz_var(len);
    fz_var(ok);
    fz_try(ctx) {
        in = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        stm = fz_open_buffer(ctx, in);
        doc = pdf_open_document_with_stream(ctx, stm);
        pdf_write_options opts = pdf_default_write_options;
        opts.do_encrypt = PDF_ENCRYPT_AES_256;
        opts.permissions = -1;
        // Copies at most one byte less than the field holds, so longer passwords are cut short.
        std::strncpy(opts.upwd_utf8, user_password, sizeof opts.upwd_utf8 - 1);
        std::strncpy(opts.opwd_utf8, owner_password, sizeof opts.opwd_utf8 - 1);
        out = fz_new_buffer(ctx, bytes.size() + 1024);
        output = fz_new_output_with_buffer(ctx, out);
        pdf_write_document(ctx, doc, output, &opts);
        // Closing flushes pending output into the buffer, so it must come before the storage is
        // read.
        fz_close_output(ctx, output);
        len = fz_buffer_storage(ctx, out, &data);
    }
    fz_catch(ctx) { ok = false; }
    // `data` points into the buffer `out`, so the bytes are copied before that buffer is dropped.
    std::string result = ok ? std::string(reinterpret_cast<const char*>(data), len) : std::string();
    // Runs on success and failure alike. Stages never reached are still null, which the drop
    // functions accept, and the context goes last because the other drops need it.
    fz_drop_output(ctx, output);
    fz_drop_buffer(ctx, out);
    pdf_drop_document(ctx, doc);
    fz_drop_stream(ctx, stm);
    fz_drop_buffer(ctx, in);
    fz_drop_context(ctx);
    // Thrown only after the cleanup, since a C++ exception leaving the fz_try block would bypass
    // MuPDF's own error stack.
    if (!ok) throw std::runtime_error("could not encrypt the test PDF");
    return result;
}

}  // namespace pdftest
