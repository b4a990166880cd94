#include "reports/TableColumns.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "reports/TextFormat.h"

namespace tkx {

namespace {

constexpr int16_t kLabelWidth = 22;
constexpr int16_t kSimWidth = 15;
constexpr int16_t kDetWidth = 17;

// A title or unit given in up to two pieces ("T." and a component name), joined only when the
// description holds titles.
struct Words {
    std::string_view First, Second;
    Words(const char* text) : First(text) {}
    Words(const std::string& text) : First(text) {}
    Words(std::string_view first, std::string_view second) : First(first), Second(second) {}
    void AssignTo(std::string& text) const {
        text.reserve(First.size() + Second.size());
        text.assign(First);
        text.append(Second);
    }
};

// Columns appended in order; a number column of a table printed through 32 bits is rounded here
// so that every renderer draws the same value. The walks over the columns below take either this
// builder (a whole description) or ValueBuilder (the row's values only), so that the two never
// differ in what the columns are.
struct Builder {
    TableDescription& Table;
    int16_t Width;
    bool Through32Bits;
    bool WithTitles;

    void Label(Words title, std::string_view text, int16_t width, bool titleFont = false) {
        TableColumn& column = Table.Columns.emplace_back();
        if (WithTitles) title.AssignTo(column.Title);
        column.Kind = CellKind::Label;
        column.Text.assign(text);
        column.Width = width;
        column.UnitCell = false;
        column.TitleFont = titleFont;
    }
    TableColumn& Number(Words title, Words unit, std::optional<double> value) {
        TableColumn& column = Table.Columns.emplace_back();
        if (WithTitles) {
            title.AssignTo(column.Title);
            unit.AssignTo(column.Unit);
        }
        column.Kind = CellKind::Number;
        if (value && Through32Bits) value = static_cast<float>(*value);
        column.Value = value;
        column.Single = Through32Bits;
        column.Width = Width;
        return column;
    }
    // A number column without a cell in the sheet's unit row.
    void NumberWithoutUnitCell(Words title, std::optional<double> value) { Number(title, "", value).UnitCell = false; }
    // A column whose value is a 32-bit quantity in every form.
    TableColumn& Single(Words title, Words unit, std::optional<double> value) {
        TableColumn& column = Number(title, unit, value);
        column.Single = true;
        return column;
    }
    // The pH: a 32-bit value, its own field in text, no unit cell.
    void PH(Words title, float value) {
        TableColumn& column = Single(title, "", value);
        column.Kind = CellKind::PH;
        column.UnitCell = false;
    }
};

// The same walk gathering only the values, into storage reused from row to row.
struct ValueBuilder {
    std::vector<CellValue>& Cells;
    bool Through32Bits;
    static constexpr bool WithTitles = false;

    void Label(Words, std::string_view text, int16_t, bool = false) { Cells.push_back({text, 0.0, true}); }
    void Number(Words, Words, std::optional<double> value) {
        if (value && Through32Bits) value = static_cast<float>(*value);
        Cells.push_back({{}, value.value_or(0.0), value.has_value()});
    }
    void NumberWithoutUnitCell(Words title, std::optional<double> value) { Number(title, "", value); }
    void Single(Words title, Words unit, std::optional<double> value) { Number(title, unit, value); }
    void PH(Words, float value) { Cells.push_back({{}, static_cast<double>(value), true}); }
};

// An index into a table counts only when the entry exists: a name that was not found has index 0.
bool IsComponent(const ChemicalSystem& system, int16_t c) { return c >= 1 && c <= system.NComp; }
bool IsSpecies(const ChemicalSystem& system, int16_t s) { return s >= 1 && s <= system.NSpecies; }

std::optional<double> Entry(const Table1<double>* table, int i) {
    if (table == nullptr || i < 0 || static_cast<std::size_t>(i) > table->Capacity()) return std::nullopt;
    return (*table)[static_cast<std::size_t>(i)];
}

float OrgBoundOf(const ReportInput& in, int16_t s) {
    if (in.OrgBound == nullptr || static_cast<std::size_t>(s) > in.OrgBound->Capacity()) return 0.0f;
    return (*in.OrgBound)[static_cast<std::size_t>(s)];
}

std::optional<double> When(bool available, std::optional<double> value) { return available ? value : std::nullopt; }

// The last applicable word wins; the sheet spells "Not converged" with a lower-case c.
std::string_view ModeWord(const ReportInput& in, TableForm form) {
    std::string_view mode = in.ToxMode ? "Toxicity" : "Speciation";
    if (in.NotConverged) mode = form != TableForm::Text ? "Not converged" : "Not Converged";
    if (!in.RunFlag) mode = "Incomplete";
    return mode;
}

// The unit of a compartment, or empty when the index names none.
std::string_view CompartmentUnitOf(const ChemicalSystem& system, int k) {
    if (k < 1 || k > system.NMass || k > MaxMass) return "";
    return system.CompartmentUnit[static_cast<std::size_t>(k)];
}

// Room for the main table's columns: labels, mode, pH, six metal columns, bound metals, DOC, HA%
// and the totals.
std::size_t SimColumnCount(const ChemicalSystem& system) {
    return static_cast<std::size_t>(12 + std::max<int>(system.NBoundMetals, 0) + std::max<int>(system.NComp, 0));
}

// Room for the detail table's columns: labels, species, organic-bound totals, phases twice, six
// or more single columns, totals.
std::size_t DetColumnCount(const ChemicalSystem& system) {
    return static_cast<std::size_t>(8 + std::max<int>(system.NSpecies, 0) + 2 * std::max<int>(system.NComp, 0) +
                                    2 * std::max<int>(system.NPhases, 0) +
                                    std::max<int>(std::min<int>(system.NMass, MaxMass), 0));
}

bool Complete(const ReportInput& in) { return in.System != nullptr && in.State != nullptr && in.Names != nullptr; }

// The main table's columns, in order, given to `add`.
template <class Add>
void SimColumns(const ReportInput& in, TableForm form, float& modelpH, Add& add) {
    const bool sheet = form != TableForm::Text;
    const ChemicalSystem& system = *in.System;
    const ChemicalState& chem = *in.State;
    const NamedIndices& names = *in.Names;
    const bool available = in.RunFlag && !in.NotConverged;
    const int16_t metal = names.MetalIndex;
    const bool hasMetal = IsComponent(system, metal);
    // A metal that is not a component still names its columns.
    const std::string_view m = hasMetal ? system.SpeciesName[metal] : system.MetalName;

    add.Label("Site Label", sheet ? PlainLabelView(in.SiteLabel) : in.SiteLabel, kLabelWidth);
    add.Label("Sample Label", sheet ? PlainLabelView(in.SampleLabel) : in.SampleLabel, kLabelWidth);
    add.Label("Mode", ModeWord(in, form), kSimWidth);

    if (!system.HumicModelOn) modelpH = -Log10OrZero(static_cast<float>(chem.SpeciesConc[1]));
    if (!in.RunFlag) modelpH = -Log10OrZero(static_cast<float>(chem.CompTotal[1]));
    add.PH("pH", modelpH);

    add.Number({"Dis. ", m}, "mol/L", When(available && hasMetal, Entry(in.ObsTotal, metal)));
    if (in.AlSolubility) {
        const std::string dissolved = add.WithTitles ? "Dis. " + std::string(m) : std::string();
        const std::string particulate = add.WithTitles ? "Part " + std::string(m) : std::string();
        add.Number({dissolved, " Eff"}, "frac cont", When(available, in.DissEff));
        add.Number(particulate, "mol/L", When(available, AluminiumMolPerLitre(in.PartAmount)));
        add.Number({particulate, " Eff"}, "frac cont", When(available, in.PartEff));
    }
    add.Number({"Free ", m}, "mol/L", When(available && hasMetal, chem.SpeciesConc[metal]));

    std::optional<double> orgMetal;
    if (hasMetal) {
        float sum = 0.0f;
        for (int16_t s = 1; s <= system.NSpecies; ++s) sum += system.BalanceStoich[metal][s] * OrgBoundOf(in, s);
        orgMetal = sum;
    }
    add.Single({"TOrg ", m}, "mol/L", When(available, orgMetal));

    const int16_t bl = names.BLIndex;
    const bool hasSites = IsComponent(system, bl) && chem.CompTotal[bl] != 0.0;
    const int16_t nBound =
        std::min<int16_t>(system.NBoundMetals, static_cast<int16_t>(names.BoundMetalIndex.Capacity()));
    for (int16_t i = 1; i <= nBound; ++i) {
        const int16_t s = names.BoundMetalIndex[i];
        const bool found = IsSpecies(system, s);
        std::optional<double> perMass;
        if (found && hasSites) perMass = 1000000.0 * chem.SpeciesConc[s] / chem.CompTotal[bl];
        add.Number(found ? system.SpeciesName[s] : system.BoundMetalNames[i], "nmol/gw", When(available, perMass));
    }

    // With an organic-matter model the observation reader has turned the DOC (mg/L of carbon)
    // into organic matter in g/L, twice the carbon; this turns it back. Without the model the
    // total is the DOC as read. The text form always prints it, the sheet only when available.
    std::optional<double> doc;
    if (IsComponent(system, names.DOCIndex)) {
        doc = Entry(in.ObsTotal, names.DOCIndex);
        if (doc && system.HumicModelOn) doc = 1000.0 * *doc / 2.0;
    }
    add.Number("DOC", "mg/L", sheet ? When(available, doc) : doc);
    add.Single("HA%", "", sheet ? When(available, 100.0f * in.HAFraction) : 100.0f * in.HAFraction);

    // The sheet form stops at component 12 as well: wider tables keep their totals in the
    // detail sheet.
    int16_t lastTotal = std::min<int16_t>(static_cast<int16_t>(bl - 1), system.NComp);
    if (form == TableForm::Sheet) lastTotal = std::min(lastTotal, kSheetLastTotal);
    for (int16_t c = 2; c <= lastTotal; ++c) {
        if (c == metal || c == names.DOCIndex) continue;
        add.Number({"T.", system.SpeciesName[c]}, "mol/L", Entry(in.ObsTotal, c));
    }
}

// The detail table's columns, in order, given to `add`.
template <class Add>
void DetColumns(const ReportInput& in, TableForm form, Add& add) {
    const bool sheet = form != TableForm::Text;
    const ChemicalSystem& system = *in.System;
    const ChemicalState& chem = *in.State;
    const bool available = in.RunFlag && !in.NotConverged;
    const int16_t nSpecies = system.NSpecies;
    const std::string_view molPer = "mol / ";

    add.Label("Site Label", sheet ? PlainLabelView(in.SiteLabel) : in.SiteLabel, kLabelWidth, true);
    add.Label("Sample Label", sheet ? PlainLabelView(in.SampleLabel) : in.SampleLabel, kLabelWidth, true);

    for (int16_t s = 1; s <= nSpecies; ++s) {
        if (system.ActivityMethod[s] == ActivityDonnan) continue;
        add.Number(system.SpeciesName[s], {molPer, CompartmentUnitOf(system, system.SpeciesType[s] + 1)},
                   When(available, chem.SpeciesConc[s]));
    }
    if (system.HumicModelOn) {
        for (int16_t c = 1; c <= system.NComp; ++c) {
            if (!(system.Charge[c] > 0.0f)) continue;
            double sum = 0.0;
            for (int16_t s = 1; s <= nSpecies; ++s) {
                sum += static_cast<double>(system.BalanceStoich[c][s]) * OrgBoundOf(in, s);
            }
            add.Number({"TOrg.", system.SpeciesName[c]}, {molPer, CompartmentUnitOf(system, 1)}, When(available, sum));
        }
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        add.Number({"MC.", system.SpeciesName[nSpecies + p]}, "mol", When(available, Entry(in.PhasePrecip, p)));
    }

    add.Single("Charge", "eq", When(available, static_cast<float>(chem.SpeciesConc[nSpecies + 1])));
    add.Number("Ionic S.", "mol / L", When(available, chem.SpeciesConc[nSpecies + 2]));
    if (sheet) {
        // The sheet lists the mass compartments in place of the water and biotic-ligand sizes,
        // and the sizes, the temperature and the iteration count whatever the solve gave.
        add.Single("Temp (K)", "K", in.Temperature);
        const int16_t nMass = std::min<int16_t>(system.NMass, MaxMass);
        for (int16_t k = 1; k <= nMass; ++k) {
            add.Number(system.CompartmentName[k], system.CompartmentUnit[k], system.CompartmentAmount[k]);
        }
        add.NumberWithoutUnitCell("# Iter.", chem.SpeciesConc[0]);
    } else {
        add.Single("Temp (K)", "K", When(available, in.Temperature));
        add.Single("Water (L)", "L", When(available, in.WaterAmount));
        add.Single("BL (kg wet)", "kg wet", When(available, in.BLMass));
        add.Number("# Iter.", "", When(available, chem.SpeciesConc[0]));
    }

    for (int16_t c = 1; c <= system.NComp; ++c) {
        if (system.ActivityMethod[c] == ActivityDonnan) continue;
        std::optional<double> total = Entry(in.ObsTotal, c);
        // A fixed-activity component's total is what the solve made of it.
        if (sheet && chem.ComponentType[c] == CompFixedActivity) total = chem.CompTotal[c];
        add.Number({"T.", system.SpeciesName[c]}, "mol", When(sheet ? in.RunFlag : available, total));
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        add.Number({"T.", system.SpeciesName[nSpecies + p]}, "mol",
                   sheet ? std::optional<double>(system.PhaseAmount[p]) : When(available, system.PhaseAmount[p]));
    }
}

}  // namespace

TableDescription SimTableColumns(const ReportInput& in, TableForm form, float& modelpH, bool withTitles) {
    TableDescription table;
    table.Form = form;
    table.UnitRow = true;
    if (!Complete(in)) return table;
    table.Columns.reserve(SimColumnCount(*in.System));
    Builder add{table, kSimWidth, form == TableForm::Text, withTitles};
    SimColumns(in, form, modelpH, add);
    return table;
}

void SimTableValues(const ReportInput& in, TableForm form, float& modelpH, std::vector<CellValue>& cells) {
    cells.clear();
    if (!Complete(in)) return;
    cells.reserve(SimColumnCount(*in.System));
    ValueBuilder add{cells, form == TableForm::Text};
    SimColumns(in, form, modelpH, add);
}

TableDescription DetTableColumns(const ReportInput& in, TableForm form, bool withTitles) {
    TableDescription table;
    table.Form = form;
    table.UnitRow = form != TableForm::Text;
    if (!Complete(in)) return table;
    table.Columns.reserve(DetColumnCount(*in.System));
    Builder add{table, kDetWidth, false, withTitles};
    DetColumns(in, form, add);
    return table;
}

void DetTableValues(const ReportInput& in, TableForm form, std::vector<CellValue>& cells) {
    cells.clear();
    if (!Complete(in)) return;
    cells.reserve(DetColumnCount(*in.System));
    ValueBuilder add{cells, false};
    DetColumns(in, form, add);
}

void DescribedValues(const TableDescription& table, std::vector<CellValue>& cells) {
    cells.clear();
    cells.reserve(table.Columns.size());
    for (const TableColumn& column : table.Columns) {
        cells.push_back({column.Text, column.Value.value_or(0.0), column.Kind == CellKind::Label || column.Value});
    }
}

bool LayoutFits(const TableLayout& layout, const ReportInput& in, TableForm form) {
    return layout.Made && layout.Table.Form == form && layout.System == in.System && layout.Names == in.Names &&
           layout.AlSolubility == in.AlSolubility;
}

namespace {

void Remember(TableLayout& layout, const ReportInput& in) {
    layout.System = in.System;
    layout.Names = in.Names;
    layout.AlSolubility = in.AlSolubility;
    layout.Made = true;
}

}  // namespace

const TableDescription& SimLayout(TableLayout& layout, const ReportInput& in, TableForm form, float modelpH) {
    if (!LayoutFits(layout, in, form)) {
        layout.Table = SimTableColumns(in, form, modelpH, true);
        Remember(layout, in);
    }
    return layout.Table;
}

const TableDescription& DetLayout(TableLayout& layout, const ReportInput& in, TableForm form) {
    if (!LayoutFits(layout, in, form)) {
        layout.Table = DetTableColumns(in, form, true);
        Remember(layout, in);
    }
    return layout.Table;
}

}  // namespace tkx
