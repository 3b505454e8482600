/*
 * Finds ruled tables on a page and reads the text of their cells. Edges are first cleaned up so
 * that aligned ones share exactly equal coordinates; the later steps compare coordinates with ==
 * and use them as map keys, so they depend on this. Crossings of vertical and horizontal edges
 * become points, points joined by common edges become cells, and cells with a common corner become
 * tables. Characters are then assigned to cells by their centres and turned into text by the
 * layout code. One work counter bounds the search for crossings and cells.
 */
#include "pdf_extractor/pdf_ruling.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "pdf_extractor/pdf_layout.h"

namespace recon {

namespace {

// These accessors let snapping and joining treat both directions alike: the position is measured
// across the edge, start and end along it.
double length_of(const PdfEdge& e) { return e.vertical ? e.bottom - e.top : e.x1 - e.x0; }
double position_of(const PdfEdge& e) { return e.vertical ? e.x0 : e.top; }
double start_of(const PdfEdge& e) { return e.vertical ? e.top : e.x0; }
double end_of(const PdfEdge& e) { return e.vertical ? e.bottom : e.x1; }

// Both coordinates across the edge are set, so that it stays exactly vertical or horizontal.
void set_position(PdfEdge& e, double p) {
    if (e.vertical) e.x0 = e.x1 = p;
    else e.top = e.bottom = p;
}

void set_end(PdfEdge& e, double v) {
    if (e.vertical) e.bottom = v;
    else e.x1 = v;
}

// Moves each edge to the mean position of its cluster.
void snap(std::vector<PdfEdge>& edges) {
    std::vector<double> positions;
    positions.reserve(edges.size());
    // The edges passed in must have one direction, because positions of vertical edges are x
    // values and those of horizontal ones are tops.
    for (const PdfEdge& e : edges) positions.push_back(position_of(e));
    std::vector<size_t> cluster = cluster_values(positions, SNAP_TOLERANCE);
    size_t count = cluster.empty() ? 0 : *std::max_element(cluster.begin(), cluster.end()) + 1;
    std::vector<double> sum(count, 0.0);
    std::vector<size_t> n(count, 0);
    for (size_t i = 0; i < edges.size(); ++i) {
        sum[cluster[i]] += positions[i];
        ++n[cluster[i]];
    }
    // Edges of one cluster get the same quotient, hence identical doubles, which join relies on
    // when it compares positions with ==. Positions 100, 102 and 104 all become 102.
    for (size_t i = 0; i < edges.size(); ++i) set_position(edges[i], sum[cluster[i]] / static_cast<double>(n[cluster[i]]));
}

// Sorting by position and then by start puts the pieces of one line next to each other, so
// comparing with the last output edge is enough. Pieces 0 to 50 and 52 to 90 become 0 to 90, since
// 52 is within 50 + 3; a further piece starting at 94 stays separate.
std::vector<PdfEdge> join(std::vector<PdfEdge> edges) {
    std::stable_sort(edges.begin(), edges.end(), [](const PdfEdge& a, const PdfEdge& b) {
        if (position_of(a) != position_of(b)) return position_of(a) < position_of(b);
        return start_of(a) < start_of(b);
    });
    std::vector<PdfEdge> out;
    for (const PdfEdge& e : edges) {
        if (!out.empty() && position_of(out.back()) == position_of(e) &&
            start_of(e) <= end_of(out.back()) + JOIN_TOLERANCE) {
            // A piece lying inside the edge so far must not shorten it.
            if (end_of(e) > end_of(out.back())) set_end(out.back(), end_of(e));
        } else {
            out.push_back(e);
        }
    }
    return out;
}

// Counts steps across the loops of one grid search. The exception passes through
// extract_tables_mode and extract_from, so a page over the bound ends the extraction instead of
// leading to the text-line reading.
struct WorkBudget {
    size_t used = 0;
    void spend(size_t n) {
        used += n;
        if (used > MAX_GRID_WORK)
            throw std::runtime_error("Una página del PDF tiene demasiadas líneas de tabla para analizarla.");
    }
};

using Point = std::pair<double, double>;  // (x, top)

// Holds indices into the merged edges. Both lists must be sorted before share is called on them.
struct PointEdges {
    std::vector<size_t> v, h;  // edges through the point, ascending
};

// Walks two ascending lists side by side and stops at the first common index; unsorted input could
// hide a match.
bool share(const std::vector<size_t>& a, const std::vector<size_t>& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) return true;
        if (a[i] < b[j]) ++i;
        else ++j;
    }
    return false;
}

struct UnionFind {
    std::vector<size_t> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), size_t{0}); }
    // Shortens the path to the root while walking it, so later lookups take fewer steps.
    size_t find(size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
    void unite(size_t a, size_t b) {
        a = find(a);
        b = find(b);
        // The smaller index becomes the root, so a group is known by its lowest cell index.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

}  // namespace

std::vector<PdfEdge> merge_edges(const std::vector<PdfEdge>& edges) {
    std::vector<PdfEdge> vertical, horizontal;
    for (const PdfEdge& e : edges) {
        // Tiny edges go before snapping, where they would shift the mean position or chain two
        // separate clusters together.
        if (length_of(e) < EDGE_PREFILTER_LENGTH) continue;
        (e.vertical ? vertical : horizontal).push_back(e);
    }
    snap(vertical);
    snap(horizontal);
    std::vector<PdfEdge> out;
    // The stricter length test has to wait until after joining: dashes 2 points long with gaps of
    // 1 would fail it singly, but together form a long ruling.
    for (std::vector<PdfEdge>* group : {&vertical, &horizontal})
        for (const PdfEdge& e : join(std::move(*group)))
            if (length_of(e) >= EDGE_MIN_LENGTH) out.push_back(e);
    return out;
}

std::vector<std::vector<CellBox>> find_table_cells(const std::vector<PdfEdge>& raw_edges) {
    const std::vector<PdfEdge> edges = merge_edges(raw_edges);
    std::vector<size_t> vs, hs;
    for (size_t i = 0; i < edges.size(); ++i) (edges[i].vertical ? vs : hs).push_back(i);
    if (vs.empty() || hs.empty()) return {};
    std::sort(vs.begin(), vs.end(), [&](size_t a, size_t b) {
        return std::pair(edges[a].x0, edges[a].top) < std::pair(edges[b].x0, edges[b].top);
    });
    // The order by top is what allows the binary search for crossing edges below.
    std::sort(hs.begin(), hs.end(), [&](size_t a, size_t b) {
        return std::pair(edges[a].top, edges[a].x0) < std::pair(edges[b].top, edges[b].x0);
    });

    WorkBudget budget;
    std::map<Point, PointEdges> points;
    constexpr double tol = INTERSECTION_TOLERANCE;
    for (size_t vi : vs) {
        const PdfEdge& v = edges[vi];
        // Starts at the first horizontal edge not more than the tolerance above the top of the
        // vertical one; the loop ends once the edges lie too far below its bottom.
        auto first = std::lower_bound(hs.begin(), hs.end(), v.top - tol,
                                      [&](size_t h, double y) { return edges[h].top < y; });
        for (auto it = first; it != hs.end() && edges[*it].top <= v.bottom + tol; ++it) {
            budget.spend(1);
            const PdfEdge& h = edges[*it];
            if (v.x0 >= h.x0 - tol && v.x0 <= h.x1 + tol) {
                // The point takes x from the vertical edge and top from the horizontal one, even
                // if they only come near each other. Crossings on the same edge therefore have
                // exactly equal coordinates.
                PointEdges& p = points[Point(v.x0, h.top)];
                p.v.push_back(vi);
                p.h.push_back(*it);
            }
        }
    }
    // One point can collect the same edge twice. A vertical edge at x 52 is near both a horizontal
    // edge from 0 to 50 and one at the same top from 54 to 100; both crossings have the same key,
    // and the vertical index is added each time.
    for (auto& [pt, pe] : points) {
        std::sort(pe.v.begin(), pe.v.end());
        pe.v.erase(std::unique(pe.v.begin(), pe.v.end()), pe.v.end());
        std::sort(pe.h.begin(), pe.h.end());
        pe.h.erase(std::unique(pe.h.begin(), pe.h.end()), pe.h.end());
    }

    // Points in (x, top) order; the points of one row of the grid (same
    // top) in x order.
    std::vector<std::map<Point, PointEdges>::const_iterator> sorted;
    sorted.reserve(points.size());
    // Indices are appended in increasing order, so each row is sorted and can be searched for the
    // points to the right of a given one.
    std::map<double, std::vector<size_t>> by_top;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        by_top[it->first.second].push_back(sorted.size());
        sorted.push_back(it);
    }
    // Equal coordinates are not enough: two collinear edges with a gap between them give aligned
    // points with no ruling from one to the other. The points must lie on a common edge.
    auto connects = [&](size_t a, size_t b) {
        const Point& pa = sorted[a]->first;
        const Point& pb = sorted[b]->first;
        if (pa.first == pb.first && share(sorted[a]->second.v, sorted[b]->second.v)) return true;
        if (pa.second == pb.second && share(sorted[a]->second.h, sorted[b]->second.h)) return true;
        return false;
    };
    // Exact comparison works because the corner sought is put together from coordinates of
    // existing points.
    auto index_of = [&](const Point& p) -> std::optional<size_t> {
        auto pos = std::lower_bound(sorted.begin(), sorted.end(), p,
                                    [](const auto& s, const Point& q) { return s->first < q; });
        if (pos == sorted.end() || (*pos)->first != p) return std::nullopt;
        return static_cast<size_t>(pos - sorted.begin());
    };

    // The smallest cell with each point as its top-left corner.
    std::vector<CellBox> cells;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Point& p = sorted[i]->first;
        const std::vector<size_t>& row = by_top[p.second];
        auto right_begin = std::upper_bound(row.begin(), row.end(), i);
        bool found = false;
        // Points with the same x follow one another from top to bottom. The nearest point below is
        // tried with the points to the right, nearest first, before going further down. With
        // verticals at 0, 50 and 100 and horizontals at 0, 20 and 40, the point (0, 0) gives the
        // cell 0 to 50 by 0 to 20. If the vertical at 50 begins only at top 20, the cell reaches
        // to 100 instead.
        for (size_t b = i + 1; b < sorted.size() && sorted[b]->first.first == p.first && !found; ++b) {
            budget.spend(1);
            if (!connects(i, b)) continue;
            for (auto r = right_begin; r != row.end(); ++r) {
                budget.spend(1);
                if (!connects(i, *r)) continue;
                Point corner(sorted[*r]->first.first, sorted[b]->first.second);
                std::optional<size_t> c = index_of(corner);
                if (c && connects(*c, *r) && connects(*c, b)) {
                    cells.push_back(CellBox{p.first, p.second, corner.first, corner.second});
                    found = true;
                    break;
                }
            }
        }
    }

    // Cells sharing a corner belong to one table.
    UnionFind groups(cells.size());
    // Remembers the first cell seen at each corner; later cells with that corner are united with
    // it, which links whole tables through neighbours.
    std::map<Point, size_t> corner_owner;
    for (size_t c = 0; c < cells.size(); ++c) {
        const CellBox& box = cells[c];
        for (Point corner : {Point(box.x0, box.top), Point(box.x0, box.bottom), Point(box.x1, box.top),
                             Point(box.x1, box.bottom)}) {
            auto [it, inserted] = corner_owner.emplace(corner, c);
            if (!inserted) groups.unite(it->second, c);
        }
    }
    std::map<size_t, std::vector<CellBox>> by_root;
    for (size_t c = 0; c < cells.size(); ++c) by_root[groups.find(c)].push_back(cells[c]);
    // A group of a single cell, such as a plain frame around text, is not taken as a table.
    std::vector<std::vector<CellBox>> tables;
    for (auto& [root, table] : by_root)
        if (table.size() > 1) tables.push_back(std::move(table));
    // The smallest top, then left, over the cells of a table. Reading t[0] is fine because groups
    // of fewer than two cells were dropped.
    auto key = [](const std::vector<CellBox>& t) {
        std::pair<double, double> best(t[0].top, t[0].x0);
        for (const CellBox& c : t) best = std::min(best, std::pair(c.top, c.x0));
        return best;
    };
    std::stable_sort(tables.begin(), tables.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return tables;
}

std::vector<std::vector<std::optional<CellBox>>> table_rows(const std::vector<CellBox>& cells) {
    std::vector<double> tops, lefts;
    for (const CellBox& c : cells) {
        tops.push_back(c.top);
        lefts.push_back(c.x0);
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    std::vector<std::vector<std::optional<CellBox>>> rows(tops.size(),
                                                          std::vector<std::optional<CellBox>>(lefts.size()));
    // The grid has one row per distinct top and one column per distinct left, and a cell fills
    // only the slot of its top-left corner. With a cell from 0 to 100 above two cells starting at
    // 0 and 50, the upper row holds the wide cell and an absent entry. Two cells with the same
    // corner would overwrite each other, but the search yields at most one per point.
    for (const CellBox& c : cells) {
        size_t r = static_cast<size_t>(std::lower_bound(tops.begin(), tops.end(), c.top) - tops.begin());
        size_t k = static_cast<size_t>(std::lower_bound(lefts.begin(), lefts.end(), c.x0) - lefts.begin());
        rows[r][k] = c;
    }
    return rows;
}

std::vector<PdfTable> extract_page_tables(const PdfPage& page) {
    std::vector<std::vector<CellBox>> found = find_table_cells(page.edges);
    if (found.empty()) return {};

    // Characters by the vertical position of their centre.
    struct Placed {
        double cx, cy;
        const PdfChar* ch;
    };
    std::vector<Placed> placed;
    placed.reserve(page.chars.size());
    for (const PdfChar& c : page.chars) placed.push_back({(c.x0 + c.x1) / 2, (c.top + c.bottom) / 2, &c});
    // Sorted by centre height so that each cell can find its first character by binary search.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.cy < b.cy; });

    std::vector<PdfTable> tables;
    for (const std::vector<CellBox>& cells : found) {
        PdfTable table;
        for (const auto& row : table_rows(cells)) {
            PdfTableRow out;
            out.reserve(row.size());
            for (const std::optional<CellBox>& cell : row) {
                // Absent and empty stay distinct: a slot without a cell gives no value, a cell
                // without characters gives an empty string.
                if (!cell) {
                    out.emplace_back(std::nullopt);
                    continue;
                }
                // The ranges below include the top and left borders but not the bottom and right
                // ones, so a centre exactly on a shared border goes to one cell. A character from
                // x 48 to 54 has its centre at 51 and belongs to the cell starting at 50. The
                // pointers lead into one vector, so sorting them restores content order.
                std::vector<const PdfChar*> inside;
                auto it = std::lower_bound(placed.begin(), placed.end(), cell->top,
                                           [](const Placed& p, double y) { return p.cy < y; });
                for (; it != placed.end() && it->cy < cell->bottom; ++it)
                    if (it->cx >= cell->x0 && it->cx < cell->x1) inside.push_back(it->ch);
                // Keep the characters in content order, as the page has them.
                std::sort(inside.begin(), inside.end());
                out.emplace_back(chars_to_text(inside));
            }
            table.push_back(std::move(out));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::vector<PdfTable> pdf_page_tables(const PdfDocument& doc, int index) {
    PdfPage page = load_pdf_page(doc, index, PDF_EDGES);
    if (find_table_cells(page.edges).empty()) return {};
    return extract_page_tables(load_pdf_page(doc, index, PDF_EDGES | PDF_CHARS));
}

}  // namespace recon
