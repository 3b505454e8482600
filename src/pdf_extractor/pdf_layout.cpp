#include "pdf_extractor/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "workbook/unicode_text.h"

namespace recon {

// Sorts indices instead of the values, so that the result can be written back in input order:
// cluster[i] belongs to values[i].
std::vector<size_t> cluster_values(const std::vector<double>& values, double tolerance) {
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<size_t> cluster(values.size(), 0);
    size_t current = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // The comparison is with the previous value, not with the start of the cluster, so a
        // cluster may be wider than the tolerance. With tolerance 3, the values 10, 12, 14.5 and
        // 18 get 0, 0, 0 and 1: 14.5 is within 3 of 12, but 18 is above 17.5.
        if (k > 0 && values[order[k]] > values[order[k - 1]] + tolerance) ++current;
        cluster[order[k]] = current;
    }
    return cluster;
}

namespace {

// Horizontal order of characters at a resolution of 1/100 point. The several
// characters that one glyph maps to sit at its end with no width, and the
// next glyph starts at the same x but for rounding noise; at equal keys the
// content order stands.
double order_key(double x) { return std::round(x * 100.0); }

struct Word {
    std::string text;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
};

// Groups items by their top with chained clustering; each group keeps the
// items' order of appearance.
template <typename T, typename TopOf>
std::vector<std::vector<T>> group_by_top(const std::vector<T>& items, TopOf top_of) {
    std::vector<double> tops;
    tops.reserve(items.size());
    for (const T& item : items) tops.push_back(top_of(item));
    std::vector<size_t> cluster = cluster_values(tops, TEXT_Y_TOLERANCE);
    // Cluster numbers run from 0 without holes, so the highest plus one is the number of groups,
    // and each group gets at least one item. Empty input has no highest element and must be caught
    // first.
    size_t count = cluster.empty() ? 0 : *std::max_element(cluster.begin(), cluster.end()) + 1;
    std::vector<std::vector<T>> groups(count);
    for (size_t i = 0; i < items.size(); ++i) groups[cluster[i]].push_back(items[i]);
    return groups;
}

}  // namespace

std::vector<LayoutLine> chars_to_lines(const std::vector<const PdfChar*>& chars) {
    // Words, line group by line group.
    std::vector<Word> words;
    for (std::vector<const PdfChar*>& line : group_by_top(chars, [](const PdfChar* c) { return c->top; })) {
        std::stable_sort(line.begin(), line.end(),
                         [](const PdfChar* a, const PdfChar* b) { return order_key(a->x0) < order_key(b->x0); });
        const PdfChar* prev = nullptr;
        bool open = false;
        for (const PdfChar* c : line) {
            if (c->space) {
                open = false;  // a space always ends the word
                continue;
            }
            // The test of open comes first because prev is null until a word has been started. The
            // gap is measured from the end of the previous character: after one ending at 50, a
            // character at 53 continues the word and one at 53.5 starts another. A jump in top
            // also cuts, since chained clustering can put distant tops in one group.
            bool starts_word = !open || c->x0 > prev->x1 + TEXT_X_TOLERANCE ||
                               order_key(c->x0) < order_key(prev->x0) ||
                               std::fabs(c->top - prev->top) > TEXT_Y_TOLERANCE;
            if (starts_word) {
                words.push_back(Word{std::string(), c->x0, c->x1, c->top, c->bottom});
                open = true;
            }
            Word& w = words.back();
            append_utf8(w.text, c->c);
            // The box grows to cover its characters. The smallest top matters beyond this loop, as
            // it decides which line the word joins below.
            w.x0 = std::min(w.x0, c->x0);
            w.x1 = std::max(w.x1, c->x1);
            w.top = std::min(w.top, c->top);
            w.bottom = std::max(w.bottom, c->bottom);
            prev = c;
        }
    }

    std::vector<LayoutLine> out;
    // Grouping again by word tops can split what chaining had put together. Characters with tops
    // 10, 13 and 16 form one group; if the first two make a word with top 10 and the third a word
    // with top 16, the words end up on two lines.
    for (std::vector<Word>& line : group_by_top(words, [](const Word& w) { return w.top; })) {
        if (line.empty()) continue;
        std::stable_sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
        LayoutLine l;
        l.top = line.front().top;
        l.bottom = line.front().bottom;
        l.words.reserve(line.size());
        for (Word& w : line) {
            l.top = std::min(l.top, w.top);
            l.bottom = std::max(l.bottom, w.bottom);
            l.words.push_back(LayoutWord{std::move(w.text), w.x0, w.x1});
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::string line_text(const LayoutLine& line) {
    std::string out;
    for (size_t i = 0; i < line.words.size(); ++i) {
        if (i > 0) out += ' ';
        out += line.words[i].text;
    }
    return out;
}

std::string chars_to_text(const std::vector<const PdfChar*>& chars) {
    std::string out;
    bool first_line = true;
    for (const LayoutLine& line : chars_to_lines(chars)) {
        if (!first_line) out += '\n';
        first_line = false;
        out += line_text(line);
    }
    return out;
}

std::vector<LayoutLine> page_lines(const PdfPage& page) {
    std::vector<const PdfChar*> chars;
    chars.reserve(page.chars.size());
    // Text turned across the page's own (a note printed up a margin) would
    // cut into every row it crosses.
    for (const PdfChar& c : page.chars)
        if (!c.across) chars.push_back(&c);
    return chars_to_lines(chars);
}

std::string page_text(const PdfPage& page) {
    std::vector<const PdfChar*> chars;
    chars.reserve(page.chars.size());
    for (const PdfChar& c : page.chars) chars.push_back(&c);
    return chars_to_text(chars);
}

std::string pdf_page_text(const PdfDocument& doc, int index) {
    return page_text(load_pdf_page(doc, index, PDF_CHARS));
}

}  // namespace recon
