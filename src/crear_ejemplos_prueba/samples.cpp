/*
 * Builds two small example tables, a company ledger and a bank statement, and saves each as an
 * .xlsx workbook. generate_samples passes each table to write_sample, which reserves a temporary
 * name beside the target, has write_workbook fill it, and renames it over the target. A failure at
 * any step is thrown as an exception, and the temporary file is removed on the way out. The two
 * tables are built to match each other, so a change to an amount or reference in one usually needs
 * the same change in the other.
 */
#include "crear_ejemplos_prueba/samples.h"
#include "workbook/utf8_path.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <xlsxwriter.h>

namespace recon {

namespace {

// A text cell or a number cell.
using SampleCell = std::variant<std::string, double>;

// Each row holds its cells in the order of the headers; nothing checks that the lengths agree.
struct SampleSheet {
    std::vector<std::string> headers;
    std::vector<std::vector<SampleCell>> rows;
};

// Dates and references are texts on purpose: the files show how the reader
// treats dates written as text and references made of digits.
SampleSheet ledger_sheet() {
    using S = std::string;
    // Money in goes under Debe and money out under Haber, with 0 in the other column. Cheques 1201
    // to 1203 are separate rows here, but the bank shows them as one deposit: 150000 + 250000 +
    // 100000 = 500000. Cheque 4406 and adjustment AJ-01 have no bank row, so they stay unmatched.
    return {
        {"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"},
        {
            {S("02/09/2025"), 101.0, S("Cobranza Factura A-0012 Cliente Orbez"), S("REC-901"), 450000.0, 0.0},
            {S("03/09/2025"), 102.0, S("Pago Proveedor Distribuidora Norte Ch. #4401"), S("4401"), 0.0, 125000.0},
            {S("04/09/2025"), 103.0, S("Pago Proveedor Aceros SA Ch. #4402"), S("4402"), 0.0, 89400.5},
            {S("05/09/2025"), 104.0, S("Transferencia Recibida Servicios Web"), S("TRF-8821"), 320000.0, 0.0},
            {S("08/09/2025"), 105.0, S("Dep\u00f3sito Cheque Cartera #1201 (Lote)"), S("1201"), 150000.0, 0.0},
            {S("08/09/2025"), 106.0, S("Dep\u00f3sito Cheque Cartera #1202 (Lote)"), S("1202"), 250000.0, 0.0},
            {S("08/09/2025"), 107.0, S("Dep\u00f3sito Cheque Cartera #1203 (Lote)"), S("1203"), 100000.0, 0.0},
            {S("10/09/2025"), 108.0, S("Pago Honorarios Profesionales Ch. #4403"), S("4403"), 0.0, 75000.0},
            {S("12/09/2025"), 109.0, S("Pago Alquiler Oficinas Ch. #4404"), S("4404"), 0.0, 620000.0},
            {S("15/09/2025"), 110.0, S("Cobranza Mostrador Efectivo/Chq"), S("REC-905"), 185200.0, 0.0},
            {S("18/09/2025"), 111.0, S("Pago Suministros Ch. #4405"), S("4405"), 0.0, 43150.25},
            {S("22/09/2025"), 112.0, S("Cheque Emitido no presentado a\u00fan Ch. #4406"), S("4406"), 0.0, 98000.0},
            {S("25/09/2025"), 113.0, S("Ajuste Contable Comisiones Pendientes"), S("AJ-01"), 0.0, 12500.0},
        }};
}

// Uses one signed amount where the ledger has two columns: 125000 under Haber for cheque 4401 is
// -125000 here. Rows that match carry the ledger's date or one up to two days later. The tax row
// IMP-DEB and the fee row MANT-CTA exist only on this side.
SampleSheet bank_sheet() {
    using S = std::string;
    return {
        {"Fecha_Operacion", "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"},
        {
            {S("02/09/2025"), S("REC-901"), S("DEPOSITO EN EFECTIVO TICKET 7712"), 450000.0},
            {S("04/09/2025"), S("4401"), S("PAGO CHEQUE CAMARA 00004401"), -125000.0},
            {S("05/09/2025"), S("4402"), S("PAGO CHEQUE CLEARING 00004402"), -89400.5},
            {S("05/09/2025"), S("TRF-8821"), S("CREDITO TRANSFERENCIA INMEDIATA COELSA"), 320000.0},
            {S("09/09/2025"), S("DEP-LOTE-88"), S("DEPOSITO TOTAL LOTE 3 VALORES (150k + 250k + 100k)"), 500000.0},
            {S("11/09/2025"), S("4403"), S("DEBITO CHEQUE 00004403"), -75000.0},
            {S("14/09/2025"), S("4404"), S("DEBITO CHEQUE 00004404"), -620000.0},
            {S("16/09/2025"), S("REC-905"), S("DEPOSITO SUCURSAL TIK 9941"), 185200.0},
            {S("19/09/2025"), S("4405"), S("PAGO CHEQUE 00004405"), -43150.25},
            {S("28/09/2025"), S("IMP-DEB"), S("IMPUESTO LEY 25413 DEB.CRED."), -8340.0},
            {S("30/09/2025"), S("MANT-CTA"), S("COMISION MANTENIMIENTO CUENTA CORRIENTE"), -15600.0},
        }};
}

// Turns a libxlsxwriter error code into an exception that names the file. It must not be called
// while a workbook is still open, since throwing would skip workbook_close and leak it.
void check(lxw_error err, const std::filesystem::path& path) {
    if (err != LXW_NO_ERROR)
        throw std::runtime_error("No se pudo escribir " + utf8_text(path) + ": " + lxw_strerror(err));
}

// Writes the workbook to `path` with libxlsxwriter.
void write_workbook(const SampleSheet& sheet, const std::filesystem::path& path) {
    // libxlsxwriter opens the file by its narrow name (UTF-8 on Windows too,
    // where the program runs with UTF-8 as its code page).
    const std::string name = utf8_text(path);
    lxw_workbook* wb = workbook_new(name.c_str());
    if (!wb) throw std::runtime_error("No se pudo crear " + utf8_text(path));
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format* header = workbook_add_format(wb);
    // Both objects belong to the workbook, so closing it is the only cleanup needed before
    // throwing.
    if (!ws || !header) {
        workbook_close(wb);
        throw std::runtime_error("No se pudo crear la hoja de " + utf8_text(path));
    }
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_TOP);

    // The first error stops all the loops and is kept until the workbook has been closed.
    lxw_error err = LXW_NO_ERROR;
    for (size_t c = 0; c < sheet.headers.size() && err == LXW_NO_ERROR; ++c)
        err = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.headers[c].c_str(), header);
    for (size_t r = 0; r < sheet.rows.size() && err == LXW_NO_ERROR; ++r) {
        // Row 0 holds the headers, so data row 0 goes to sheet row 1.
        const auto row = static_cast<lxw_row_t>(r + 1);
        const auto& cells = sheet.rows[r];
        for (size_t c = 0; c < cells.size() && err == LXW_NO_ERROR; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            // The type held by the variant decides the cell type: the reference "4401" stays text,
            // while the entry number 101.0 becomes a number.
            if (const auto* text = std::get_if<std::string>(&cells[c]))
                err = worksheet_write_string(ws, row, col, text->c_str(), nullptr);
            else
                err = worksheet_write_number(ws, row, col, std::get<double>(cells[c]), nullptr);
        }
    }
    // libxlsxwriter assembles and writes the file at this point, so a full disk or an unwritable
    // path may only show up in this result.
    lxw_error closed = workbook_close(wb);  // frees wb in every case
    // The cell error comes first, as it happened earlier and may be the cause of the other.
    check(err, path);
    check(closed, path);
}

// Reserves a fresh file name beside `target` (created empty with the usual
// permissions), so that the workbook is complete before it takes the
// target's name.
std::filesystem::path reserve_temporary(const std::filesystem::path& target) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        // Process id and nine padded digits: process 321 drawing 42 gives ".321.000000042.tmp".
        // The longest result fits well within 64 bytes.
        std::snprintf(suffix, sizeof suffix, ".%ld.%09llu.tmp", static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(rng() % 1000000000));
        // Appending to the full target path keeps the file in the same directory, hence on the
        // same file system, which the later rename needs.
        std::filesystem::path tmp = target;
        tmp += suffix;
#ifdef _WIN32
        int fd = ::_wopen(tmp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
        // O_EXCL makes the call fail if the name exists, so a file of another process is never
        // taken over. The mode 0666 is narrowed by the umask.
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (fd >= 0) {
            ::close(fd);
            // Only the name is needed from here on: the empty file holds it until write_workbook
            // opens it by path and overwrites it.
            return tmp;
        }
        // Only a name already taken is worth another try; a missing directory or a denied
        // permission would fail the same way each time.
        if (errno != EEXIST)
            throw std::runtime_error("No se pudo crear un archivo temporal junto a " + utf8_text(target) +
                                     ": " + std::strerror(errno));
    }
    throw std::runtime_error("No se pudo crear un archivo temporal junto a " + utf8_text(target));
}

// Removes the temporary file unless it was moved into place.
struct TemporaryFile {
    std::filesystem::path path;
    bool kept = false;
    ~TemporaryFile() {
        if (!kept) {
            // The error_code form does not throw on a failed removal, which matters because this
            // destructor may run while another exception is under way.
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
};

void write_sample(const SampleSheet& sheet, const std::filesystem::path& target) {
    // The guard owns the file from the moment it exists, so any throw below removes it.
    TemporaryFile tmp{reserve_temporary(target)};
    write_workbook(sheet, tmp.path);
    std::error_code ec;
    // Replaces an existing target. Until this succeeds, an earlier example file stays as it was.
    std::filesystem::rename(tmp.path, target, ec);
    if (ec) throw std::runtime_error("No se pudo escribir " + utf8_text(target) + ": " + ec.message());
    // Set only after the rename; from then on the temporary name is no longer this guard's to
    // remove.
    tmp.kept = true;
}

}  // namespace

void generate_samples(const std::filesystem::path& dir) {
    // Makes the path absolute so that messages show the full location. The directory is not
    // created: if it is missing, reserving the first temporary file fails.
    const std::filesystem::path base = std::filesystem::absolute(dir).lexically_normal();
    const std::pair<const char*, SampleSheet> files[] = {
        {SAMPLE_LEDGER_NAME, ledger_sheet()},
        {SAMPLE_BANK_NAME, bank_sheet()},
    };
    for (const auto& [name, sheet] : files) {
        const std::filesystem::path target = base / name;
        // The files are written one after the other, so if the second fails the first remains in
        // place.
        write_sample(sheet, target);
        std::cout << "Generated: " << utf8_text(target) << std::endl;
    }
}

}  // namespace recon
