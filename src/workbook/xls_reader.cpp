// Legacy .xls workbooks: a BIFF8 ("Workbook") or BIFF5 ("Book") record
// stream, normally inside a compound file, read into raw sheet grids.
//
// The workbook globals come first (code page, date system, number formats,
// cell formats, shared strings, the sheet list); each sheet's records follow
// at the offset its BOUNDSHEET record gives. Only worksheets are read.
#include "workbook/xls_reader.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "workbook/byte_reader.h"
#include "workbook/compound_file.h"
#include "workbook/number_format.h"
#include "workbook/raw_sheet_builder.h"
#include "workbook/rk_number.h"
#include "workbook/work_limits.h"

namespace recon {

namespace {

// Record types.
constexpr uint16_t REC_BLANK2 = 0x0001;
constexpr uint16_t REC_INTEGER = 0x0002;  // BIFF2 layout, seen in some BIFF5 writers' output
constexpr uint16_t REC_FORMULA = 0x0006;
constexpr uint16_t REC_EOF = 0x000A;
constexpr uint16_t REC_DATEMODE = 0x0022;
constexpr uint16_t REC_FILEPASS = 0x002F;

// What to do with a workbook saved with a password to open.
constexpr const char* REMOVE_PASSWORD =
    " Ábralo en Excel, quite la contraseña (Archivo > Información > Proteger libro > Cifrar con contraseña, "
    "dejándola vacía), guárdelo y vuelva a cargarlo.";
constexpr uint16_t REC_CONTINUE = 0x003C;
constexpr uint16_t REC_CODEPAGE = 0x0042;
constexpr uint16_t REC_BOUNDSHEET = 0x0085;
constexpr uint16_t REC_MULRK = 0x00BD;
constexpr uint16_t REC_MULBLANK = 0x00BE;
constexpr uint16_t REC_RSTRING = 0x00D6;
constexpr uint16_t REC_XF = 0x00E0;
constexpr uint16_t REC_MERGEDCELLS = 0x00E5;
constexpr uint16_t REC_SST = 0x00FC;
constexpr uint16_t REC_LABELSST = 0x00FD;
constexpr uint16_t REC_BLANK = 0x0201;
constexpr uint16_t REC_NUMBER = 0x0203;
constexpr uint16_t REC_LABEL = 0x0204;
constexpr uint16_t REC_BOOLERR = 0x0205;
constexpr uint16_t REC_STRING = 0x0207;
constexpr uint16_t REC_RK = 0x027E;
constexpr uint16_t REC_FORMULA4 = 0x0406;
constexpr uint16_t REC_FORMAT = 0x041E;
constexpr uint16_t REC_BOF = 0x0809;

// BOF substream kinds.
constexpr uint16_t BOF_GLOBALS = 0x0005;
constexpr uint16_t BOF_WORKSHEET = 0x0010;

constexpr uint16_t BIFF8_VERSION = 0x0600;
constexpr uint16_t BIFF5_VERSION = 0x0500;

// Adds the prefix and the closing full stop, so `why` is a lower-case phrase without one. It never
// returns, which lets callers go on as if the check had passed.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("Archivo .xls dañado: " + why + ".");
}

struct Record {
    uint16_t type = 0;
    std::string_view data;
};

// Sequential record reader over a workbook stream.
struct RecordStream {
    std::string_view stream;
    size_t pos = 0;

    bool at_end() const { return pos >= stream.size(); }

    // Takes the record at pos and moves past it: two bytes of type, two of length, then the
    // payload. A length of 8 moves pos by 12. The subtractions are unsigned, so pos must not lie
    // beyond the stream's end; read_sheet checks a sheet's offset for this before its first call.
    Record next() {
        if (stream.size() - pos < 4) fail("cabecera de registro truncada");
        Record r;
        r.type = load_u16le(stream.data() + pos);
        uint16_t len = load_u16le(stream.data() + pos + 2);
        if (stream.size() - pos - 4 < len) fail("registro truncado");
        r.data = stream.substr(pos + 4, len);
        pos += 4 + static_cast<size_t>(len);
        return r;
    }

    bool next_is(uint16_t type) const {
        return stream.size() - pos >= 4 && load_u16le(stream.data() + pos) == type;
    }

    // The record's data followed by the data of the CONTINUE records after it.
    std::vector<std::string_view> with_continues(const Record& first) {
        std::vector<std::string_view> pieces{first.data};
        while (next_is(REC_CONTINUE)) pieces.push_back(next().data);
        return pieces;
    }
};

// Reads across a record and its CONTINUE pieces. Plain bytes flow over piece
// boundaries; the characters of a BIFF8 string that cross one restart with an
// option byte giving their width.
struct PieceReader {
    // Held by reference, so the vector must outlive the reader. It must hold at least one piece,
    // because pieces[piece] is read without a check; with_continues puts the first record's data
    // in even when that is empty.
    const std::vector<std::string_view>& pieces;
    size_t piece = 0;
    size_t pos = 0;

    explicit PieceReader(const std::vector<std::string_view>& p) : pieces(p) {}

    // Not a pure question: it steps over used-up and empty pieces, so after a false answer pos is
    // on a readable byte. u8 and skip rely on that.
    bool at_end() {
        while (pos >= pieces[piece].size() && piece + 1 < pieces.size()) {
            ++piece;
            pos = 0;
        }
        return pos >= pieces[piece].size();
    }
    uint8_t u8() {
        if (at_end()) fail("texto truncado");
        return static_cast<uint8_t>(pieces[piece][pos++]);
    }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    void skip(uint64_t n) {
        while (n > 0) {
            if (at_end()) fail("texto truncado");
            size_t take = static_cast<size_t>(std::min<uint64_t>(n, pieces[piece].size() - pos));
            pos += take;
            n -= take;
        }
    }
    // Copies count characters, switching pieces by itself. With 10 one-byte characters wanted and
    // 4 bytes left, it takes 4, reads the option byte that opens the next piece and takes the
    // other 6 at the width given there. `high` lives outside the loop so that append_utf16le can
    // carry its state from one piece to the next, and finish_utf16 closes it.
    void chars(std::string& out, size_t count, bool wide) {
        uint32_t high = 0;
        while (count > 0) {
            // at_end() is not used here, because it would move to the next piece silently and the
            // option byte would then be read as a character.
            size_t avail = pieces[piece].size() - pos;
            if (avail == 0) {
                if (piece + 1 >= pieces.size()) fail("texto truncado");
                ++piece;
                pos = 0;
                if (pieces[piece].empty()) continue;
                wide = (static_cast<uint8_t>(pieces[piece][pos++]) & 0x01) != 0;
                continue;
            }
            size_t width = wide ? 2 : 1;
            size_t n = std::min(count, avail / width);
            // One byte left for a two-byte character gives 1 / 2 = 0. Without this stop the loop
            // would make no progress.
            if (n == 0) fail("carácter partido entre registros");
            const char* p = pieces[piece].data() + pos;
            if (wide)
                append_utf16le(out, p, n, high);
            else
                append_latin1(out, std::string_view(p, n));
            pos += n * width;
            count -= n;
        }
        finish_utf16(out, high);
    }
};

// BIFF8 Unicode string: character count (8 or 16 bits), option byte, optional
// rich-text run count and phonetic block size, characters, then the runs and
// the phonetic block, which are skipped.
std::string read_biff8_string(PieceReader& r, bool short_count) {
    size_t cch = short_count ? r.u8() : r.u16();
    uint8_t flags = r.u8();
    uint16_t runs = (flags & 0x08) ? r.u16() : 0;
    uint32_t ext = (flags & 0x04) ? r.u32() : 0;
    std::string out;
    out.reserve(cch);
    r.chars(out, cch, (flags & 0x01) != 0);
    // Each formatting run takes 4 bytes, so 3 runs skip 12. In the shared string table the next
    // string starts right after these blocks, so leaving them unread would garble it.
    r.skip(static_cast<uint64_t>(runs) * 4);
    r.skip(ext);
    return out;
}

// For a string lying within one record, where no CONTINUE data follows. An offset equal to the
// data's size passes the check and then fails as truncated when the count is read.
std::string read_biff8_string(std::string_view data, size_t offset, bool short_count) {
    if (offset > data.size()) fail("texto truncado");
    std::vector<std::string_view> pieces{data.substr(offset)};
    PieceReader r(pieces);
    return read_biff8_string(r, short_count);
}

// Byte strings of BIFF5 workbooks, decoded with the workbook's code page.
struct CodepageDecoder {
    UConverter* cnv = nullptr;

    CodepageDecoder() = default;
    CodepageDecoder(const CodepageDecoder&) = delete;
    CodepageDecoder& operator=(const CodepageDecoder&) = delete;
    ~CodepageDecoder() {
        if (cnv) ucnv_close(cnv);
    }

    static std::string icu_name(uint16_t cp) {
        switch (cp) {
            case 367: return "US-ASCII";
            case 10000:
            case 32768: return "macintosh";
            case 32769: return "windows-1252";
            case 1200: return "windows-1252";  // BIFF5 has no UTF-16 byte strings
            case 874: return "windows-874";
            case 932: return "windows-932";
            case 936: return "windows-936";
            case 949: return "windows-949";
            case 950: return "windows-950";
            default: break;
        }
        // 1252 gives windows-1252, while 850, matched by no case above, gives ibm-850.
        if (cp >= 1250 && cp <= 1258) return "windows-" + std::to_string(cp);
        return "ibm-" + std::to_string(cp);
    }

    // Replaces the converter for the strings decoded from now on; those already decoded stay as
    // they are. If even windows-1252 can't be opened, cnv is left null and append falls back to
    // Latin-1.
    void set_codepage(uint16_t cp) {
        if (cnv) ucnv_close(cnv);
        cnv = nullptr;
        UErrorCode err = U_ZERO_ERROR;
        cnv = ucnv_open(icu_name(cp).c_str(), &err);
        if (U_FAILURE(err) || !cnv) {
            // An unknown code page reads as the Western default rather than
            // failing the whole workbook.
            if (cnv) ucnv_close(cnv);
            err = U_ZERO_ERROR;
            cnv = ucnv_open("windows-1252", &err);
            if (U_FAILURE(err)) cnv = nullptr;
        }
    }

    void append(std::string& out, std::string_view bytes) {
        if (bytes.empty()) return;
        if (!cnv) set_codepage(1252);
        if (!cnv) {
            append_latin1(out, bytes);
            return;
        }
        std::u16string wide(bytes.size() * 2 + 2, u'\0');
        UErrorCode err = U_ZERO_ERROR;
        int32_t n =
            ucnv_toUChars(cnv, reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                          bytes.data(), static_cast<int32_t>(bytes.size()), &err);
        if (U_FAILURE(err)) fail("texto con codificación inválida");
        // A UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair needs four for its
        // two units), so n * 3 is enough. Unpaired surrogates become U+FFFD.
        std::string utf8(static_cast<size_t>(n) * 3 + 1, '\0');
        int32_t len = 0;
        err = U_ZERO_ERROR;
        u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &len,
                           reinterpret_cast<const UChar*>(wide.data()), n, 0xFFFD, nullptr, &err);
        if (U_FAILURE(err)) fail("texto con codificación inválida");
        utf8.resize(static_cast<size_t>(len));
        out += utf8;
    }
};

// What the globals give to the sheets. read_globals fills it before any sheet is read, since cells
// refer to it by index: an XF number into xf_styles, a string number into sst. It is passed on as
// non-const because decoding a BIFF5 string uses the converter.
struct Workbook {
    bool biff8 = true;
    bool date1904 = false;
    CodepageDecoder decoder;
    std::map<uint16_t, std::string> formats;  // FORMAT records by format id
    std::vector<uint16_t> xf_formats;         // format id of each XF, in order
    std::vector<NumberStyle> xf_styles;
    SharedStrings sst;

    struct Sheet {
        std::string name;
        uint32_t offset = 0;
    };
    std::vector<Sheet> sheets;  // worksheets only

    // A string whose length is a byte (8-bit count) or a word (16-bit count).
    std::string string_at(std::string_view data, size_t offset, bool short_count) {
        if (biff8) return read_biff8_string(data, offset, short_count);
        ByteReader r(data, "texto");
        r.seek(offset);
        size_t cch = short_count ? r.u8() : r.u16();
        std::string out;
        decoder.append(out, r.bytes(cch));
        return out;
    }
};

// A built-in style wins over a FORMAT record with the same id; the record's text is classified
// when the built-in answer is general. An id with neither stays general.
NumberStyle style_of_format(const Workbook& wb, uint16_t id) {
    NumberStyle builtin = builtin_number_format_style(id);
    if (builtin != NumberStyle::general) return builtin;
    auto it = wb.formats.find(id);
    if (it != wb.formats.end()) return classify_number_format(it->second);
    return NumberStyle::general;
}

// Cells name a shared string by its position, so the strings are stored in file order with
// duplicates and empty ones kept.
void read_sst(Workbook& wb, const std::vector<std::string_view>& pieces) {
    PieceReader r(pieces);
    r.u32();  // total references
    uint32_t unique = r.u32();
    // The declared count is only a hint; the strings present are what counts.
    size_t bytes = 0;
    for (auto p : pieces) bytes += p.size();
    // An empty string still takes 3 bytes (16-bit count and option byte), so 300 bytes hold at
    // most 100 strings. Taking the smaller figure keeps a huge declared count from reserving
    // memory for nothing.
    wb.sst.strings.reserve(std::min<size_t>(unique, bytes / 3));
    for (uint32_t i = 0; i < unique && !r.at_end(); ++i)
        wb.sst.strings.push_back(read_biff8_string(r, false));
}

// Reads the globals substream; leaves `rs` after its EOF.
void read_globals(Workbook& wb, RecordStream& rs, bool stream_named_workbook) {
    // The first record must be a BOF, whose payload begins with version and substream kind. An
    // unknown version is settled by the stream's name: Workbook means BIFF8, while Book or a bare
    // stream means BIFF5.
    Record bof = rs.next();
    if (bof.type != REC_BOF || bof.data.size() < 4) {
        uint16_t t = bof.type;
        if (t == 0x0009 || t == 0x0209 || t == 0x0409)
            throw std::runtime_error(
                "El archivo .xls es de una versión de Excel demasiado antigua (BIFF2 a BIFF4) y no se puede "
                "leer.");
        fail("falta el registro BOF del libro");
    }
    uint16_t version = load_u16le(bof.data.data());
    uint16_t kind = load_u16le(bof.data.data() + 2);
    if (version == BIFF8_VERSION)
        wb.biff8 = true;
    else if (version == BIFF5_VERSION)
        wb.biff8 = false;
    else
        wb.biff8 = stream_named_workbook;
    if (kind != BOF_GLOBALS)
        throw std::runtime_error("El archivo .xls no contiene un libro de trabajo (solo una hoja suelta).");
    // A default for files without a CODEPAGE record. Strings are decoded as they are met, so a
    // code page takes effect from its own record onwards.
    if (!wb.biff8) wb.decoder.set_codepage(1252);

    bool ended = false;
    while (!rs.at_end() && !ended) {
        Record rec = rs.next();
        ByteReader r(rec.data, "registro del libro");
        switch (rec.type) {
            case REC_EOF: ended = true; break;
            case REC_FILEPASS:
                throw std::runtime_error(
                    "El archivo .xls está protegido con contraseña (cifrado) y no se puede leer." +
                    std::string(REMOVE_PASSWORD));
            case REC_CODEPAGE:
                if (!wb.biff8) wb.decoder.set_codepage(r.u16());
                break;
            case REC_DATEMODE: wb.date1904 = r.u16() == 1; break;
            case REC_FORMAT: {
                uint16_t id = r.u16();
                wb.formats[id] = wb.string_at(rec.data, 2, !wb.biff8);
                break;
            }
            case REC_XF:
                r.u16();  // font
                wb.xf_formats.push_back(r.u16());
                break;
            case REC_SST:
                // with_continues moves the stream past the CONTINUE records as well, so the loop
                // goes on at the record after the table.
                if (wb.biff8) read_sst(wb, rs.with_continues(rec));
                break;
            case REC_BOUNDSHEET: {
                uint32_t offset = r.u32();
                r.u8();  // visibility: hidden worksheets are read too
                uint8_t type = r.u8();
                std::string name = wb.string_at(rec.data, 6, true);
                if (type == 0) wb.sheets.push_back({std::move(name), offset});
                break;
            }
            default: break;
        }
    }
    if (!ended) fail("el libro termina sin registro EOF");
    wb.xf_styles.reserve(wb.xf_formats.size());
    // Done after the loop, when all FORMAT records are known, so their order relative to the XF
    // records does not matter.
    for (uint16_t f : wb.xf_formats) wb.xf_styles.push_back(style_of_format(wb, f));
}

// A sheet's cells, with number styles taken from the cell formats.
struct SheetBuilder : RawSheetBuilder {
    const Workbook& wb;

    SheetBuilder(Workbook& w, ReadBudget& b) : RawSheetBuilder(b, w.sst), wb(w) {}

    // An XF index beyond the table is passed on with the general style, so a bad index costs the
    // cell its format but not its value.
    void number_xf(uint32_t row, uint32_t col, uint16_t xf, double v) {
        number(row, col, v, xf < wb.xf_styles.size() ? wb.xf_styles[xf] : NumberStyle::general);
    }
};

struct CellRef {
    uint16_t row, col, xf;
};

// Consumes the first six bytes of a cell record, leaving the reader at the value. The LABEL case
// below passes offset 6 for the same reason.
CellRef cell_ref(ByteReader& r) {
    CellRef c;
    c.row = r.u16();
    c.col = r.u16();
    c.xf = r.u16();
    return c;
}

// Reads one sheet from its BOF to the matching EOF and hands the cells to the builder, skipping
// record types it has no case for. scan_budget is reduced here and carries over to the next sheet.
// Damage throws, so one bad sheet ends the reading of the whole workbook.
RawSheet read_sheet(Workbook& wb, std::string_view stream, const Workbook::Sheet& info, ReadBudget& budget,
                    size_t& scan_budget) {
    RecordStream rs{stream, info.offset};
    if (info.offset >= stream.size()) fail("hoja fuera del flujo del libro");
    Record bof = rs.next();
    if (bof.type != REC_BOF || bof.data.size() < 4) fail("la hoja no empieza con BOF");
    SheetBuilder b(wb, budget);
    b.sheet.name = info.name;
    b.sheet.date1904 = wb.date1904;
    if (load_u16le(bof.data.data() + 2) != BOF_WORKSHEET) return b.sheet;  // chart, macro: no cells

    int depth = 1;  // embedded charts carry their own BOF..EOF inside the sheet
    std::optional<CellRef> pending_string;
    size_t charged = rs.pos;
    while (!rs.at_end()) {
        check_work_limits();
        Record rec = rs.next();
        // Suppose charged is 1024 after a STRING record whose CONTINUE data then moved the stream
        // to 1128: an 18-byte record after it ends at 1146, and 122 bytes are charged.
        size_t used = rs.pos - charged;  // includes CONTINUE records taken last time
        charged = rs.pos;
        if (used > scan_budget) fail("hojas superpuestas en el flujo del libro");
        scan_budget -= used;

        // Counting nested BOFs tells the sheet's own EOF from a chart's: the depth goes from 1 to
        // 2 at the chart's BOF, back to 1 at its EOF, and to 0 at the sheet's. Records at depth 2
        // or more are passed over, or a chart's cell records would land in the sheet.
        if (rec.type == REC_BOF) {
            ++depth;
            continue;
        }
        if (rec.type == REC_EOF) {
            if (--depth == 0) break;
            continue;
        }
        if (depth != 1) continue;

        ByteReader r(rec.data, "registro de celda");
        switch (rec.type) {
            case REC_NUMBER: {
                CellRef c = cell_ref(r);
                b.number_xf(c.row, c.col, c.xf, r.f64());
                break;
            }
            case REC_RK: {
                CellRef c = cell_ref(r);
                b.number_xf(c.row, c.col, c.xf, decode_rk(r.u32()));
                break;
            }
            case REC_MULRK: {
                uint16_t row = r.u16();
                uint16_t col = r.u16();
                // Without this check a 4-byte record would make the unsigned subtraction below
                // wrap to a huge count.
                if (rec.data.size() < 6) fail("registro MULRK truncado");
                // Row and first column take 4 bytes, each cell 6 (XF and RK value), and the last
                // column 2. A 24-byte record gives (24 - 6) / 6 = 3 cells; with col 5 they go to
                // columns 5, 6 and 7.
                size_t n = (rec.data.size() - 6) / 6;
                for (size_t i = 0; i < n; ++i) {
                    uint16_t xf = r.u16();
                    b.number_xf(row, static_cast<uint32_t>(col + i), xf, decode_rk(r.u32()));
                }
                break;
            }
            case REC_INTEGER: {
                uint16_t row = r.u16();
                uint16_t col = r.u16();
                r.skip(3);  // cell attributes
                b.number(row, col, r.u16());
                break;
            }
            case REC_LABELSST: {
                CellRef c = cell_ref(r);
                b.shared_text(c.row, c.col, r.u32());
                break;
            }
            case REC_LABEL:
            case REC_RSTRING: {
                CellRef c = cell_ref(r);
                b.text(c.row, c.col, wb.string_at(rec.data, 6, false));
                break;
            }
            case REC_BOOLERR: {
                CellRef c = cell_ref(r);
                uint8_t value = r.u8();
                // The second byte tells whether the first is an error code or a truth value: 1
                // then 0 is true, while a nonzero second byte makes an error cell and the code
                // itself is dropped.
                if (r.u8())
                    b.error(c.row, c.col);
                else
                    b.boolean(c.row, c.col, value != 0);
                break;
            }
            case REC_FORMULA:
            case REC_FORMULA4: {
                CellRef c = cell_ref(r);
                std::string_view result = r.bytes(8);
                pending_string.reset();
                // The 8 bytes are a double unless the last two are 0xFFFF, a pattern that as a
                // double would be a NaN. In that case the first byte gives the kind of result and,
                // for booleans, the third its value.
                if (load_u16le(result.data() + 6) != 0xFFFF) {
                    b.number_xf(c.row, c.col, c.xf, load_f64le(result.data()));
                    break;
                }
                switch (static_cast<uint8_t>(result[0])) {
                    case 0: pending_string = c; break;  // text follows in a STRING record
                    case 1: b.boolean(c.row, c.col, result[2] != 0); break;
                    case 2: b.error(c.row, c.col); break;
                    case 3: b.text(c.row, c.col, std::string()); break;
                    default: break;  // no stored result
                }
                break;
            }
            case REC_STRING: {
                if (!pending_string) break;
                CellRef c = *pending_string;
                pending_string.reset();
                if (wb.biff8) {
                    std::vector<std::string_view> pieces = rs.with_continues(rec);
                    PieceReader pr(pieces);
                    b.text(c.row, c.col, read_biff8_string(pr, false));
                } else {
                    b.text(c.row, c.col, wb.string_at(rec.data, 0, false));
                }
                break;
            }
            case REC_MERGEDCELLS: {
                uint16_t count = r.u16();
                // Stops at the declared count or when fewer than the 8 bytes of a range remain,
                // whichever comes first, so an overstated count reads just the ranges present.
                for (uint16_t i = 0; i < count && r.remaining() >= 8; ++i) {
                    MergeRange m;
                    m.first_row = r.u16();
                    m.last_row = r.u16();
                    m.first_col = r.u16();
                    m.last_col = r.u16();
                    if (m.first_row <= m.last_row && m.first_col <= m.last_col) b.sheet.merges.push_back(m);
                }
                break;
            }
            case REC_BLANK:
            case REC_BLANK2:
            case REC_MULBLANK: break;  // formatting only: an empty cell
            case REC_FILEPASS:
                throw std::runtime_error(
                    "El archivo .xls está protegido con contraseña (cifrado) y no se puede leer." +
                    std::string(REMOVE_PASSWORD));
            default: break;
        }
        // A STRING record belongs to the formula just before it (possibly
        // after its shared-formula or array records); any other cell ends the wait.
        if (rec.type != REC_FORMULA && rec.type != REC_FORMULA4 && rec.type != REC_STRING &&
            rec.type != 0x04BC && rec.type != 0x0221 && rec.type != 0x0236 && rec.type != REC_CONTINUE)
            pending_string.reset();
    }
    return b.sheet;
}

// The BIFF stream of a compound file, or the bytes themselves when they are
// a bare BIFF stream.
std::string workbook_stream(std::string_view bytes, bool& named_workbook) {
    // The flag is set just for a stream named Workbook; read_globals uses it when the BOF's
    // version is unknown.
    named_workbook = false;
    if (!is_compound_file(bytes)) {
        if (bytes.size() >= 4) {
            uint16_t t = load_u16le(bytes.data());
            // The older BOF types are let through as well, so that read_globals can name the real
            // reason, a version too old, instead of an invalid file.
            if (t == REC_BOF || t == 0x0009 || t == 0x0209 || t == 0x0409) return std::string(bytes);
        }
        throw std::runtime_error("El archivo no es un libro de Excel .xls válido.");
    }
    CompoundFile cf = open_compound_file(bytes);
    if (auto i = find_root_stream(cf, "Workbook")) {
        named_workbook = true;
        return read_compound_stream(cf, *i);
    }
    if (auto i = find_root_stream(cf, "Book")) return read_compound_stream(cf, *i);
    // A newer Excel workbook saved with a password to open has this form: a compound file wrapping
    // the encrypted package, with no Workbook stream.
    if (find_root_stream(cf, "EncryptedPackage"))
        throw std::runtime_error("El libro está protegido con contraseña (cifrado) y no se puede leer." +
                    std::string(REMOVE_PASSWORD));
    throw std::runtime_error("El archivo OLE2 no contiene un libro de Excel (falta el flujo Workbook).");
}

}  // namespace

std::vector<RawSheet> read_xls_sheets(std::string_view bytes) {
    bool named_workbook = false;
    // Must stay alive until the sheets are read, because the record readers hold views into it.
    std::string stream = workbook_stream(bytes, named_workbook);
    RecordStream rs{stream, 0};
    Workbook wb;
    read_globals(wb, rs, named_workbook);

    ReadBudget budget;
    // Sheets occupy disjoint parts of the stream after the globals; a file
    // whose sheets overlap could otherwise make us scan the same records
    // again and again.
    size_t scan_budget = stream.size() - rs.pos;
    std::vector<RawSheet> out;
    out.reserve(wb.sheets.size());
    for (const auto& info : wb.sheets) out.push_back(read_sheet(wb, stream, info, budget, scan_budget));
    return out;
}

}  // namespace recon
