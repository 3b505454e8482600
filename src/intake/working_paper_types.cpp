/*
 * Turns each section of the reconciliation paper into the fixed Spanish heading it is printed
 * under.
 */
#include "intake/working_paper_types.h"

namespace recon {

std::string_view paper_section_label(PaperSection s) {
    switch (s) {
        case PaperSection::deposits_in_transit:
            return "Más: depósitos y créditos registrados en libros no acreditados por el banco";
        case PaperSection::payments_pending:
            return "Menos: cheques y pagos registrados en libros no debitados por el banco";
        case PaperSection::bank_items:
            return "Más/menos: débitos y créditos bancarios no registrados en libros";
        case PaperSection::booked_differences:
            return "Más/menos: diferencias registradas al conciliar";
    }
    // Reached only by a value outside the four enumerators; the switch returns for each named
    // section.
    return "";
}

}  // namespace recon
