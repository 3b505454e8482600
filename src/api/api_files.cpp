/*
 * Loads a window from an uploaded file, reads a loaded sheet again under another mapping or header
 * row, and returns the stored reading report. An upload takes two steps: prepare_upload decodes
 * and reads the file and writes the whole reply without the state, then store_upload swaps the
 * finished window in. api_set_mapping works on the state itself, so its checks and its reading
 * come before its first assignment. Both kinds of change reset the matches, note in the change log
 * what the page must fetch again, and return an ActionRecord for the caller to save.
 */
#include <cctype>
#include <optional>
#include <string_view>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "api/api.h"
#include "api/json_writer.h"
#include "api/export_names.h"
#include "session/file_hash.h"
#include "api/request_fields.h"
#include "state/window_file.h"
#include "workbook/workbook_format.h"
#include "intake/column_mapping.h"
#include "intake/prepare_records.h"
#include "workbook/work_limits.h"
#include "intake/sheet_reading.h"
#include "workbook/header_rows.h"
#include "workbook/workbook_reader.h"

namespace recon {

namespace {

// A file that could not be read, in the upload's wire form: 500 with the
// reader's message after a prefix that names what the file is.
Reply unreadable_reply(std::string_view bytes, const std::string& why) {
    std::fprintf(stderr, "Upload failed: %s\n", why.c_str());
    // The prefix follows the content, not the name: a PDF uploaded under an .xlsx name still gets
    // the PDF text.
    return json_error(
        500, std::string(is_pdf_content(bytes) ? "Error al procesar el PDF: " : "Error al procesar Excel: ") + why);
}

// At most five rows; each column name maps to the text form of its cell.
// Repeated names give one key where the first stands, holding the last cell.
void write_preview(JsonWriter& w, const CellTable& table) {
    std::vector<std::string> keys;
    std::vector<size_t> source;  // column whose cell each key shows
    std::unordered_map<std::string, size_t> seen;
    for (size_t c = 0; c < table.column_count(); ++c) {
        // `seen` maps a name to its place in `keys`. With columns A, B, A the third emplace finds
        // A at place 0, so source goes from {0, 1} to {2, 1}: A keeps its first position but shows
        // the cell of column 2.
        auto [it, fresh] = seen.emplace(table.columns[c], keys.size());
        if (fresh) {
            keys.push_back(table.columns[c]);
            source.push_back(c);
        } else {
            source[it->second] = c;
        }
    }
    w.begin_array();
    const CellTable::RowView view = table.row_view();
    size_t rows = std::min<size_t>(5, table.row_count());
    for (size_t r = 0; r < rows; ++r) {
        w.begin_object();
        for (size_t k = 0; k < keys.size(); ++k) {
            CellValue v = table.cell(r, source[k], view);
            w.key(keys[k]).string(text_form(v));
        }
        w.end_object();
    }
    w.end_array();
}

}  // namespace

// Mistakes in the request's fields throw BadRequest, while empty content, a file without sheets or
// one that cannot be read comes back in `refused`. Code that uses the result must test `refused`
// first, as store_upload does, because the window and the reply are then not filled in.
PreparedUpload prepare_upload(const Json& body, const std::string_view* raw_content, const WorkLimits& limits) {
    require_object(body);
    const int n = window_number(body);
    PreparedUpload prepared;
    prepared.window = n == 1 ? Window::ledger : Window::statement;

    // The default name serves only when the key is absent, for example Archivo_2.xlsx for window
    // 2. A filename that is present but null replaces it and is then turned down as not being a
    // text.
    Json filename_value = "Archivo_" + std::to_string(n) + ".xlsx";
    if (auto it = body.find("filename"); it != body.end()) filename_value = *it;
    auto content_it = body.find("content_b64");
    // When `raw_content` is given it alone decides, and any "content_b64" in the body is ignored.
    // Without it, a missing or falsy value counts as empty and gets the 400 reply, while a truthy
    // value that is not a text throws below.
    const bool has_content =
        raw_content ? !raw_content->empty() : content_it != body.end() && json_truthy(*content_it);
    if (!has_content) {
        prepared.refused = json_error(400, "Contenido de archivo vacío.");
        return prepared;
    }

    // The request's own fields: a mistake in them is the client's.
    if (!raw_content && !content_it->is_string())
        throw BadRequest("Contenido de archivo inválido: debe ser un texto en Base64.");
    if (!filename_value.is_string()) throw BadRequest("Nombre de archivo inválido: debe ser un texto.");
    const std::string filename = filename_value.get<std::string>();
    std::shared_ptr<const std::string> bytes;
    try {
        // The decoded bytes have several owners: the hashing thread, the prepared upload and, once
        // stored, the action record. Sharing one constant copy spares duplicates and lets each
        // owner finish in its own time.
        bytes = std::make_shared<const std::string>(
            decode_base64(raw_content ? *raw_content : std::string_view(content_it->get_ref<const std::string&>())));
    } catch (const std::exception& e) {
        throw BadRequest(std::string("Contenido de archivo ilegible: ") + e.what());
    }

    try {
        // The file is read without the state: other requests go on meanwhile.
        WorkLimitsScope scope(limits);
        // The saved upload keeps these bytes; their hash is worked out on
        // another thread while this one reads the file.
        prepared.sha256 = std::async(std::launch::async, [bytes] { return sha256_hex(*bytes); });
        prepared.bytes = bytes;
        SheetSet sheets = read_window_file(*bytes, filename);
        if (sheets.empty()) {
            prepared.refused = json_error(400, "El archivo no contiene movimientos válidos.");
            return prepared;
        }

        // Only the first sheet is read into records here; the others are kept as tables for a
        // later change of sheet. The name is copied because `sheets` is moved away below.
        const std::string first_sheet = sheets.sheets.front().first;
        SheetReading reading = read_uploaded_sheet(sheets.sheets.front().second, filename, prepared.window);
        // A row below the reader's guess names the columns: that table is the sheet from now on.
        if (reading.reheaded) sheets.sheets.front().second = std::move(*reading.reheaded);

        LoadedFile& loaded = prepared.loaded;
        loaded.filename = filename;
        loaded.sheets = std::move(sheets);
        loaded.current_sheet = first_sheet;
        loaded.mapping = std::move(reading.mapping);
        loaded.records = std::move(reading.records);
        loaded.reading = std::move(reading.report);
        // Moving the table out emptied the table, not `reheaded` itself, so this test still tells
        // whether another row became the header. It must come after the sheets and the current
        // sheet are set, since df() looks in the loaded file.
        if (reading.reheaded) loaded.chosen_header_rows[first_sheet] = header_row_of(*loaded.df());

        // `sheets` and parts of `reading` have been moved from, so the reply is written from the
        // loaded file alone.
        const LoadedFile& f = loaded;
        const CellTable& stored = *f.df();
        std::string& out = prepared.reply_body;
        JsonWriter w(out);
        w.begin_object();
        w.key("success").boolean(true);
        w.key("filename").string(f.filename);
        w.key("sheet_names").begin_array();
        for (const auto& [name, t] : f.sheets.sheets) w.string(name);
        w.end_array();
        w.key("current_sheet").string(f.current_sheet);
        w.key("columns").begin_array();
        for (const auto& c : stored.columns) w.string(c);
        w.end_array();
        w.key("mapping").value(f.mapping);
        w.key("total_rows").integer(static_cast<int64_t>(stored.row_count()));
        w.key("records_count").integer(static_cast<int64_t>(f.records.size()));
        w.key("preview");
        write_preview(w, stored);
        w.key("reading").value(f.reading);
        w.end_object();
        return prepared;
    } catch (const Failure& e) {
        // Only an unreadable file becomes a reply about the file. Other kinds of Failure go on to
        // the caller, so they are not reported as a fault in the upload.
        if (e.kind != FailureKind::unreadable_file) throw;
        prepared.refused = unreadable_reply(*bytes, e.what());
        return prepared;
    } catch (const std::exception& e) {
        // Whatever the readers could not read is the file's failure.
        prepared.refused = unreadable_reply(*bytes, e.what());
        return prepared;
    }
}

// Call it once per prepared upload: it swaps the window out, moves the reply away and takes the
// hash from a future that gives its value a single time.
ActionReply store_upload(AppState& state, PreparedUpload& upload) {
    if (upload.refused) return action_refused(std::move(*upload.refused));
    // Everything is ready: store it all together, then reset every match.
    // The replaced window stays in `upload` until its owner lets it go.
    const int n = window_number(upload.window);
    // From here `upload.loaded` is the old window. That is why the record below takes the filename
    // from the state.
    std::swap(state.file(n), upload.loaded);
    state.reset_all_matches();
    state.window_replaced(n);

    ActionRecord record;
    record.action = "Carga de archivo";
    // get() waits for the hashing thread if it is still at work when the file has been read.
    record.files.emplace_back(upload.window, WindowSource{upload.bytes, upload.sha256.get()});
    record.matches_reset = true;
    record.params["ventana"] = n;
    record.params["archivo"] = state.file(n).filename;
    record.params["bytes"] = upload.bytes->size();
    return action_done(json_reply(std::move(upload.reply_body)), std::move(record));
}

ActionReply api_upload(AppState& state, const Json& body, const WorkLimits& limits) {
    PreparedUpload prepared = prepare_upload(body, nullptr, limits);
    return store_upload(state, prepared);
}

ActionReply api_upload(AppState& state, const UploadBody& body, const WorkLimits& limits) {
    PreparedUpload prepared = prepare_upload(body.fields, &body.content_b64, limits);
    return store_upload(state, prepared);
}

// Reads a sheet of a loaded window again with the given mapping, sheet or header row, each of them
// optional. A missing "file_num" means window 1. The records are replaced and the matches of both
// windows are dropped, even when the new reading gives the same rows.
ActionReply api_set_mapping(AppState& state, const Json& body) {
    require_object(body);
    auto it = body.find("file_num");
    int64_t n = 1;
    if (it != body.end()) {
        auto v = json_to_int(*it);
        if (!v) throw BadRequest("Ventana inválida: \"file_num\" debe ser 1 o 2.");
        n = *v;
    }
    // The range is tested first, so state.file() is not asked for a window other than 1 or 2. A
    // number such as 3 gets the same answer as a window with no file.
    if ((n != 1 && n != 2) || !state.file(static_cast<int>(n)).loaded())
        return action_refused(json_error(400, "Archivo no cargado"));
    LoadedFile& f = state.file(static_cast<int>(n));

    std::string sheet = f.current_sheet;
    if (auto s = body.find("sheet_name"); s != body.end()) {
        if ((s->is_array() || s->is_object()) && !s->empty())
            throw BadRequest("Nombre de hoja inválido: debe ser un texto.");
        // A sheet name the file does not have is passed over in silence, and the current sheet is
        // read again.
        if (s->is_string() && json_truthy(*s) && f.sheets.find(s->get_ref<const std::string&>()))
            sheet = s->get<std::string>();
    }
    // Without a "mapping" the reading below receives an empty object, not the window's present
    // mapping.
    Json mapping = Json::object();
    if (auto m = body.find("mapping"); m != body.end()) {
        if (!m->is_object()) throw BadRequest("El mapeo de columnas debe ser un objeto.");
        // Checked once here: the reading below takes it as valid.
        parse_column_mapping(*m);
        mapping = *m;
    }

    const CellTable* table = f.sheets.find(sheet);
    if (!table) throw std::runtime_error("la hoja actual no existe: " + sheet);

    // "header_row": the 1-based row of the sheet (as read) that names the
    // columns; the mapping is then detected anew for the new names.
    std::optional<size_t> header_row;
    // On a sheet whose limit is 10, values 1 to 10 are accepted and become 0 to 9, so
    // "header_row": 5 reaches the reader as 4. A null counts as not given.
    if (auto h = body.find("header_row"); h != body.end() && !h->is_null()) {
        auto v = json_to_int(*h);
        if (!v || *v < 1 || static_cast<uint64_t>(*v) > header_row_limit(*table))
            return action_refused(json_error(400, "Fila de encabezado inválida: debe ser una fila de la hoja, de 1 a " +
                                                      std::to_string(header_row_limit(*table)) + "."));
        header_row = static_cast<size_t>(*v - 1);
    }
    // The earlier header report belongs to one sheet, so it is handed on only when that sheet is
    // read again; otherwise the reader gets a null.
    const Json previous_header =
        sheet == f.current_sheet && f.reading.is_object() && f.reading.contains("header") ? f.reading["header"]
                                                                                            : Json();
    SheetReading reading = reread_sheet(*table, mapping, header_row, f.filename,
                                        n == 1 ? Window::ledger : Window::statement, previous_header);

    // The same table read again into the same rows changes only some
    // columns: the page then reads just those.
    const bool same_table = sheet == f.current_sheet && !reading.reheaded;
    // Nothing in the window has changed up to this point, so a refusal or an exception above
    // leaves it as it was. Keep new checks above this line.
    if (reading.reheaded) {
        for (auto& [name, t] : f.sheets.sheets)
            if (name == sheet) t = std::move(*reading.reheaded);
        f.chosen_header_rows[sheet] = *header_row;
    }
    f.current_sheet = sheet;
    f.mapping = std::move(reading.mapping);
    // The old records are kept aside for the comparison with the new ones below.
    RecordList before = std::exchange(f.records, std::move(reading.records));
    f.reading = std::move(reading.report);
    state.reset_all_matches();
    // If the rows can be matched up, only the rewritten columns are logged and the page keeps its
    // rows. A different sheet, a new header row or no such list of columns logs the whole window
    // as replaced, which makes the page load it again.
    const auto rewritten = same_table ? rewritten_columns(before, f.records) : std::nullopt;
    if (rewritten) state.changes.columns_rewritten(static_cast<int>(n), *rewritten);
    else state.window_replaced(static_cast<int>(n));

    // Compensated summation keeps small amounts from being lost beside large ones. The flag passed
    // with the total marks a sum over no records, which a plain 0 could not tell from amounts that
    // add up to zero.
    NeumaierSum total;
    for (const auto& r : f.records) total.add(r.abs_amount);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("records_count").integer(static_cast<int64_t>(f.records.size()));
    w.key("total_amount").number(SumValue{total.value(), total.count == 0});
    if (header_row) {
        // The new names, the mapping detected for them and the new preview.
        const CellTable& stored = *f.df();
        w.key("columns").begin_array();
        for (const auto& c : stored.columns) w.string(c);
        w.end_array();
        w.key("mapping").value(f.mapping);
        w.key("total_rows").integer(static_cast<int64_t>(stored.row_count()));
        w.key("preview");
        write_preview(w, stored);
        w.key("reading").value(f.reading);
    }
    w.end_object();

    ActionRecord record;
    record.action = "Cambio de hoja o columnas";
    record.reread = n == 1 ? Window::ledger : Window::statement;
    record.matches_reset = true;
    record.params["ventana"] = n;
    record.params["hoja"] = f.current_sheet;
    record.params["mapeo"] = f.mapping;
    return action_done(json_reply(std::move(out)), std::move(record));
}

Reply api_reading(const AppState& state, std::string_view query) {
    std::string raw = query_parameter(query, "file_num");
    if (raw.empty()) raw = "1";
    auto n = parse_decimal_int(raw);
    if (!n || (*n != 1 && *n != 2)) return json_error(400, "Ventana inexistente: file_num debe ser 1 o 2");
    const LoadedFile& f = state.file(static_cast<int>(*n));
    // The report is copied out as stored; no sheet is read again for this request.
    if (!f.loaded() || !f.reading.is_object()) return json_error(400, "Archivo no cargado");
    std::string out;
    JsonWriter w(out);
    w.value(f.reading);
    return json_reply(std::move(out));
}

}  // namespace recon
