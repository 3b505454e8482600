// A session's identity: reading it from a request, the account key across
// months, and what the files' title lines propose.
#include "state/session_identity.h"

#include <gtest/gtest.h>

namespace recon {
namespace {

using Json = nlohmann::ordered_json;

TEST(SessionIdentity, ReadTrimmedWithDigitsOfTheCuitAndIsoDates) {
    SessionIdentity id;
    // The parser returns an optional error, so false means the request was accepted.
    ASSERT_FALSE(parse_identity(Json::parse(R"({"empresa": "  Metalúrgica Orbez SA ", "cuit": "30-71234567-8",
        "periodo_desde": "01/09/2025", "periodo_hasta": "2025-09-30", "fecha_corte": "30/09/2025",
        "moneda": "ARS"})"),
                                id));
    EXPECT_EQ(id.empresa, "Metalúrgica Orbez SA");
    EXPECT_EQ(id.cuit, "30712345678");
    EXPECT_EQ(cuit_display(id.cuit), "30-71234567-8");
    EXPECT_EQ(id.periodo_desde, "2025-09-01");
    EXPECT_EQ(id.fecha_corte, "2025-09-30");
    EXPECT_EQ(identity_json(id)["periodo_hasta"], "2025-09-30");
    // Keys left out keep their value; null clears.
    ASSERT_FALSE(parse_identity(Json::parse(R"({"moneda": null, "preparo": "J. Pérez"})"), id));
    EXPECT_EQ(id.moneda, "");
    EXPECT_EQ(id.empresa, "Metalúrgica Orbez SA");

    struct Bad {
        const char* json;
        const char* message;
    };
    // Each case is one request applied on top of the identity read above. The period case sends
    // only a start, 2025-10-01, and fails against the end already held, 2025-09-30, so the dates
    // are checked after merging, not just within the request.
    const Bad bad[] = {
        {R"({"cuit": "30-7123"})", "El CUIT debe tener 11 dígitos."},
        {R"({"fecha_corte": "31/02/2025"})", "El campo «fecha_corte» no es una fecha válida (dd/mm/aaaa)."},
        {R"({"periodo_desde": "2025-10-01"})", "El período empieza después de terminar."},
        {R"({"banco": 5})", "El campo «banco» debe ser un texto."},
        {R"([1])", "Los datos de la conciliación deben ser un objeto."},
    };
    for (const Bad& b : bad) {
        // A fresh copy for each case, to check that a rejected request leaves the identity as it
        // was, with no field half applied.
        SessionIdentity kept = id;
        auto error = parse_identity(Json::parse(b.json), kept);
        ASSERT_TRUE(error.has_value()) << b.json;
        EXPECT_EQ(*error, b.message);
        EXPECT_EQ(identity_json(kept), identity_json(id));
    }
    SessionIdentity kept = id;
    // One byte over the limit is enough to be rejected.
    EXPECT_TRUE(parse_identity(Json{{"empresa", std::string(MAX_IDENTITY_FIELD_BYTES + 1, 'a')}}, kept));
}

TEST(SessionIdentity, AccountKeyIsTheSameAcrossSpellings) {
    SessionIdentity a, b;
    a.cuit = "30712345678";
    a.empresa = "Orbez SA";
    a.banco = "Banco Nación";
    a.cuenta_numero = "1234/5";
    b = a;
    b.empresa = "ORBEZ S.A.";
    b.banco = "BANCO NACION ";
    b.cuenta_numero = "12345";
    // The key joins CUIT, bank and account number with bars. The bank loses case, accents and
    // outer spaces, and the number loses its slash, so 1234/5 and 12345 give the same key. The
    // company name plays no part while there is a CUIT.
    EXPECT_EQ(account_key(a), "30712345678|banco nacion|12345");
    EXPECT_EQ(account_key(a), account_key(b));
    b.cuit.clear();
    // Without a CUIT the company name takes its place, in lower case but with its dots kept.
    EXPECT_EQ(account_key(b), "orbez s.a.|banco nacion|12345");
    b.cuenta_numero = "999";
    EXPECT_NE(account_key(a), account_key(b));
}

TEST(SessionIdentity, ProposedFromTheFilesTitleLines) {
    // The first list holds the ledger's title lines, the second the bank statement's. The currency
    // comes from "en Pesos", and the account number keeps its slash here, unlike in the key. The
    // phone number below has 11 digits grouped 2-8-1 like a CUIT, so that shape alone must not be
    // accepted.
    const SessionIdentity id = propose_identity(
        {"Libro Mayor - Cuenta Banco", "Razón social: Metalúrgica Orbez SA", "CUIT 30-71234567-8"},
        {"BANCO DE LA NACION ARGENTINA", "Resumen de Cuenta Corriente en Pesos", "Cuenta Nº 1234/5 Suc. 0045"});
    EXPECT_EQ(id.empresa, "Metalúrgica Orbez SA");
    EXPECT_EQ(id.cuit, "30712345678");
    EXPECT_EQ(id.banco, "Banco de la Nación Argentina");
    EXPECT_EQ(id.cuenta_tipo, "Cuenta corriente");
    EXPECT_EQ(id.cuenta_numero, "1234/5");
    EXPECT_EQ(id.moneda, "ARS");
    // Nothing to go on: nothing proposed; a phone number is no CUIT.
    EXPECT_TRUE(identity_empty(propose_identity({"Fecha Concepto Debe Haber"}, {"Tel. 11-43215678-9"})));
}

}  // namespace
}  // namespace recon
