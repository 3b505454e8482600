// Who and what a reconciliation is about: the company, the bank account, the
// period and cut-off date, who prepared and who reviewed it. Asked once,
// proposed from the files where they show it, kept in the session.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace recon {

struct SessionIdentity {
    std::string empresa;        // razón social
    std::string cuit;           // digits only, 11 when known
    std::string banco;
    std::string cuenta_tipo;    // "Cuenta corriente", "Caja de ahorro", ...
    std::string cuenta_numero;
    std::string moneda;         // "ARS", "USD"
    std::string periodo_desde;  // YYYY-MM-DD or empty
    std::string periodo_hasta;  // YYYY-MM-DD or empty
    std::string fecha_corte;    // YYYY-MM-DD or empty
    std::string preparo;
    std::string reviso;
};

inline constexpr size_t MAX_IDENTITY_FIELD_BYTES = 200;

// The key that identifies a company's account across months: folded cuit
// (or folded empresa when there is no cuit) + "|" + folded banco + "|" +
// the digits of cuenta_numero.
std::string account_key(const SessionIdentity& id);

bool identity_empty(const SessionIdentity& id);

// The JSON object with the same names as keys.
nlohmann::ordered_json identity_json(const SessionIdentity& id);

// Reads the keys present over `out` (others keep their value): texts,
// trimmed; "cuit" keeps its digits and must have 11 of them (or none);
// dates "YYYY-MM-DD" or "dd/mm/aaaa" (stored ISO); the period's start not
// after its end. A Spanish error leaves `out` alone.
std::optional<std::string> parse_identity(const nlohmann::ordered_json& value, SessionIdentity& out);

// "30-71234567-8" from "30712345678"; other texts unchanged.
std::string cuit_display(const std::string& digits);

// What the files show, to propose: lines of text from the top of each file
// (title blocks, statement headers). Only fields found are filled.
SessionIdentity propose_identity(const std::vector<std::string>& ledger_lines,
                                 const std::vector<std::string>& statement_lines);

}  // namespace recon
