#include "pdf_extractor/pdf_document.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "workbook/unicode_text.h"
#include "workbook/work_limits.h"

namespace recon {

struct PdfHandle {
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
    size_t work = 0;  // drawing work of every page loaded so far
};

void PdfHandleDeleter::operator()(PdfHandle* handle) const {
    if (handle->ctx) {
        fz_drop_document(handle->ctx, handle->doc);
        fz_drop_context(handle->ctx);
    }
    delete handle;
}

namespace {

// Two ends of a segment closer than this on one axis make it straight.
constexpr double STRAIGHT_TOLERANCE = 0.01;
// MuPDF keeps fonts and resources cached per context; one document's worth
// is plenty.
constexpr size_t STORE_SIZE = 64u << 20;

void quiet(void*, const char*) {}

std::unique_ptr<PdfHandle, PdfHandleDeleter> new_handle() {
    std::unique_ptr<PdfHandle, PdfHandleDeleter> handle(new PdfHandle);
    handle->ctx = fz_new_context(nullptr, nullptr, STORE_SIZE);
    if (!handle->ctx) throw std::runtime_error("No se pudo iniciar el lector de PDF (memoria insuficiente).");
    // MuPDF reports repairs and oddities on stderr; the caller gets errors
    // through exceptions instead.
    fz_set_warning_callback(handle->ctx, quiet, nullptr);
    fz_set_error_callback(handle->ctx, quiet, nullptr);
    return handle;
}

void copy_message(char (&dst)[256], const char* src) {
    std::strncpy(dst, src ? src : "", sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
}

enum class OpenStatus { ok, failed, password, too_many_pages };

// Opens from a buffer (bytes) or a path (path != nullptr).
PdfDocument open_document(std::string_view bytes, const char* path) {
    auto handle = new_handle();
    fz_context* ctx = handle->ctx;
    fz_document* doc = nullptr;
    fz_buffer* buffer = nullptr;
    fz_stream* stream = nullptr;
    OpenStatus status = OpenStatus::ok;
    int pages = 0;
    char message[256] = "";
    fz_var(doc);
    fz_var(buffer);
    fz_var(stream);
    fz_var(status);
    fz_var(pages);
    fz_try(ctx) {
        if (path) {
            stream = fz_open_file(ctx, path);
        } else {
            buffer = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            stream = fz_open_buffer(ctx, buffer);
        }
        doc = &pdf_open_document_with_stream(ctx, stream)->super;
        if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, "")) {
            status = OpenStatus::password;
        } else {
            pages = fz_count_pages(ctx, doc);
            if (pages > MAX_PDF_PAGES) status = OpenStatus::too_many_pages;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) {
        status = OpenStatus::failed;
        copy_message(message, fz_caught_message(ctx));
    }
    handle->doc = doc;
    switch (status) {
        case OpenStatus::ok:
            break;
        case OpenStatus::password:
            throw std::runtime_error(
                "El PDF está protegido con contraseña. Quite la protección y vuelva a cargarlo.");
        case OpenStatus::too_many_pages:
            throw std::runtime_error("El PDF tiene demasiadas páginas (" + std::to_string(pages) +
                                     "; el máximo es " + std::to_string(MAX_PDF_PAGES) + ").");
        case OpenStatus::failed:
            if (path && std::strstr(message, "cannot open")) {
                throw std::runtime_error(std::string("No se pudo abrir el archivo PDF: ") + path);
            }
            // MuPDF's own words (English, internal) are not for the user.
            throw std::runtime_error("No se pudo leer el PDF: el archivo está dañado o no es un PDF válido.");
    }
    PdfDocument out;
    out.handle = std::move(handle);
    out.page_count = pages;
    return out;
}

// ---- One pass over the page: paths, text, and the work it costs ------------

struct Segment {
    fz_point a, b;
};

// Why a page was stopped before its end.
enum class Stop { none, glyphs, work, document, failed };

// What the device collects and counts. Everything the interpreter hands to
// the device is counted as it comes, so a page that draws the same text or
// form thousands of times is stopped at once instead of after it has been
// stored.
struct PageSink {
    bool want_paths = false;
    fz_device* text = nullptr;  // the structured-text device, when characters are wanted
    std::vector<Segment> segments;
    bool paths_overflow = false;
    int tile_depth = 0;
    size_t glyphs = 0;
    size_t work = 0;
    size_t* document_work = nullptr;  // shared by every page of the document
    Stop stop = Stop::none;
    fz_cookie* cookie = nullptr;
};

struct PageDevice {
    fz_device base;
    PageSink* sink;
};

PageSink* sink_of(fz_device* dev) { return reinterpret_cast<PageDevice*>(dev)->sink; }

void halt(PageSink* sink, Stop why) {
    if (sink->stop == Stop::none) sink->stop = why;
    sink->cookie->abort = 1;  // the interpreter checks it between operators
}

// Counts `units` of work; false once the page has to stop.
bool charge(PageSink* sink, size_t units) {
    if (sink->stop != Stop::none) return false;
    sink->work += units;
    *sink->document_work += units;
    if (sink->work > MAX_PAGE_WORK) halt(sink, Stop::work);
    else if (*sink->document_work > MAX_DOCUMENT_WORK) halt(sink, Stop::document);
    return sink->stop == Stop::none;
}

size_t glyph_count(const fz_text* text) {
    size_t n = 0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next)
        n += span->len > 0 ? static_cast<size_t>(span->len) : 0;
    return n;
}

// Counts a text object's glyphs; false once the page has to stop.
bool charge_glyphs(PageSink* sink, const fz_text* text) {
    size_t n = glyph_count(text);
    if (!charge(sink, 1 + n)) return false;
    sink->glyphs += n;
    if (sink->glyphs > MAX_PAGE_CHARS) {
        halt(sink, Stop::glyphs);
        return false;
    }
    return true;
}

struct PathWalk {
    PageSink* sink;
    fz_matrix ctm;
    fz_point current;
    fz_point start;
};

void add_segment(PathWalk* w, fz_point a, fz_point b) noexcept {
    PageSink* sink = w->sink;
    if (sink->paths_overflow || sink->stop != Stop::none) return;
    if (sink->segments.size() >= MAX_PAGE_SEGMENTS) {
        sink->paths_overflow = true;
        halt(sink, Stop::failed);
        return;
    }
    try {
        sink->segments.push_back({fz_transform_point(a, w->ctm), fz_transform_point(b, w->ctm)});
    } catch (...) {
        halt(sink, Stop::failed);
    }
}

void walk_moveto(fz_context*, void* arg, float x, float y) {
    auto* w = static_cast<PathWalk*>(arg);
    w->current = w->start = fz_make_point(x, y);
}

void walk_lineto(fz_context*, void* arg, float x, float y) {
    auto* w = static_cast<PathWalk*>(arg);
    fz_point p = fz_make_point(x, y);
    add_segment(w, w->current, p);
    w->current = p;
}

void walk_curveto(fz_context*, void* arg, float, float, float, float, float x3, float y3) {
    // Curves are no ruling lines; only the pen moves.
    static_cast<PathWalk*>(arg)->current = fz_make_point(x3, y3);
}

void walk_closepath(fz_context*, void* arg) {
    auto* w = static_cast<PathWalk*>(arg);
    if (w->current.x != w->start.x || w->current.y != w->start.y) add_segment(w, w->current, w->start);
    w->current = w->start;
}

void walk_quadto(fz_context*, void* arg, float, float, float x2, float y2) {
    static_cast<PathWalk*>(arg)->current = fz_make_point(x2, y2);
}

void walk_curvetov(fz_context*, void* arg, float, float, float x3, float y3) {
    static_cast<PathWalk*>(arg)->current = fz_make_point(x3, y3);
}

void walk_curvetoy(fz_context*, void* arg, float, float, float x3, float y3) {
    static_cast<PathWalk*>(arg)->current = fz_make_point(x3, y3);
}

void walk_rectto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
    auto* w = static_cast<PathWalk*>(arg);
    fz_point p[4] = {fz_make_point(x1, y1), fz_make_point(x2, y1), fz_make_point(x2, y2), fz_make_point(x1, y2)};
    for (int i = 0; i < 4; ++i) add_segment(w, p[i], p[(i + 1) % 4]);
    w->current = w->start = p[0];
}

const fz_path_walker PATH_WALKER = {
    walk_moveto, walk_lineto, walk_curveto, walk_closepath,
    walk_quadto, walk_curvetov, walk_curvetoy, walk_rectto,
};

void collect_path(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm) {
    PageSink* sink = sink_of(dev);
    if (!charge(sink, 1)) return;
    if (!sink->want_paths || sink->tile_depth > 0) return;  // pattern cells are no rulings
    PathWalk walk{sink, ctm, fz_make_point(0, 0), fz_make_point(0, 0)};
    fz_walk_path(ctx, path, &PATH_WALKER, &walk);
}

void dev_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                   fz_colorspace*, const float*, float, fz_color_params) {
    collect_path(ctx, dev, path, ctm);
}

void dev_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                     fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
    collect_path(ctx, dev, path, ctm);
}

void dev_clip_path(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_rect) {
    charge(sink_of(dev), 1);
}

void dev_clip_stroke_path(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix,
                          fz_rect) {
    charge(sink_of(dev), 1);
}

void dev_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params) {
    PageSink* sink = sink_of(dev);
    if (charge_glyphs(sink, text) && sink->text) fz_fill_text(ctx, sink->text, text, ctm, cs, color, alpha, params);
}

void dev_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                     fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    PageSink* sink = sink_of(dev);
    if (charge_glyphs(sink, text) && sink->text)
        fz_stroke_text(ctx, sink->text, text, stroke, ctm, cs, color, alpha, params);
}

void dev_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    PageSink* sink = sink_of(dev);
    if (charge_glyphs(sink, text) && sink->text) {
        fz_clip_text(ctx, sink->text, text, ctm, scissor);
        fz_pop_clip(ctx, sink->text);  // the text device keeps no clip stack
    }
}

void dev_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
    PageSink* sink = sink_of(dev);
    if (charge_glyphs(sink, text) && sink->text) {
        fz_clip_stroke_text(ctx, sink->text, text, stroke, ctm, scissor);
        fz_pop_clip(ctx, sink->text);
    }
}

void dev_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    PageSink* sink = sink_of(dev);
    if (charge_glyphs(sink, text) && sink->text) fz_ignore_text(ctx, sink->text, text, ctm);
}

void dev_fill_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
    charge(sink_of(dev), 1);
}

void dev_fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
    charge(sink_of(dev), 1);
}

void dev_fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                         fz_color_params) {
    charge(sink_of(dev), 1);
}

void dev_clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) { charge(sink_of(dev), 1); }

void dev_pop_clip(fz_context*, fz_device* dev) { charge(sink_of(dev), 1); }

void dev_begin_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
    charge(sink_of(dev), 1);
}

void dev_end_mask(fz_context*, fz_device* dev) { charge(sink_of(dev), 1); }

void dev_begin_group(fz_context*, fz_device* dev, fz_rect, fz_colorspace*, int, int, int, float) {
    charge(sink_of(dev), 1);
}

void dev_end_group(fz_context*, fz_device* dev) { charge(sink_of(dev), 1); }

int dev_begin_tile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
    PageSink* sink = sink_of(dev);
    charge(sink, 1);
    ++sink->tile_depth;
    return 0;
}

void dev_end_tile(fz_context*, fz_device* dev) {
    PageSink* sink = sink_of(dev);
    charge(sink, 1);
    --sink->tile_depth;
}

fz_device* new_page_device(fz_context* ctx, PageSink* sink) {
    PageDevice* dev = fz_new_derived_device(ctx, PageDevice);
    dev->base.fill_path = dev_fill_path;
    dev->base.stroke_path = dev_stroke_path;
    dev->base.clip_path = dev_clip_path;
    dev->base.clip_stroke_path = dev_clip_stroke_path;
    dev->base.fill_text = dev_fill_text;
    dev->base.stroke_text = dev_stroke_text;
    dev->base.clip_text = dev_clip_text;
    dev->base.clip_stroke_text = dev_clip_stroke_text;
    dev->base.ignore_text = dev_ignore_text;
    dev->base.fill_shade = dev_fill_shade;
    dev->base.fill_image = dev_fill_image;
    dev->base.fill_image_mask = dev_fill_image_mask;
    dev->base.clip_image_mask = dev_clip_image_mask;
    dev->base.pop_clip = dev_pop_clip;
    dev->base.begin_mask = dev_begin_mask;
    dev->base.end_mask = dev_end_mask;
    dev->base.begin_group = dev_begin_group;
    dev->base.end_group = dev_end_group;
    dev->base.begin_tile = dev_begin_tile;
    dev->base.end_tile = dev_end_tile;
    dev->sink = sink;
    return &dev->base;
}

// ---- Form nesting ----------------------------------------------------------

// The deepest chain of form XObjects reachable from a resource dictionary,
// each form counted once (its depth is remembered), stopping as soon as the
// chain passes `limit` or too many forms have been looked at. Forms without
// resources of their own use those of the content that draws them.
struct FormWalk {
    fz_context* ctx = nullptr;
    // Forms already measured: object number and depth below it. Fixed
    // arrays, as nothing here may throw a C++ exception inside MuPDF's
    // error handling.
    int nums[MAX_FORM_VISITS] = {};
    int depths[MAX_FORM_VISITS] = {};
    size_t known = 0;
    size_t visited = 0;
    bool too_deep = false;
};

int form_depth(FormWalk& walk, pdf_obj* resources, int level) {
    fz_context* ctx = walk.ctx;
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    int n = pdf_dict_len(ctx, xobjects);
    int deepest = 0;
    for (int i = 0; i < n && !walk.too_deep; ++i) {
        pdf_obj* form = pdf_dict_get_val(ctx, xobjects, i);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, form, PDF_NAME(Subtype)), PDF_NAME(Form))) continue;
        if (level + 1 > MAX_FORM_DEPTH || ++walk.visited > MAX_FORM_VISITS) {
            walk.too_deep = true;
            break;
        }
        int num = pdf_to_num(ctx, form);
        int below = -1;
        fz_var(below);
        for (size_t k = 0; k < walk.known && num > 0; ++k)
            if (walk.nums[k] == num) below = walk.depths[k];
        if (below < 0) {
            if (pdf_mark_obj(ctx, form)) continue;  // a cycle: the interpreter refuses it
            pdf_obj* own = pdf_dict_get(ctx, form, PDF_NAME(Resources));
            fz_try(ctx) below = form_depth(walk, own ? own : resources, level + 1);
            fz_always(ctx) pdf_unmark_obj(ctx, form);
            fz_catch(ctx) fz_rethrow(ctx);
            if (num > 0 && walk.known < MAX_FORM_VISITS) {
                walk.nums[walk.known] = num;
                walk.depths[walk.known] = below;
                ++walk.known;
            }
        }
        deepest = std::max(deepest, below + 1);
        if (level + deepest > MAX_FORM_DEPTH) walk.too_deep = true;
    }
    return deepest;
}

// ---- Characters -----------------------------------------------------------

enum class Direction { right, up, down, left };

Direction direction_of(fz_point dir) {
    if (std::fabs(dir.x) >= std::fabs(dir.y)) return dir.x >= 0 ? Direction::right : Direction::left;
    return dir.y < 0 ? Direction::up : Direction::down;
}

struct RawChar {
    int c;
    fz_point origin;
    fz_quad quad;
    float size;
    fz_point dir;
};

// Maps page points so that text running in `d` reads left to right.
struct Turn {
    Direction d = Direction::right;
    fz_rect page{};

    fz_point apply(fz_point p) const {
        switch (d) {
            case Direction::right: return fz_make_point(p.x - page.x0, p.y - page.y0);
            case Direction::up: return fz_make_point(page.y1 - p.y, p.x - page.x0);
            case Direction::down: return fz_make_point(p.y - page.y0, page.x1 - p.x);
            case Direction::left: return fz_make_point(page.x1 - p.x, page.y1 - p.y);
        }
        return p;
    }
    fz_point apply_vector(fz_point v) const {
        fz_point o = apply(fz_make_point(0, 0));
        fz_point e = apply(v);
        return fz_make_point(e.x - o.x, e.y - o.y);
    }
    double width() const {
        return (d == Direction::up || d == Direction::down) ? page.y1 - page.y0 : page.x1 - page.x0;
    }
    double height() const {
        return (d == Direction::up || d == Direction::down) ? page.x1 - page.x0 : page.y1 - page.y0;
    }
};

PdfChar make_char(const RawChar& raw, const Turn& turn) {
    std::array<fz_point, 4> q = {turn.apply(raw.quad.ul), turn.apply(raw.quad.ur),
                                 turn.apply(raw.quad.ll), turn.apply(raw.quad.lr)};
    double minx = q[0].x, maxx = q[0].x, miny = q[0].y, maxy = q[0].y;
    for (const fz_point& p : q) {
        minx = std::min<double>(minx, p.x);
        maxx = std::max<double>(maxx, p.x);
        miny = std::min<double>(miny, p.y);
        maxy = std::max<double>(maxy, p.y);
    }
    PdfChar ch;
    char32_t cp = raw.c < 0 ? 0xFFFD : static_cast<char32_t>(raw.c);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    ch.c = cp;
    ch.space = is_unicode_space(cp);
    ch.x0 = minx;
    ch.x1 = maxx;
    ch.across = direction_of(turn.apply_vector(raw.dir)) != Direction::right;
    if (!ch.across) {
        // The font-size box on the baseline: characters of one printed line
        // share their top whatever their ascenders.
        fz_point o = turn.apply(raw.origin);
        ch.top = o.y - raw.size;
        ch.bottom = o.y;
    } else {
        ch.top = miny;
        ch.bottom = maxy;
    }
    return ch;
}

void add_edge(std::vector<PdfEdge>& edges, fz_point a, fz_point b) {
    PdfEdge e;
    if (std::fabs(a.y - b.y) <= STRAIGHT_TOLERANCE) {
        e.vertical = false;
        e.x0 = std::min(a.x, b.x);
        e.x1 = std::max(a.x, b.x);
        e.top = e.bottom = a.y;
    } else if (std::fabs(a.x - b.x) <= STRAIGHT_TOLERANCE) {
        e.vertical = true;
        e.x0 = e.x1 = a.x;
        e.top = std::min(a.y, b.y);
        e.bottom = std::max(a.y, b.y);
    } else {
        return;  // diagonal
    }
    edges.push_back(e);
}

enum class LoadStatus { ok, failed, too_deep };

}  // namespace

PdfDocument open_pdf(std::string_view bytes) { return open_document(bytes, nullptr); }

PdfDocument open_pdf_file(const std::string& path) { return open_document({}, path.c_str()); }

PdfPage load_pdf_page(const PdfDocument& doc, int index, unsigned parts) {
    if (!doc.handle || index < 0 || index >= doc.page_count)
        throw std::out_of_range("page index out of range");
    check_work_limits();
    fz_context* ctx = doc.handle->ctx;
    fz_document* fdoc = doc.handle->doc;
    fz_cookie cookie;
    std::memset(&cookie, 0, sizeof cookie);
    PageSink sink;
    sink.want_paths = (parts & PDF_EDGES) != 0;
    sink.document_work = &doc.handle->work;
    sink.cookie = &cookie;
    auto walk = std::make_unique<FormWalk>();
    walk->ctx = ctx;
    fz_page* page = nullptr;
    fz_device* dev = nullptr;
    fz_stext_page* text = nullptr;
    fz_rect bounds = fz_empty_rect;
    LoadStatus status = LoadStatus::ok;
    fz_var(page);
    fz_var(dev);
    fz_var(text);
    fz_var(status);
    fz_try(ctx) {
        page = fz_load_page(ctx, fdoc, index);
        bounds = fz_bound_page(ctx, page);
        pdf_page* ppage = pdf_page_from_fz_page(ctx, page);
        if (ppage) form_depth(*walk, pdf_page_resources(ctx, ppage), 0);
        if (walk->too_deep) {
            status = LoadStatus::too_deep;
        } else {
            if (parts & PDF_CHARS) {
                fz_stext_options options;
                std::memset(&options, 0, sizeof options);
                options.flags =
                    FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_INHIBIT_SPACES;
                text = fz_new_stext_page(ctx, bounds);
                sink.text = fz_new_stext_device(ctx, text, &options);
            }
            dev = new_page_device(ctx, &sink);
            fz_run_page_contents(ctx, page, dev, fz_identity, &cookie);
            fz_close_device(ctx, dev);
            if (sink.text) fz_close_device(ctx, sink.text);
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_device(ctx, sink.text);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        status = LoadStatus::failed;
    }

    // From here on only plain C structures are read; MuPDF calls nothing that
    // can throw, so C++ code is safe.
    struct TextGuard {
        fz_context* ctx;
        fz_stext_page* text;
        ~TextGuard() { fz_drop_stext_page(ctx, text); }
    } guard{ctx, text};

    const std::string page_name = "la página " + std::to_string(index + 1) + " del PDF";
    if (status == LoadStatus::too_deep)
        throw std::runtime_error("No se pudo leer " + page_name +
                                 ": anida demasiados objetos de formulario (más de " +
                                 std::to_string(MAX_FORM_DEPTH) + " niveles).");
    // A page stopped for its size gives the reason, whatever error the
    // interrupted interpreter reported.
    if (sink.paths_overflow)
        throw std::runtime_error("No se pudo leer " + page_name + ": tiene demasiados trazos.");
    switch (sink.stop) {
        case Stop::glyphs:
            throw std::runtime_error("No se pudo leer " + page_name + ": tiene demasiados caracteres.");
        case Stop::work:
            throw std::runtime_error("No se pudo leer " + page_name +
                                     ": es demasiado compleja (dibuja demasiados objetos).");
        case Stop::document:
            throw std::runtime_error(
                "No se pudo leer el PDF: es demasiado complejo (sus páginas dibujan demasiados objetos en "
                "total); se detuvo en " + page_name + ".");
        case Stop::failed:
            throw std::bad_alloc();
        case Stop::none:
            break;
    }
    if (status == LoadStatus::failed)
        throw std::runtime_error("No se pudo leer " + page_name + ": su contenido está dañado.");

    std::vector<RawChar> raw;
    size_t counts[4] = {0, 0, 0, 0};
    if (text) {
        for (fz_stext_block* block = text->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                    if (raw.size() >= MAX_PAGE_CHARS)
                        throw std::runtime_error("No se pudo leer " + page_name + ": tiene demasiados caracteres.");
                    raw.push_back({ch->c, ch->origin, ch->quad, ch->size, line->dir});
                    if (!is_unicode_space(static_cast<char32_t>(ch->c < 0 ? 0 : ch->c)))
                        ++counts[static_cast<int>(direction_of(line->dir))];
                }
            }
        }
    }

    // Turn the page when most of its text runs another way than left to right.
    Turn turn;
    turn.page = bounds;
    size_t best = counts[0];
    for (int d = 1; d < 4; ++d) {
        if (counts[d] > best) {
            best = counts[d];
            turn.d = static_cast<Direction>(d);
        }
    }

    PdfPage out;
    out.number = index + 1;
    out.width = turn.width();
    out.height = turn.height();
    out.chars.reserve(raw.size());
    for (const RawChar& r : raw) out.chars.push_back(make_char(r, turn));
    out.edges.reserve(sink.segments.size());
    for (const Segment& s : sink.segments) add_edge(out.edges, turn.apply(s.a), turn.apply(s.b));
    return out;
}

}  // namespace recon
