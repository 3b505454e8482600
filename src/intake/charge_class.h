// The classes of the bank's own movements (taxes, charges, interest) and of
// the differences booked when a group is matched, as the working paper and
// the proposed adjusting entries list them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace recon {

enum class ChargeClass : uint8_t {
    ley25413_debitos,       // impuesto Ley 25.413 on debits, with its reversals
    ley25413_creditos,      // impuesto Ley 25.413 on credits, with its reversals
    retenciones_iibb,       // SIRCREB, IIBB withholdings and perceptions
    percepciones_iva,       // VAT perceptions
    comisiones,             // commissions, maintenance, bank expenses
    iva_comisiones,         // VAT charged on the bank's fees
    sellos,                 // provincial stamp tax
    intereses,              // interest, earned or charged
    otros,                  // anything else the books lack
    redondeo,               // booked differences: rounding
    error_registracion,     // booked differences: errors of the books
};
inline constexpr size_t CHARGE_CLASS_COUNT = 11;

// "ley25413_debitos", ... (the JSON form).
std::string_view charge_class_key(ChargeClass c);
std::optional<ChargeClass> charge_class_from_key(std::string_view key);
// "Impuesto Ley 25.413 s/débitos", "Comisiones y gastos bancarios", ...
std::string_view charge_class_label(ChargeClass c);

// The reasons a group may be matched with a difference, as the user picks
// them: "gastos bancarios", "IVA crédito fiscal", "impuesto Ley 25.413",
// "percepción/retención", "redondeo", "error de registración", "otro".
inline constexpr size_t DIFFERENCE_REASON_COUNT = 7;
extern const std::string_view DIFFERENCE_REASONS[DIFFERENCE_REASON_COUNT];
bool is_difference_reason(std::string_view reason);
// The class a booked difference of that reason is listed and booked under
// (`otros` for "otro" and for any unknown text).
ChargeClass difference_reason_class(std::string_view reason);

}  // namespace recon
