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

// A value step and its gate, written compactly in the walks below.
ValueStep Step(ValueFrom from, int16_t a = 0, int16_t b = 0) { return {from, ValueGate::Always, false, a, b, 1}; }
ValueStep Gated(ValueGate gate, ValueStep step) {
    step.Gate = gate;
    return step;
}
ValueStep IfAvailable(ValueStep step) { return Gated(ValueGate::Available, step); }
ValueStep Through32Bits(ValueStep step) {
    step.Round32 = true;
    return step;
}

float OrgBoundOf(const ReportInput& in, int16_t s) {
    if (in.OrgBound == nullptr || static_cast<std::size_t>(s) > in.OrgBound->Capacity()) return 0.0f;
    return (*in.OrgBound)[static_cast<std::size_t>(s)];
}

// The last applicable word wins; the sheet spells "Not converged" with a lower-case c.
std::string_view ModeWord(const ReportInput& in, bool sheet) {
    std::string_view mode = in.ToxMode ? "Toxicity" : "Speciation";
    if (in.NotConverged) mode = sheet ? "Not converged" : "Not Converged";
    if (!in.RunFlag) mode = "Incomplete";
    return mode;
}

CellValue Number(double value) { return {{}, value, true}; }
CellValue EntryOf(const Table1<double>* table, int16_t i) {
    if (table == nullptr || i < 0 || static_cast<std::size_t>(i) > table->Capacity()) return {};
    return Number((*table)[static_cast<std::size_t>(i)]);
}

// What the steps of one observation's row read: which gates are open, its texts, its values of
// ValueFrom::RowValue and the tables that steps read at an index (with their last index).
struct RowSources {
    bool Open[3];
    std::string_view Texts[kRowTexts];
    double Values[kRowValues];
    const double* Tables[kTableReads];
    int Last[kTableReads];

    RowSources(const ReportInput& in, TableForm form) {
        const bool sheet = form != TableForm::Text;
        Open[static_cast<int>(ValueGate::Always)] = true;
        Open[static_cast<int>(ValueGate::Available)] = in.RunFlag && !in.NotConverged;
        Open[static_cast<int>(ValueGate::RunFlag)] = in.RunFlag;
        Texts[kSiteText] = sheet ? PlainLabelView(in.SiteLabel) : in.SiteLabel;
        Texts[kSampleText] = sheet ? PlainLabelView(in.SampleLabel) : in.SampleLabel;
        Texts[kModeText] = ModeWord(in, sheet);
        Values[kHAPercent] = 100.0f * in.HAFraction;
        Values[kDissEff] = in.DissEff;
        Values[kPartMol] = AluminiumMolPerLitre(in.PartAmount);
        Values[kPartEff] = in.PartEff;
        Values[kTemperature] = in.Temperature;
        Values[kWaterAmount] = in.WaterAmount;
        Values[kBLMass] = in.BLMass;
        Read(ValueFrom::SpeciesConc, &in.State->SpeciesConc);
        Read(ValueFrom::ObsTotal, in.ObsTotal);
        Read(ValueFrom::RowValue, Values, kRowValues - 1);
        Read(ValueFrom::CompartmentAmount, &in.System->CompartmentAmount);
    }
    void Read(ValueFrom from, const double* table, int last) {
        Tables[static_cast<int>(from)] = table;
        Last[static_cast<int>(from)] = last;
    }
    // A table without entries (or none at all) has no index 0 either.
    void Read(ValueFrom from, const Table1<double>* table) {
        if (table == nullptr || table->Capacity() == 0) return Read(from, Values, -1);
        Read(from, &(*table)[0], static_cast<int>(std::min<std::size_t>(table->Capacity(), INT16_MAX)));
    }
};

// What a step that does not read a table gives for this observation, its gate and rounding left
// aside. The steps were made from a definition of the same sizes, so their indices lie in its
// tables.
[[gnu::noinline]] CellValue SourceValue(const ReportInput& in, const RowSources& row, const ValueStep& step,
                                        float& modelpH) {
    const ChemicalSystem& system = *in.System;
    const ChemicalState& chem = *in.State;
    switch (step.From) {
        case ValueFrom::SpeciesConc:
        case ValueFrom::ObsTotal:
        case ValueFrom::RowValue:
        case ValueFrom::CompartmentAmount:
        case ValueFrom::None:
            break;
        case ValueFrom::Text:
            return {row.Texts[step.A], 0.0, true};
        case ValueFrom::PH:
            if (!system.HumicModelOn) modelpH = -Log10OrZero(static_cast<float>(chem.SpeciesConc[1]));
            if (!in.RunFlag) modelpH = -Log10OrZero(static_cast<float>(chem.CompTotal[1]));
            return Number(static_cast<double>(modelpH));
        case ValueFrom::TotalOrFixed:
            // A fixed-activity component's total is what the solve made of it.
            if (chem.ComponentType[step.A] == CompFixedActivity) return Number(chem.CompTotal[step.A]);
            return EntryOf(in.ObsTotal, step.A);
        case ValueFrom::PhasePrecip:
            return EntryOf(in.PhasePrecip, step.A);
        case ValueFrom::OrgMetal: {
            float sum = 0.0f;
            for (int16_t s = 1; s <= system.NSpecies; ++s) sum += system.BalanceStoich[step.A][s] * OrgBoundOf(in, s);
            return Number(sum);
        }
        case ValueFrom::OrgTotal: {
            double sum = 0.0;
            for (int16_t s = 1; s <= system.NSpecies; ++s) {
                sum += static_cast<double>(system.BalanceStoich[step.A][s]) * OrgBoundOf(in, s);
            }
            return Number(sum);
        }
        case ValueFrom::BoundPerMass:
            if (chem.CompTotal[step.B] == 0.0) return {};
            return Number(1000000.0 * chem.SpeciesConc[step.A] / chem.CompTotal[step.B]);
        case ValueFrom::DOC: {
            // With an organic-matter model the observation reader has turned the DOC (mg/L of
            // carbon) into organic matter in g/L, twice the carbon; this turns it back. Without
            // the model the total is the DOC as read.
            CellValue doc = EntryOf(in.ObsTotal, step.A);
            if (doc.Present && system.HumicModelOn) doc.Value = 1000.0 * doc.Value / 2.0;
            return doc;
        }
        case ValueFrom::PhaseAmount:
            return Number(system.PhaseAmount[step.A]);
    }
    return {};
}

// The values of a step for this observation at `out`: NA when its gate is shut or an index lies
// beyond its table, rounded to 32 bits when asked. Returns the end of what it wrote.
CellValue* PutStepValues(CellValue* out, const ReportInput& in, const RowSources& row, const ValueStep& step,
                         float& modelpH) {
    const int from = static_cast<int>(step.From);
    CellValue* const end = out + step.Count;
    if (!row.Open[static_cast<int>(step.Gate)]) {
        for (; out != end; ++out) *out = CellValue{};
        return end;
    }
    if (from < kTableReads) {
        for (int i = step.A; out != end; ++out, ++i) {
            *out = i >= 0 && i <= row.Last[from] ? CellValue{{}, row.Tables[from][i], true} : CellValue{};
            if (step.Round32 && out->Present) out->Value = static_cast<float>(out->Value);
        }
        return end;
    }
    *out = SourceValue(in, row, step, modelpH);
    if (step.Round32 && out->Present) out->Value = static_cast<float>(out->Value);
    return out + 1;
}

// The same for a row whose gates are all open and whose tables hold every index the steps read:
// the table reads are plain loops of loads. The cells hold this plan's last row, or nothing but
// empty cells: the text of a cell that is not a label is empty already.
CellValue* PutOpenSteps(CellValue* out, const ReportInput& in, const RowSources& row, std::span<const ValueStep> steps,
                        float& modelpH) {
    for (const ValueStep& step : steps) {
        const int from = static_cast<int>(step.From);
        if (from < kTableReads) [[likely]] {
            const double* value = row.Tables[from] + step.A;
            CellValue* const end = out + step.Count;
            if (step.Round32) {
                for (; out != end; ++out, ++value) {
                    out->Value = static_cast<float>(*value);
                    out->Present = true;
                }
            } else {
                for (; out != end; ++out, ++value) {
                    out->Value = *value;
                    out->Present = true;
                }
            }
        } else if (step.From == ValueFrom::Text) {
            *out++ = {row.Texts[step.A], 0.0, true};
        } else {
            *out = SourceValue(in, row, step, modelpH);
            if (step.Round32 && out->Present) out->Value = static_cast<float>(out->Value);
            ++out;
        }
    }
    return out;
}

// The steps of a row, a step that reads a table merged into the one before when that reads the
// same table, gated and rounded alike, up to the index before: the columns of species, of totals
// and so on become one run of reads each.
void KeepStep(ValuePlan& plan, const ValueStep& step) {
    ++plan.Columns;
    const int from = static_cast<int>(step.From);
    if (from < kTableReads) {
        int16_t& highest = plan.Highest[from];
        highest = step.A < 0 ? INT16_MAX : std::max(highest, step.A);
        if (!plan.Steps.empty()) {
            ValueStep& last = plan.Steps.back();
            if (last.From == step.From && last.Gate == step.Gate && last.Round32 == step.Round32 &&
                last.Count < INT16_MAX && step.A == last.A + last.Count) {
                ++last.Count;
                return;
            }
        }
    }
    plan.Steps.push_back(step);
}

// Columns appended in order, each with the step that gives its value: a number column of a table
// printed through 32 bits is rounded, so that every renderer draws the same value. The walks over
// the columns below give every column to this builder, which describes it (with the observation's
// value) when it has a table, and keeps its step when it has a plan: the description and
// the steps that give the later rows' values come from the same walk.
struct Builder {
    TableDescription* Table;
    ValuePlan* Plan;
    const ReportInput& In;
    RowSources Row;
    float& ModelpH;
    int16_t Width;
    bool Through32Bits;
    bool WithTitles;

    CellValue Keep(const ValueStep& step) {
        if (Plan != nullptr) KeepStep(*Plan, step);
        CellValue cell;
        if (Table != nullptr) PutStepValues(&cell, In, Row, step, ModelpH);
        return cell;
    }
    void Label(Words title, ValueStep step, int16_t width, bool titleFont = false) {
        const CellValue cell = Keep(step);
        if (Table == nullptr) return;
        TableColumn& column = Table->Columns.emplace_back();
        if (WithTitles) title.AssignTo(column.Title);
        column.Kind = CellKind::Label;
        column.Text.assign(cell.Text);
        column.Width = width;
        column.UnitCell = false;
        column.TitleFont = titleFont;
    }
    TableColumn* Number(Words title, Words unit, ValueStep step, bool single = false) {
        if (Through32Bits) step.Round32 = true;
        const CellValue cell = Keep(step);
        if (Table == nullptr) return nullptr;
        TableColumn& column = Table->Columns.emplace_back();
        if (WithTitles) {
            title.AssignTo(column.Title);
            unit.AssignTo(column.Unit);
        }
        column.Kind = CellKind::Number;
        if (cell.Present) column.Value = cell.Value;
        column.Single = Through32Bits || single;
        column.Width = Width;
        return &column;
    }
    // A number column without a cell in the sheet's unit row.
    void NumberWithoutUnitCell(Words title, ValueStep step) {
        if (TableColumn* column = Number(title, "", step)) column->UnitCell = false;
    }
    // A column whose value is a 32-bit quantity in every form.
    void Single(Words title, Words unit, ValueStep step) { Number(title, unit, step, true); }
    // The pH: a 32-bit value, its own field in text, no unit cell.
    void PH(Words title) {
        if (TableColumn* column = Number(title, "", Step(ValueFrom::PH), true)) {
            column->Kind = CellKind::PH;
            column->UnitCell = false;
        }
    }
};

// An index into a table counts only when the entry exists: a name that was not found has index 0.
bool IsComponent(const ChemicalSystem& system, int16_t c) { return c >= 1 && c <= system.NComp; }
bool IsSpecies(const ChemicalSystem& system, int16_t s) { return s >= 1 && s <= system.NSpecies; }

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
void SimColumns(const ReportInput& in, TableForm form, Builder& add) {
    const bool sheet = form != TableForm::Text;
    const ChemicalSystem& system = *in.System;
    const NamedIndices& names = *in.Names;
    const int16_t metal = names.MetalIndex;
    const bool hasMetal = IsComponent(system, metal);
    // A metal that is not a component still names its columns.
    const std::string_view m = hasMetal ? system.SpeciesName[metal] : system.MetalName;
    // A value of the metal, NA without one.
    auto ofMetal = [&](ValueFrom from) { return hasMetal ? IfAvailable(Step(from, metal)) : Step(ValueFrom::None); };

    add.Label("Site Label", Step(ValueFrom::Text, kSiteText), kLabelWidth);
    add.Label("Sample Label", Step(ValueFrom::Text, kSampleText), kLabelWidth);
    add.Label("Mode", Step(ValueFrom::Text, kModeText), kSimWidth);
    add.PH("pH");

    add.Number({"Dis. ", m}, "mol/L", ofMetal(ValueFrom::ObsTotal));
    if (in.AlSolubility) {
        const std::string dissolved = add.WithTitles ? "Dis. " + std::string(m) : std::string();
        const std::string particulate = add.WithTitles ? "Part " + std::string(m) : std::string();
        add.Number({dissolved, " Eff"}, "frac cont", IfAvailable(Step(ValueFrom::RowValue, kDissEff)));
        add.Number(particulate, "mol/L", IfAvailable(Step(ValueFrom::RowValue, kPartMol)));
        add.Number({particulate, " Eff"}, "frac cont", IfAvailable(Step(ValueFrom::RowValue, kPartEff)));
    }
    add.Number({"Free ", m}, "mol/L", ofMetal(ValueFrom::SpeciesConc));
    add.Single({"TOrg ", m}, "mol/L", ofMetal(ValueFrom::OrgMetal));

    const int16_t bl = names.BLIndex;
    const int16_t nBound =
        std::min<int16_t>(system.NBoundMetals, static_cast<int16_t>(names.BoundMetalIndex.Capacity()));
    for (int16_t i = 1; i <= nBound; ++i) {
        const int16_t s = names.BoundMetalIndex[i];
        const bool found = IsSpecies(system, s);
        // NA as well for an observation without binding sites (a biotic-ligand total of 0).
        const ValueStep perMass = found && IsComponent(system, bl) ? IfAvailable(Step(ValueFrom::BoundPerMass, s, bl))
                                                                   : Step(ValueFrom::None);
        add.Number(found ? system.SpeciesName[s] : system.BoundMetalNames[i], "nmol/gw", perMass);
    }

    // The text form always prints the DOC and the humic share, the sheet only when available.
    const ValueGate shown = sheet ? ValueGate::Available : ValueGate::Always;
    const ValueStep doc = IsComponent(system, names.DOCIndex) ? Gated(shown, Step(ValueFrom::DOC, names.DOCIndex))
                                                              : Step(ValueFrom::None);
    add.Number("DOC", "mg/L", doc);
    add.Single("HA%", "", Gated(shown, Step(ValueFrom::RowValue, kHAPercent)));

    // The sheet form stops at component 12 as well: wider tables keep their totals in the
    // detail sheet.
    int16_t lastTotal = std::min<int16_t>(static_cast<int16_t>(bl - 1), system.NComp);
    if (form == TableForm::Sheet) lastTotal = std::min(lastTotal, kSheetLastTotal);
    for (int16_t c = 2; c <= lastTotal; ++c) {
        if (c == metal || c == names.DOCIndex) continue;
        add.Number({"T.", system.SpeciesName[c]}, "mol/L", Step(ValueFrom::ObsTotal, c));
    }
}

// The detail table's columns, in order, given to `add`.
void DetColumns(const ReportInput& in, TableForm form, Builder& add) {
    const bool sheet = form != TableForm::Text;
    const ChemicalSystem& system = *in.System;
    const int16_t nSpecies = system.NSpecies;
    const std::string_view molPer = "mol / ";

    add.Label("Site Label", Step(ValueFrom::Text, kSiteText), kLabelWidth, true);
    add.Label("Sample Label", Step(ValueFrom::Text, kSampleText), kLabelWidth, true);

    for (int16_t s = 1; s <= nSpecies; ++s) {
        if (system.ActivityMethod[s] == ActivityDonnan) continue;
        add.Number(system.SpeciesName[s], {molPer, CompartmentUnitOf(system, system.SpeciesType[s] + 1)},
                   IfAvailable(Step(ValueFrom::SpeciesConc, s)));
    }
    if (system.HumicModelOn) {
        for (int16_t c = 1; c <= system.NComp; ++c) {
            if (!(system.Charge[c] > 0.0f)) continue;
            add.Number({"TOrg.", system.SpeciesName[c]}, {molPer, CompartmentUnitOf(system, 1)},
                       IfAvailable(Step(ValueFrom::OrgTotal, c)));
        }
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        add.Number({"MC.", system.SpeciesName[nSpecies + p]}, "mol", IfAvailable(Step(ValueFrom::PhasePrecip, p)));
    }

    add.Single("Charge", "eq",
               IfAvailable(Through32Bits(Step(ValueFrom::SpeciesConc, static_cast<int16_t>(nSpecies + 1)))));
    add.Number("Ionic S.", "mol / L", IfAvailable(Step(ValueFrom::SpeciesConc, static_cast<int16_t>(nSpecies + 2))));
    if (sheet) {
        // The sheet lists the mass compartments in place of the water and biotic-ligand sizes,
        // and the sizes, the temperature and the iteration count whatever the solve gave.
        add.Single("Temp (K)", "K", Step(ValueFrom::RowValue, kTemperature));
        const int16_t nMass = std::min<int16_t>(system.NMass, MaxMass);
        for (int16_t k = 1; k <= nMass; ++k) {
            add.Number(system.CompartmentName[k], system.CompartmentUnit[k], Step(ValueFrom::CompartmentAmount, k));
        }
        add.NumberWithoutUnitCell("# Iter.", Step(ValueFrom::SpeciesConc, 0));
    } else {
        add.Single("Temp (K)", "K", IfAvailable(Step(ValueFrom::RowValue, kTemperature)));
        add.Single("Water (L)", "L", IfAvailable(Step(ValueFrom::RowValue, kWaterAmount)));
        add.Single("BL (kg wet)", "kg wet", IfAvailable(Step(ValueFrom::RowValue, kBLMass)));
        add.Number("# Iter.", "", IfAvailable(Step(ValueFrom::SpeciesConc, 0)));
    }

    for (int16_t c = 1; c <= system.NComp; ++c) {
        if (system.ActivityMethod[c] == ActivityDonnan) continue;
        // The sheet takes a fixed-activity component's total from the solve.
        add.Number({"T.", system.SpeciesName[c]}, "mol",
                   sheet ? Gated(ValueGate::RunFlag, Step(ValueFrom::TotalOrFixed, c))
                         : IfAvailable(Step(ValueFrom::ObsTotal, c)));
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        add.Number({"T.", system.SpeciesName[nSpecies + p]}, "mol",
                   Gated(sheet ? ValueGate::Always : ValueGate::Available, Step(ValueFrom::PhaseAmount, p)));
    }
}

// The definition's sizes a layout's steps were made for.
void RememberSizes(TableLayout& layout, const ChemicalSystem* system) {
    if (system == nullptr) return;
    layout.NSpecies = system->NSpecies;
    layout.NComp = system->NComp;
    layout.NPhases = system->NPhases;
    layout.NMass = system->NMass;
    layout.NBoundMetals = system->NBoundMetals;
    layout.HumicModelOn = system->HumicModelOn;
}

bool SizesFit(const TableLayout& layout, const ChemicalSystem& system) {
    return layout.NSpecies == system.NSpecies && layout.NComp == system.NComp && layout.NPhases == system.NPhases &&
           layout.NMass == system.NMass && layout.NBoundMetals == system.NBoundMetals &&
           layout.HumicModelOn == system.HumicModelOn;
}

// The values of a row, one per column, into `cells`: empty, or holding the values of a row of
// the same plan (resized only when the column count changes).
void FillValues(const ReportInput& in, TableForm form, const ValuePlan& plan, float& modelpH,
                std::vector<CellValue>& cells) {
    if (cells.size() != plan.Columns) {
        cells.clear();
        cells.resize(plan.Columns);
    }
    const RowSources row(in, form);
    bool open = row.Open[static_cast<int>(ValueGate::Available)] && row.Open[static_cast<int>(ValueGate::RunFlag)];
    for (int t = 0; t < kTableReads; ++t) open = open && plan.Highest[t] <= row.Last[t];
    CellValue* cell = cells.data();
    if (open) {
        PutOpenSteps(cell, in, row, plan.Steps, modelpH);
        return;
    }
    for (const ValueStep& step : plan.Steps) cell = PutStepValues(cell, in, row, step, modelpH);
}

// The description of the main (detail) table, when `table` is given, and the steps of its
// values, when `steps` is given, from one walk over the columns.
void WalkSim(const ReportInput& in, TableForm form, float& modelpH, bool withTitles, TableDescription* table,
             ValuePlan* plan) {
    if (table != nullptr) table->Columns.reserve(SimColumnCount(*in.System));
    if (plan != nullptr) plan->Steps.reserve(SimColumnCount(*in.System));
    Builder add{table, plan, in, RowSources(in, form), modelpH, kSimWidth, form == TableForm::Text, withTitles};
    SimColumns(in, form, add);
}

void WalkDet(const ReportInput& in, TableForm form, bool withTitles, TableDescription* table, ValuePlan* plan) {
    if (table != nullptr) table->Columns.reserve(DetColumnCount(*in.System));
    if (plan != nullptr) plan->Steps.reserve(DetColumnCount(*in.System));
    float unused = 0.0f;
    Builder add{table, plan, in, RowSources(in, form), unused, kDetWidth, false, withTitles};
    DetColumns(in, form, add);
}

TableDescription SimDescription(const ReportInput& in, TableForm form, float& modelpH, bool withTitles,
                                ValuePlan* plan) {
    TableDescription table;
    table.Form = form;
    table.UnitRow = true;
    if (Complete(in)) WalkSim(in, form, modelpH, withTitles, &table, plan);
    return table;
}

TableDescription DetDescription(const ReportInput& in, TableForm form, bool withTitles, ValuePlan* plan) {
    TableDescription table;
    table.Form = form;
    table.UnitRow = form != TableForm::Text;
    if (Complete(in)) WalkDet(in, form, withTitles, &table, plan);
    return table;
}

}  // namespace

TableDescription SimTableColumns(const ReportInput& in, TableForm form, float& modelpH, bool withTitles) {
    return SimDescription(in, form, modelpH, withTitles, nullptr);
}

TableDescription DetTableColumns(const ReportInput& in, TableForm form, bool withTitles) {
    return DetDescription(in, form, withTitles, nullptr);
}

void SimTableValues(const ReportInput& in, TableForm form, float& modelpH, std::vector<CellValue>& cells) {
    cells.clear();
    if (!Complete(in)) return;
    ValuePlan plan;
    WalkSim(in, form, modelpH, false, nullptr, &plan);
    FillValues(in, form, plan, modelpH, cells);
}

void DetTableValues(const ReportInput& in, TableForm form, std::vector<CellValue>& cells) {
    cells.clear();
    if (!Complete(in)) return;
    ValuePlan plan;
    WalkDet(in, form, false, nullptr, &plan);
    float unused = 0.0f;
    FillValues(in, form, plan, unused, cells);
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
           layout.AlSolubility == in.AlSolubility && (in.System == nullptr || SizesFit(layout, *in.System));
}

namespace {

void Remember(TableLayout& layout, const ReportInput& in) {
    layout.System = in.System;
    layout.Names = in.Names;
    layout.AlSolubility = in.AlSolubility;
    RememberSizes(layout, in.System);
    // The empty description of an incomplete input is made again for the next row.
    layout.Made = Complete(in);
}

}  // namespace

const TableDescription& SimLayout(TableLayout& layout, const ReportInput& in, TableForm form, float modelpH) {
    if (!LayoutFits(layout, in, form)) {
        layout.Plan = ValuePlan();
        layout.Cells.clear();
        layout.Table = SimDescription(in, form, modelpH, true, &layout.Plan);
        Remember(layout, in);
    }
    return layout.Table;
}

const TableDescription& DetLayout(TableLayout& layout, const ReportInput& in, TableForm form) {
    if (!LayoutFits(layout, in, form)) {
        layout.Plan = ValuePlan();
        layout.Cells.clear();
        layout.Table = DetDescription(in, form, true, &layout.Plan);
        Remember(layout, in);
    }
    return layout.Table;
}

TableRow SimRowValues(TableLayout& layout, const ReportInput& in, TableForm form, float& modelpH) {
    const TableDescription& table = SimLayout(layout, in, form, modelpH);
    if (Complete(in)) {
        FillValues(in, form, layout.Plan, modelpH, layout.Cells);
    } else {
        layout.Cells.clear();
    }
    return {table, layout.Cells};
}

TableRow DetRowValues(TableLayout& layout, const ReportInput& in, TableForm form) {
    const TableDescription& table = DetLayout(layout, in, form);
    if (Complete(in)) {
        float unused = 0.0f;
        FillValues(in, form, layout.Plan, unused, layout.Cells);
    } else {
        layout.Cells.clear();
    }
    return {table, layout.Cells};
}

}  // namespace tkx
