/*
 * Checks what the two result tables hold in their forms, and that the shorter ways to a row's
 * values agree with the full descriptions. The first tests compare descriptions with expected
 * rows, mostly written out as one-line texts; the later ones take the descriptions as the
 * reference for values gathered alone and for values read through a kept layout. Cases build a
 * fresh sample observation and apply their setup before describing it, because the setups change
 * tables that the input points at. The main table's calls update the pH passed to them, so paths
 * that are compared each start from their own copy.
 */
#include "reports/TableColumns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ReportSample.h"

namespace tkx {
namespace {

using Sample = test::ReportSample;

// A description in one line: per column its title, [unit] where the sheet's unit row has a
// cell, and its value ("NA" when missing, quoted for a text); * marks a data cell in the title
// font. Six significant digits tell 64-bit values from their 32-bit roundings where it matters.
std::string Describe(const TableDescription& table) {
    std::string out;
    for (const TableColumn& column : table.Columns) {
        if (!out.empty()) out += " | ";
        out += column.Title;
        // An empty unit cell still prints "[]", so "HA%[]" (a cell without text) differs from "pH"
        // (no cell at all).
        if (column.UnitCell) out += "[" + column.Unit + "]";
        out += "=";
        // The kind is tested before the value: a label keeps its content in Text, and without this
        // order one with no Value would print as NA.
        if (column.Kind == CellKind::Label) {
            out += "\"" + column.Text + "\"";
        } else if (!column.Value) {
            out += "NA";
        } else {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.6g", *column.Value);
            out += buffer;
        }
        if (column.TitleFont) out += "*";
    }
    return out;
}

// One variation of the sample observation: setup changes a fresh sample in place, and expected is
// the Describe line it must give. Tests that compare two computed results with each other leave
// expected empty.
struct FormCase {
    const char* name;
    std::function<void(Sample&)> setup;
    std::string expected;
};

TEST(TableColumns, SimSheetForm) {
    // Stops after "Mode=" so that each case adds its own mode word and pH, the two columns that
    // depend on how the run ended.
    const std::string start = "Site Label=\"ABCDEFGHIJKLMNOPQRSTUVW\" | Sample Label=\"S-001\" | Mode=";
    // The bound amount is per gram of biotic ligand: 4e-11 of BL-Cu over a ligand total of 2e-08
    // is 0.002, and times 1e6 (mol/kg to nmol/g) that is 2000. TOrg is 0 and not NA because the
    // observation is solved but has no organic-bound table.
    const std::string solved =
        "Dis. Cu[mol/L]=1.5e-08 | Free Cu[mol/L]=2.5e-12 | TOrg Cu[mol/L]=0 | BL-Cu[nmol/gw]=2000 | ";
    const std::string missing = "Dis. Cu[mol/L]=NA | Free Cu[mol/L]=NA | TOrg Cu[mol/L]=NA | BL-Cu[nmol/gw]=NA | ";
    // The pH has no place in this list: it is printed even without a solution. In the incomplete
    // case it comes from the H total, 1e-07 giving 7, where the solved activity 7.94e-09 gives
    // 8.1.
    const FormCase cases[] = {
        {"solved: the labels uncut, no unit cells under the first four columns, an empty one under HA%", [](Sample&) {},
         start + "\"Speciation\" | pH=8.1 | " + solved + "DOC[mg/L]=2 | HA%[]=10 | T.Ca[mol/L]=0.0103"},
        {"not converged: lower-case c, DOC and HA% NA, the totals kept", [](Sample& s) { s.In.NotConverged = true; },
         start + "\"Not converged\" | pH=8.1 | " + missing + "DOC[mg/L]=NA | HA%[]=NA | T.Ca[mol/L]=0.0103"},
        {"incomplete: pH from the H total", [](Sample& s) { s.In.RunFlag = false; },
         start + "\"Incomplete\" | pH=7 | " + missing + "DOC[mg/L]=NA | HA%[]=NA | T.Ca[mol/L]=0.0103"},
        {"organic-matter model: DOC back to mg/L, pH from the model",
         [](Sample& s) {
             // With the model on, the DOC total is no longer in mg/L: the expected 2 mg/L comes
             // from 0.004, a factor of 500. The pH must come from the shared variable, so it is
             // set to 8.25, apart from the 8.1 that the solved state would give.
             s.System.HumicModelOn = true;
             s.ObsTotal[3] = 0.004;
             s.ModelpH = 8.25f;
         },
         start + "\"Speciation\" | pH=8.25 | " + solved + "DOC[mg/L]=2 | HA%[]=10 | T.Ca[mol/L]=0.0103"},
        {"no DOC component: DOC is NA, component 3 an ordinary total", [](Sample& s) { s.Names.DOCIndex = 0; },
         start + "\"Speciation\" | pH=8.1 | " + solved +
             "DOC[mg/L]=NA | HA%[]=10 | T.DOC[mol/L]=2 | T.Ca[mol/L]=0.0103"},
        {"64-bit values", [](Sample& s) { s.ObsTotal[4] = 1e-50; },
         start + "\"Speciation\" | pH=8.1 | " + solved + "DOC[mg/L]=2 | HA%[]=10 | T.Ca[mol/L]=1e-50"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sample = std::make_unique<Sample>();
        c.setup(*sample);
        const TableDescription table = SimTableColumns(sample->In, TableForm::Sheet, sample->ModelpH);
        EXPECT_TRUE(table.UnitRow);
        EXPECT_EQ(Describe(table), c.expected);
        // Stops the test here when columns are missing, since the next check indexes the fourth
        // one.
        ASSERT_GE(table.Columns.size(), 4u);
        // Describe prints a pH cell and a number cell alike, so the kind needs a check of its own.
        EXPECT_EQ(table.Columns[3].Kind, CellKind::PH);
    }
}

TEST(TableColumns, TextFormRoundsTheMainTableTo32Bits) {
    auto sample = std::make_unique<Sample>();
    // Below the smallest float (about 1.4e-45), so rounding to 32 bits turns it into 0; the sheet
    // form above keeps 1e-50.
    sample->ObsTotal[4] = 1e-50;
    sample->ObsTotal[2] = 0.1;
    const TableDescription table = SimTableColumns(sample->In, TableForm::Text, sample->ModelpH);
    const std::string described = Describe(table);
    EXPECT_NE(described.find("T.Ca[mol/L]=0"), std::string::npos) << described;
    // Compared as a number, not through Describe: 0.1f widened to double is 0.10000000149, which
    // six digits would print as 0.1 just like the unrounded value.
    EXPECT_EQ(table.Columns[4].Value, static_cast<double>(0.1f));
    EXPECT_EQ(table.Columns[2].Text, "Speciation");
}

// The main table's "T." columns name components below the biotic ligand only; the sheet form
// stops at component 12 as well.
TEST(TableColumns, SimTotalsStopBelowTheBioticLigandAndAtComponent12OnlyInTheSheet) {
    // The indices cover each side of the limits: 3 leaves no total at all (only the metal is below
    // it), 5 and 9 end below 12 in every form, and 14 and 20 end at 13 and 19 in the text and data
    // forms but at 12 in the sheet.
    for (int16_t bl : {3, 5, 9, 14, 20}) {
        SCOPED_TRACE("BLIndex " + std::to_string(bl));
        auto sample = std::make_unique<Sample>();
        ChemicalSystem& system = sample->System;
        system.NComp = 20;
        system.NSpecies = 22;
        // Components 1 to 4 keep the sample's names, so the first expected total is still "T.Ca".
        for (int16_t c = 5; c <= 22; ++c) system.SpeciesName[c] = std::string(1, 'C').append(std::to_string(c));
        sample->Names.BLIndex = bl;
        // Species 8 is now one of the 20 components, so the metal's bound species moves above
        // them.
        sample->Names.BoundMetalIndex[1] = 21;
        for (TableForm form : {TableForm::Text, TableForm::Sheet, TableForm::Data}) {
            std::vector<std::string> expected;
            // The limit is written as a number and not taken from kSheetLastTotal, so a change of
            // that constant fails here.
            const int16_t last = std::min<int16_t>(bl - 1, form == TableForm::Sheet ? 12 : 20);
            for (int16_t c = 2; c <= last; ++c) {
                // The metal (2) and DOC (3) have columns of their own and get no "T." column;
                // component 1 is represented by the pH, so the count starts at 2.
                if (c != 2 && c != 3) expected.push_back("T." + system.SpeciesName[c]);
            }
            std::vector<std::string> totals;
            // The loop may run over a member of the returned description: binding the range to it
            // keeps the whole temporary alive until the loop ends.
            for (const TableColumn& column : SimTableColumns(sample->In, form, sample->ModelpH).Columns) {
                if (column.Title.starts_with("T.")) totals.push_back(column.Title);
            }
            EXPECT_EQ(totals, expected);
        }
    }
}

TEST(TableColumns, SheetAndDataFormsHoldTheLabelsWithoutQuotesAndPadding) {
    // Quotes go only as a pair around the trimmed text, and the inside is trimmed again: "\"
    // padded \"" loses its quotes, then its blanks. A lone quote is too short to be a pair, and
    // "say \"hi\"" does not begin with one, so both stay whole. A leading '=' is kept as part of
    // the text.
    const struct {
        std::string label, plain;
    } cases[] = {
        {"\"Bothnian Sea        \"", "Bothnian Sea"},
        {"   S-1   ", "S-1"},
        {"\" padded \"", "padded"},
        {"\"", "\""},
        {"say \"hi\"", "say \"hi\""},
        {"", ""},
        {"\"=SUM(A1)\"", "=SUM(A1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto sample = std::make_unique<Sample>();
        sample->In.SiteLabel = c.label;
        sample->In.SampleLabel = c.label;
        for (TableForm form : {TableForm::Text, TableForm::Sheet, TableForm::Data}) {
            // The text form must keep the label exactly as read, quotes and blanks included.
            const std::string expected = form == TableForm::Text ? c.label : c.plain;
            const TableDescription sim = SimTableColumns(sample->In, form, sample->ModelpH);
            const TableDescription det = DetTableColumns(sample->In, form);
            for (const TableDescription* table : {&sim, &det}) {
                ASSERT_GE(table->Columns.size(), 2u);
                EXPECT_EQ(table->Columns[0].Text, expected);
                EXPECT_EQ(table->Columns[1].Text, expected);
            }
        }
    }
}

// Compartments of the detail sheet: water in litres and the biotic ligand in kg wet, the
// biotic ligand and its metal species in the second.
void WithCompartments(Sample& s) {
    ChemicalSystem& system = s.System;
    // Each compartment adds a size column between the temperature and the iteration count, titled
    // and measured by its name and unit.
    system.NMass = 2;
    system.CompartmentName[1] = "Water";
    system.CompartmentUnit[1] = "L";
    system.CompartmentAmount[1] = 1.0;
    system.CompartmentName[2] = "BL";
    system.CompartmentUnit[2] = "kg wet";
    system.CompartmentAmount[2] = 0.002;
    // Puts BL (5) and BL-Cu (8) in the second compartment, which gives them "mol / kg wet" while
    // the other species keep the first one's "mol / L".
    system.SpeciesType[5] = 1;
    system.SpeciesType[8] = 1;
}

TEST(TableColumns, DetSheetForm) {
    const std::string labels = "Site Label=\"ABCDEFGHIJKLMNOPQRSTUVW\"* | Sample Label=\"S-001\"* | ";
    // DOC at 1e-300 would be 0 as a float, so it also shows that the sheet's values stay in 64
    // bits.
    const std::string species =
        "H[mol / L]=7.94328e-09 | Cu[mol / L]=2.5e-12 | DOC[mol / L]=1e-300 | Ca[mol / L]=0.0102 | "
        "BL[mol / kg wet]=1.7e-08 | Cl[mol / L]=0.55 | CuOH[mol / L]=3.25e-10 | BL-Cu[mol / kg wet]=4e-11 | ";
    const std::string noSpecies =
        "H[mol / L]=NA | Cu[mol / L]=NA | DOC[mol / L]=NA | Ca[mol / L]=NA | BL[mol / kg wet]=NA | "
        "Cl[mol / L]=NA | CuOH[mol / L]=NA | BL-Cu[mol / kg wet]=NA | ";
    const std::string sizes = "Temp (K)[K]=298 | Water[L]=1 | BL[kg wet]=0.002 | # Iter.=12 | ";
    // Unlike the main table, this one lists the totals of all components, among them H, the metal,
    // DOC and the ligand itself.
    const std::string totals =
        "T.H[mol]=1e-07 | T.Cu[mol]=1.5e-08 | T.DOC[mol]=2 | T.Ca[mol]=0.0103 | T.BL[mol]=2e-08 | T.Cl[mol]=0.56 | ";
    const std::string phaseTotal = "T.Tenorite[mol]=1e-06";
    const FormCase cases[] = {
        {"solved", [](Sample&) {},
         labels + species + "MC.Tenorite[mol]=3e-09 | Charge[eq]=0 | Ionic S.[mol / L]=0.7 | " + sizes + totals +
             phaseTotal},
        {"not converged: sizes, iterations and totals kept", [](Sample& s) { s.In.NotConverged = true; },
         labels + noSpecies + "MC.Tenorite[mol]=NA | Charge[eq]=NA | Ionic S.[mol / L]=NA | " + sizes + totals +
             phaseTotal},
        {"incomplete: component totals NA, the phase total kept", [](Sample& s) { s.In.RunFlag = false; },
         labels + noSpecies + "MC.Tenorite[mol]=NA | Charge[eq]=NA | Ionic S.[mol / L]=NA | " + sizes +
             "T.H[mol]=NA | T.Cu[mol]=NA | T.DOC[mol]=NA | T.Ca[mol]=NA | T.BL[mol]=NA | T.Cl[mol]=NA | " + phaseTotal},
        {"a fixed-activity component's total is the solve's",
         [](Sample& s) {
             // The observation's H total is 1e-07; with the activity fixed, the amount is a result
             // of the solve, so 3e-08 must be printed in its place.
             s.State.ComponentType[1] = CompFixedActivity;
             s.State.CompTotal[1] = 3e-8;
         },
         labels + species + "MC.Tenorite[mol]=3e-09 | Charge[eq]=0 | Ionic S.[mol / L]=0.7 | " + sizes +
             "T.H[mol]=3e-08 | T.Cu[mol]=1.5e-08 | T.DOC[mol]=2 | T.Ca[mol]=0.0103 | T.BL[mol]=2e-08 | "
             "T.Cl[mol]=0.56 | " +
             phaseTotal},
        {"organic-matter model: TOrg. per positive component in the first compartment's unit",
         [](Sample& s) {
             s.System.HumicModelOn = true;
             // Species 2 is Cu itself and 7 is CuOH, which counts one Cu and minus one H: Cu sums
             // to 1e-9 + 2e-9 = 3e-9 and H to -2e-9. Ca takes part in neither and prints 0.
             s.OrgBound[2] = 1e-9f;
             s.OrgBound[7] = 2e-9f;
             // Without this pointer the organic-bound parts count as 0, whatever the table holds.
             s.In.OrgBound = &s.OrgBound;
         },
         labels + species + "TOrg.H[mol / L]=-2e-09 | TOrg.Cu[mol / L]=3e-09 | TOrg.Ca[mol / L]=0 | " +
             "MC.Tenorite[mol]=3e-09 | Charge[eq]=0 | Ionic S.[mol / L]=0.7 | " + sizes + totals + phaseTotal},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sample = std::make_unique<Sample>();
        WithCompartments(*sample);
        c.setup(*sample);
        const TableDescription table = DetTableColumns(sample->In, TableForm::Sheet);
        EXPECT_TRUE(table.UnitRow);
        EXPECT_EQ(Describe(table), c.expected);
    }
}

// The cells of a row in one line: texts quoted, values with every digit, NA.
std::string Cells(const std::vector<CellValue>& cells) {
    std::string out;
    for (const CellValue& cell : cells) {
        char buffer[40];
        // Seventeen significant digits identify a double exactly, so equal lines mean equal values
        // and not just values that look alike.
        std::snprintf(buffer, sizeof buffer, "%.17g", cell.Value);
        out += !cell.Text.empty() ? "\"" + std::string(cell.Text) + "\"" : cell.Present ? buffer : "NA";
        out += " | ";
    }
    return out;
}

// Rows after the first are described without titles: the same columns with the same cells,
// only the titles and units left empty; the values gathered alone for the row writers are the
// description's, column for column.
TEST(TableColumns, WithoutTitlesOnlyTheTitlesAndUnitsAreLeftOut) {
    const FormCase cases[] = {
        {"solved", [](Sample&) {}, ""},
        {"not converged", [](Sample& s) { s.In.NotConverged = true; }, ""},
        {"incomplete", [](Sample& s) { s.In.RunFlag = false; }, ""},
        {"aluminium solubility", [](Sample& s) { s.In.AlSolubility = true; }, ""},
        {"organic-matter model",
         [](Sample& s) {
             s.System.HumicModelOn = true;
             s.OrgBound[2] = 1e-9f;
             s.In.OrgBound = &s.OrgBound;
         },
         ""},
    };
    // Takes the description by value: the titled original is needed again below as the source of
    // the described values.
    auto withoutTitles = [](TableDescription table) {
        for (TableColumn& column : table.Columns) {
            // Makes sure the titled call did fill its titles; otherwise two descriptions without
            // any would compare equal. Units are not checked, as some are rightly empty.
            EXPECT_FALSE(column.Title.empty());
            column.Title.clear();
            column.Unit.clear();
        }
        return table;
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (TableForm form : {TableForm::Text, TableForm::Sheet, TableForm::Data}) {
            SCOPED_TRACE(form == TableForm::Text ? "text" : form == TableForm::Sheet ? "sheet" : "data");
            auto sample = std::make_unique<Sample>();
            WithCompartments(*sample);
            c.setup(*sample);
            float pH = sample->ModelpH;
            const TableDescription sim = SimTableColumns(sample->In, form, pH, true);
            float pHWithout = sample->ModelpH;
            const TableDescription simWithout = SimTableColumns(sample->In, form, pHWithout, false);
            EXPECT_EQ(pHWithout, pH);
            EXPECT_EQ(Describe(simWithout), Describe(withoutTitles(sim)));
            const TableDescription det = DetTableColumns(sample->In, form, true);
            EXPECT_EQ(Describe(DetTableColumns(sample->In, form, false)), Describe(withoutTitles(det)));

            std::vector<CellValue> described;
            std::vector<CellValue> gathered;
            float pHValues = sample->ModelpH;
            SimTableValues(sample->In, form, pHValues, gathered);
            EXPECT_EQ(pHValues, pH);
            DescribedValues(sim, described);
            EXPECT_EQ(Cells(gathered), Cells(described));
            // The vector still holds the main table's row, so this also checks that the old cells
            // are replaced and not added to.
            DetTableValues(sample->In, form, gathered);
            DescribedValues(det, described);
            EXPECT_EQ(Cells(gathered), Cells(described));
        }
    }
}

// A layout made from the first observation gives every later row through its steps: each row's
// values are those of that observation's own description, whatever its flags, labels and state,
// and the layout is made again for another form, aluminium columns or sizes of the definition.
TEST(TableColumns, LayoutStepsGiveEachLaterRowItsOwnValues) {
    const FormCase rows[] = {
        {"solved", [](Sample&) {}, ""},
        {"not converged", [](Sample& s) { s.In.NotConverged = true; }, ""},
        {"incomplete", [](Sample& s) { s.In.RunFlag = false; }, ""},
        {"toxicity", [](Sample& s) { s.In.ToxMode = true; }, ""},
        {"other labels",
         [](Sample& s) {
             s.In.SiteLabel = "\"  North  \"";
             s.In.SampleLabel = "";
         },
         ""},
        {"other state",
         [](Sample& s) {
             s.State.SpeciesConc[2] = 3e-11;
             s.State.SpeciesConc[8] = 4e-12;
             s.ObsTotal[2] = 7e-9;
             s.ObsTotal[4] = 1e-50;
             s.In.HAFraction = 0.3f;
             s.In.Temperature = 288.0f;
             s.PhasePrecip[1] = 5e-9;
         },
         ""},
        {"no binding sites", [](Sample& s) { s.State.CompTotal[5] = 0.0; }, ""},
        {"fixed-activity component",
         [](Sample& s) {
             s.State.ComponentType[4] = CompFixedActivity;
             s.State.CompTotal[4] = 9e-3;
         },
         ""},
        {"totals table too short", [](Sample& s) { s.ObsTotal = Table1<double>(3); }, ""},
        {"fewer mass compartments", [](Sample& s) { s.System.NMass = 1; }, ""},
        {"aluminium solubility",
         [](Sample& s) {
             // Keeps the compartment count of the row before, so that the aluminium flag alone has
             // to cause the new layout.
             s.System.NMass = 1;
             s.In.AlSolubility = true;
             s.In.DissEff = 0.25;
             s.In.PartAmount = 40.0;
         },
         ""},
    };
    for (TableForm form : {TableForm::Text, TableForm::Sheet, TableForm::Data}) {
        SCOPED_TRACE(form == TableForm::Text ? "text" : form == TableForm::Sheet ? "sheet" : "data");
        auto sample = std::make_unique<Sample>();
        WithCompartments(*sample);
        // Both layouts outlive the rows below: what one row leaves in them is what the next one
        // starts from.
        TableLayout sim, det;
        float pH = sample->ModelpH;
        SimRowValues(sim, sample->In, form, pH);
        DetRowValues(det, sample->In, form);
        for (const FormCase& row : rows) {
            SCOPED_TRACE(row.name);
            auto later = std::make_unique<Sample>();
            WithCompartments(*later);
            row.setup(*later);
            // The later observation as the run gives it: the same definition (changed in place
            // by the last two cases) and names.
            sample->System.NMass = later->System.NMass;
            // The state, totals and labels stay those of the later observation, while System and
            // Names point at the first one's: other pointers would not fit the layout, and each
            // row would be given a new one instead of using the kept steps. Of the definition only
            // NMass is carried over above, so a case that changes another System field, or a name,
            // has no effect unless it is copied too.
            ReportInput in = later->In;
            in.System = &sample->System;
            in.Names = &sample->Names;
            std::vector<CellValue> described;
            float pHDescribed = later->ModelpH;
            const TableDescription simDescription = SimTableColumns(in, form, pHDescribed, false);
            DescribedValues(simDescription, described);
            float pHRow = later->ModelpH;
            const TableRow simRow = SimRowValues(sim, in, form, pHRow);
            EXPECT_EQ(pHRow, pHDescribed);
            // The cells are a view into the layout and are overwritten by its next row, so they
            // are compared before the loop goes on.
            EXPECT_EQ(Cells({simRow.Cells.begin(), simRow.Cells.end()}), Cells(described));
            EXPECT_EQ(simRow.Layout.Columns.size(), described.size());
            const TableDescription detDescription = DetTableColumns(in, form, false);
            DescribedValues(detDescription, described);
            const TableRow detRow = DetRowValues(det, in, form);
            EXPECT_EQ(Cells({detRow.Cells.begin(), detRow.Cells.end()}), Cells(described));
            EXPECT_EQ(detRow.Layout.Columns.size(), described.size());
        }
    }
}

TEST(TableColumns, MissingSystemOrNamesDescribesNoColumn) {
    auto sample = std::make_unique<Sample>();
    // The rest of the input stays valid, so the empty result comes from the missing names alone.
    sample->In.Names = nullptr;
    for (TableForm form : {TableForm::Text, TableForm::Sheet}) {
        EXPECT_TRUE(SimTableColumns(sample->In, form, sample->ModelpH).Columns.empty());
        EXPECT_TRUE(DetTableColumns(sample->In, form).Columns.empty());
    }
}

}  // namespace
}  // namespace tkx
