// The working paper as a report sheet ("Conciliación bancaria"): the
// heading (company, account, period, the files with their SHA-256, the
// program), the one-column form with every item and subtotal, the
// unexplained difference, and "Preparó / Revisó / Fecha". Printed A4
// landscape, one page wide, the column titles repeated on every page.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "excel_exporter/report_writer.h"
#include "intake/working_paper_types.h"

namespace recon {

inline const std::string WORKING_PAPER_SHEET_TITLE = "Conciliación bancaria";

struct PaperHeading {
    // Label and value pairs printed under the title, in order
    // ("Empresa", "Acme SA (CUIT 30-12345678-9)").
    std::vector<std::pair<std::string, std::string>> fields;
    std::string preparo, reviso;
    std::string printed_on;  // YYYY-MM-DD
};

// "Conciliación bancaria al 31/01/2025" (without a date when the paper has none).
std::string working_paper_title(const WorkingPaper& paper);

void write_working_paper_sheet(ReportWorkbook& book, const WorkingPaper& paper, const PaperHeading& heading);

// The working paper alone, as the bytes of an XLSX file.
std::string generate_working_paper_excel(const WorkingPaper& paper, const PaperHeading& heading);

}  // namespace recon
