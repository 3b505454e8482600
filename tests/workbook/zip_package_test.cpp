// Part caps by role: inflating stops at the cap whatever the package says.
#include "workbook/zip_package.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/heavy_workbooks.h"
#include "workbook/workbook_reader.h"

using namespace recon;

// Builds, for each role, a part one byte longer than its cap and expects the read to throw. It
// does so with true sizes and with understated ones, so a check of the declared size alone would
// not pass.
TEST(ZipPackage, EachRoleHasItsCap) {
    struct Case {
        PartRole role;
        const char* name;
    } cases[] = {
        {PartRole::content_types, "[Content_Types].xml"},
        {PartRole::relationships, "xl/_rels/workbook.xml.rels"},
        {PartRole::workbook, "xl/workbook.xml"},
        {PartRole::styles, "xl/styles.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t cap = part_size_cap(c.role);
        // 16u << 20 is 16777216 bytes. The assertion also bounds the strings built below, since it
        // ends the test before a larger cap is used.
        ASSERT_LE(cap, 16u << 20);
        for (bool honest : {true, false}) {
            SCOPED_TRACE(honest ? "true sizes" : "sizes declared small");
            // A run of spaces deflates to very little, so the package stays small and the excess
            // appears only as the part is inflated.
            std::string zip = heavy_workbooks::zip_parts({{c.name, std::string(cap + 1, ' ')}}, true);
            if (!honest) zip = heavy_workbooks::with_declared_sizes(zip, 100);
            std::optional<ZipPackage> pkg = open_zip_package(zip);
            ASSERT_TRUE(pkg.has_value());
            try {
                read_zip_entry(*pkg, c.name, c.role);
                ADD_FAILURE() << "read past the cap";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("La parte ") + c.name), std::string::npos)
                    << e.what();
            }
            // The same part fits the cap of a worksheet.
            std::optional<ZipPackage> again = open_zip_package(zip);
            // Only the package with true sizes is read in full; the other still declares 100 bytes
            // for a part of cap + 1.
            if (honest) {
                EXPECT_EQ(read_zip_entry(*again, c.name, PartRole::sheet)->size(), cap + 1);
            }
        }
    }
    EXPECT_GT(part_size_cap(PartRole::shared_strings), part_size_cap(PartRole::styles));
    EXPECT_GE(part_size_cap(PartRole::sheet), part_size_cap(PartRole::shared_strings));
}

TEST(ZipPackage, WorkbooksWithOversizedOrOverfullPartsAreRefused) {
    using heavy_workbooks::one_sheet_parts;
    using heavy_workbooks::zip_parts;
    // Returns a one-sheet workbook in which a single part differs. A part already present has its
    // content replaced, and a new name is appended, so no name is added twice.
    auto with = [](const std::string& name, const std::string& content) {
        workbook_files::Parts parts = one_sheet_parts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        bool replaced = false;
        // The comma joins both assignments under the if, so replaced becomes true only on a match.
        for (auto& [n, c] : parts)
            if (n == name) c = content, replaced = true;
        if (!replaced) parts.emplace_back(name, content);
        return zip_parts(parts, true);
    };
    std::string many_names = "<definedNames>";
    // Each entry is 37 bytes, so 210000 of them take about 7.8 million bytes. That is less than
    // the 9437184 spaces used in the size case, and the refusal expected here is for the number of
    // elements.
    for (int i = 0; i < 210000; ++i) many_names += "<definedName name=\"n\">1</definedName>";
    many_names += "</definedNames>";
    std::string deep;
    // The tags are never closed. Behind the opening Relationships tag they reach 1001 levels with
    // just 1001 elements, so the expected message concerns nesting.
    for (int i = 0; i < 1000; ++i) deep += "<x>";
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"workbook_inflates_past_its_cap",
         with("xl/workbook.xml", heavy_workbooks::workbook_part() + std::string(9u << 20, ' ')),
         "La parte xl/workbook.xml del libro es demasiado grande"},
        {"styles_inflate_past_their_cap", with("xl/styles.xml", std::string(17u << 20, ' ')),
         "La parte xl/styles.xml del libro es demasiado grande"},
        {"workbook_with_too_many_elements",
         with("xl/workbook.xml", heavy_workbooks::workbook_part() + many_names),
         "La parte xl/workbook.xml del libro tiene demasiados elementos"},
        {"relationships_nested_too_deep", with("xl/_rels/workbook.xml.rels", "<Relationships>" + deep),
         "La parte xl/_rels/workbook.xml.rels del libro anida elementos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // Goes through the whole workbook reader rather than read_zip_entry, so the limits are
            // tested where a real file would meet them.
            read_excel_file(c.bytes, "libro.xlsx");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// A damaged package is refused in Spanish, whatever the library reading it
// says: a part whose bytes were changed, a part cut short, a package cut in
// two.
TEST(ZipPackage, DamageIsToldInSpanish) {
    const std::string text(100000, 'x');
    auto damaged_part = [&](bool deflate) {
        std::string zip = heavy_workbooks::zip_parts({{"a.xml", text + "fin"}}, deflate);
        // The part's data starts after the 30-byte local header and its name.
        zip[30 + 5 + (deflate ? 20 : 50000)] ^= 0x5A;
        return zip;
    };
    auto cut_part = [&] {
        // The part's declared sizes say more than its data holds.
        std::string zip = heavy_workbooks::zip_parts({{"a.xml", text}}, false);
        // The part is stored, with 100000 bytes of data. Declaring 200000 for both sizes makes the
        // reader run out of package before it has what it was promised.
        return heavy_workbooks::with_part_sizes(zip, "a.xml", 200000, 200000);
    };
    struct Case {
        const char* label;
        std::string zip;
        const char* error;
    } cases[] = {
        {"a stored part changed", damaged_part(false),
         "Parte del paquete dañada (a.xml): los datos no coinciden con su suma de control (CRC)."},
        {"a deflated part changed", damaged_part(true),
         "Parte del paquete dañada (a.xml): los datos comprimidos están dañados."},
        {"a part cut short", cut_part(),
         "Parte del paquete dañada (a.xml): el paquete termina antes de tiempo (archivo incompleto o cortado)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<ZipPackage> pkg = open_zip_package(c.zip);
        // Damage inside a part must not prevent opening; it is reported only when that part is
        // read.
        ASSERT_TRUE(pkg.has_value());
        try {
            read_zip_entry(*pkg, "a.xml", PartRole::sheet);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // Compares the whole message, so any extra text from the library would fail the test.
            EXPECT_EQ(what, c.error);
        }
    }
    std::string why;
    const std::string whole = heavy_workbooks::zip_parts({{"a.xml", text}}, true);
    // A ZIP keeps its central directory at the end, so the first half has none. Here the failure
    // comes back as an empty optional with the reason in why, not as an exception.
    EXPECT_FALSE(open_zip_package(whole.substr(0, whole.size() / 2), &why).has_value());
    EXPECT_EQ(why, "no es un paquete ZIP");
}
