/*
 * Translates charge classes to and from their text keys, gives their display labels, and maps the
 * reasons for a booked difference to a class. Everything rests on tables matched by position: one
 * follows the order of the ChargeClass enumerators, and two more run side by side, reason against
 * class. Reordering one without its partner still compiles but gives wrong names or classes.
 */
#include "intake/charge_class.h"

#include <array>

namespace recon {

namespace {

struct ClassNames {
    std::string_view key;
    std::string_view label;
};

constexpr std::array<ClassNames, CHARGE_CLASS_COUNT> CLASS_NAMES = {{
    {"ley25413_debitos", "Impuesto Ley 25.413 s/débitos"},
    {"ley25413_creditos", "Impuesto Ley 25.413 s/créditos"},
    {"retenciones_iibb", "Percepciones y retenciones IIBB (SIRCREB)"},
    {"percepciones_iva", "Percepciones de IVA"},
    {"comisiones", "Comisiones y gastos bancarios"},
    {"iva_comisiones", "IVA sobre comisiones"},
    {"sellos", "Impuesto de sellos"},
    {"intereses", "Intereses"},
    {"otros", "Otros movimientos bancarios"},
    {"redondeo", "Redondeos"},
    {"error_registracion", "Errores de registración"},
}};

}  // namespace

std::string_view charge_class_key(ChargeClass c) { return CLASS_NAMES[static_cast<size_t>(c)].key; }

// The key must match exactly, including case; the matching position is cast back to the
// enumerator, and unknown text gives nullopt.
std::optional<ChargeClass> charge_class_from_key(std::string_view key) {
    for (size_t i = 0; i < CLASS_NAMES.size(); ++i)
        if (CLASS_NAMES[i].key == key) return static_cast<ChargeClass>(i);
    return std::nullopt;
}

std::string_view charge_class_label(ChargeClass c) { return CLASS_NAMES[static_cast<size_t>(c)].label; }

const std::string_view DIFFERENCE_REASONS[DIFFERENCE_REASON_COUNT] = {
    "gastos bancarios", "IVA crédito fiscal", "impuesto Ley 25.413", "percepción/retención",
    "redondeo",         "error de registración", "otro",
};

// Compares bytes, so a reason typed without its accents is not recognised.
bool is_difference_reason(std::string_view reason) {
    for (std::string_view r : DIFFERENCE_REASONS)
        if (r == reason) return true;
    return false;
}

ChargeClass difference_reason_class(std::string_view reason) {
    static constexpr ChargeClass CLASSES[DIFFERENCE_REASON_COUNT] = {
        ChargeClass::comisiones, ChargeClass::iva_comisiones, ChargeClass::ley25413_debitos,
        ChargeClass::retenciones_iibb, ChargeClass::redondeo, ChargeClass::error_registracion,
        ChargeClass::otros,
    };
    for (size_t i = 0; i < DIFFERENCE_REASON_COUNT; ++i)
        if (DIFFERENCE_REASONS[i] == reason) return CLASSES[i];
    // Unknown text ends up in the same class as "otro", so a caller that must tell them apart has
    // to ask is_difference_reason.
    return ChargeClass::otros;
}

}  // namespace recon
