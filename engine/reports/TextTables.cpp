#include "reports/TextTables.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "reports/TextFormat.h"

namespace tkx {

namespace {

constexpr int kLabelWidth = 22;
constexpr int kSimWidth = 15;
constexpr int kDetWidth = 17;
constexpr int kPHPadding = 8;

// The title, unit and data rows of one table, built column by column; the title and unit rows
// only when they are to be written.
struct Rows {
    bool WithTitles = false;
    bool WithUnits = false;
    std::string Title, Unit, Data;
};

void AddTitles(Rows& rows, int width, std::string_view title, std::string_view unit) {
    if (rows.WithTitles) AppendLabelCell(rows.Title, title, width);
    if (rows.WithUnits) AppendLabelCell(rows.Unit, unit, width);
}

void AddText(Rows& rows, int width, std::string_view title, std::string_view value) {
    AddTitles(rows, width, title, "");
    AppendLabelCell(rows.Data, value, width);
}

// A number column: the value, or NA when it is missing. The main table prints every number
// through 32 bits, the detail table prints the 64-bit value.
void AddNumber(Rows& rows, int width, std::string_view title, std::string_view unit,
               std::optional<double> value) {
    AddTitles(rows, width, title, unit);
    if (!value) {
        AppendNACell(rows.Data, width);
    } else if (width == kSimWidth) {
        AppendNumberCell(rows.Data, static_cast<float>(*value), width);
    } else {
        AppendNumberCell(rows.Data, *value, width);
    }
}

void WriteRows(std::ostream& out, Rows& rows) {
    if (rows.WithTitles) {
        rows.Title += kLineEnd;
        out.write(rows.Title.data(), static_cast<std::streamsize>(rows.Title.size()));
    }
    if (rows.WithUnits) {
        rows.Unit += kLineEnd;
        out.write(rows.Unit.data(), static_cast<std::streamsize>(rows.Unit.size()));
    }
    rows.Data += kLineEnd;
    out.write(rows.Data.data(), static_cast<std::streamsize>(rows.Data.size()));
}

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

std::optional<double> When(bool available, std::optional<double> value) {
    return available ? value : std::nullopt;
}

std::string_view ModeWord(const ReportInput& in) {
    std::string_view mode = in.ToxMode ? "Toxicity" : "Speciation";
    if (in.NotConverged) mode = "Not Converged";
    if (!in.RunFlag) mode = "Incomplete";
    return mode;
}

}  // namespace

void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    if (in.System == nullptr || in.Names == nullptr) return;
    const ChemicalSystem& system = *in.System;
    const NamedIndices& names = *in.Names;
    const bool available = in.RunFlag && !in.NotConverged;
    const int16_t metal = names.MetalIndex;
    const bool hasMetal = IsComponent(system, metal);
    // A metal that is not a component still names its columns.
    const std::string m = hasMetal ? system.SpeciesName[metal] : system.MetalName;

    Rows rows;
    rows.WithTitles = rows.WithUnits = obsNumber == 1;

    AddText(rows, kLabelWidth, "Site Label", in.SiteLabel);
    AddText(rows, kLabelWidth, "Sample Label", in.SampleLabel);
    AddText(rows, kSimWidth, "Mode", ModeWord(in));

    if (!system.HumicModelOn) modelpH = -Log10OrZero(static_cast<float>(system.SpeciesConc[1]));
    if (!in.RunFlag) modelpH = -Log10OrZero(static_cast<float>(system.CompTotal[1]));
    AddTitles(rows, kSimWidth, "pH", "");
    rows.Data += std::string(kPHPadding, ' ');
    rows.Data += PHField(modelpH);

    AddNumber(rows, kSimWidth, "Dis. " + m, "mol/L", When(available && hasMetal, Entry(in.ObsTotal, metal)));
    if (in.AlSolubility) {
        AddNumber(rows, kSimWidth, "Dis. " + m + " Eff", "frac cont", When(available, in.DissEff));
        AddNumber(rows, kSimWidth, "Part " + m, "mol/L", When(available, AluminiumMolPerLitre(in.PartAmount)));
        AddNumber(rows, kSimWidth, "Part " + m + " Eff", "frac cont", When(available, in.PartEff));
    }
    AddNumber(rows, kSimWidth, "Free " + m, "mol/L", When(available && hasMetal, system.SpeciesConc[metal]));

    std::optional<double> orgMetal;
    if (hasMetal) {
        float sum = 0.0f;
        for (int16_t s = 1; s <= system.NSpecies; ++s) sum += system.BalanceStoich[metal][s] * OrgBoundOf(in, s);
        orgMetal = sum;
    }
    AddNumber(rows, kSimWidth, "TOrg " + m, "mol/L", When(available, orgMetal));

    const int16_t bl = names.BLIndex;
    const bool hasSites = IsComponent(system, bl) && system.CompTotal[bl] != 0.0;
    const int16_t nBound = std::min<int16_t>(system.NBoundMetals, static_cast<int16_t>(names.BoundMetalIndex.Capacity()));
    for (int16_t i = 1; i <= nBound; ++i) {
        const int16_t s = names.BoundMetalIndex[i];
        const bool found = IsSpecies(system, s);
        std::optional<double> perMass;
        if (found && hasSites) perMass = 1000000.0 * system.SpeciesConc[s] / system.CompTotal[bl];
        AddNumber(rows, kSimWidth, found ? system.SpeciesName[s] : system.BoundMetalNames[i], "nmol/gw",
                  When(available, perMass));
    }

    // With an organic-matter model the observation reader has turned the DOC (mg/L of carbon)
    // into organic matter in g/L, twice the carbon; this turns it back. Without the model the
    // total is the DOC as read.
    std::optional<double> doc;
    if (IsComponent(system, names.DOCIndex)) {
        doc = Entry(in.ObsTotal, names.DOCIndex);
        if (doc && system.HumicModelOn) doc = 1000.0 * *doc / 2.0;
    }
    AddNumber(rows, kSimWidth, "DOC", "mg/L", doc);
    AddNumber(rows, kSimWidth, "HA%", "", 100.0f * in.HAFraction);

    const int16_t lastTotal = std::min<int16_t>(static_cast<int16_t>(bl - 1), system.NComp);
    for (int16_t c = 2; c <= lastTotal; ++c) {
        if (c == metal || c == names.DOCIndex) continue;
        AddNumber(rows, kSimWidth, "T." + system.SpeciesName[c], "mol/L", Entry(in.ObsTotal, c));
    }

    WriteRows(out, rows);
}

void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    if (in.System == nullptr || in.Names == nullptr) return;
    const ChemicalSystem& system = *in.System;
    const bool available = in.RunFlag && !in.NotConverged;
    const int16_t nSpecies = system.NSpecies;

    Rows rows;
    rows.WithTitles = obsNumber == 1;

    AddText(rows, kLabelWidth, "Site Label", in.SiteLabel);
    AddText(rows, kLabelWidth, "Sample Label", in.SampleLabel);

    for (int16_t s = 1; s <= nSpecies; ++s) {
        if (system.ActivityMethod[s] == ActivityDonnan) continue;
        AddNumber(rows, kDetWidth, system.SpeciesName[s], "", When(available, system.SpeciesConc[s]));
    }
    if (system.HumicModelOn) {
        for (int16_t c = 1; c <= system.NComp; ++c) {
            if (!(system.Charge[c] > 0.0f)) continue;
            double sum = 0.0;
            for (int16_t s = 1; s <= nSpecies; ++s) {
                sum += static_cast<double>(system.BalanceStoich[c][s]) * OrgBoundOf(in, s);
            }
            AddNumber(rows, kDetWidth, "TOrg." + system.SpeciesName[c], "", When(available, sum));
        }
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        AddNumber(rows, kDetWidth, "MC." + system.SpeciesName[nSpecies + p], "",
                  When(available, Entry(in.PhasePrecip, p)));
    }

    AddNumber(rows, kDetWidth, "Charge", "",
              When(available, static_cast<float>(system.SpeciesConc[nSpecies + 1])));
    AddNumber(rows, kDetWidth, "Ionic S.", "", When(available, system.SpeciesConc[nSpecies + 2]));
    AddNumber(rows, kDetWidth, "Temp (K)", "", When(available, in.Temperature));
    AddNumber(rows, kDetWidth, "Water (L)", "", When(available, in.WaterAmount));
    AddNumber(rows, kDetWidth, "BL (kg wet)", "", When(available, in.BLMass));
    AddNumber(rows, kDetWidth, "# Iter.", "", When(available, system.SpeciesConc[0]));

    for (int16_t c = 1; c <= system.NComp; ++c) {
        if (system.ActivityMethod[c] == ActivityDonnan) continue;
        AddNumber(rows, kDetWidth, "T." + system.SpeciesName[c], "", When(available, Entry(in.ObsTotal, c)));
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        AddNumber(rows, kDetWidth, "T." + system.SpeciesName[nSpecies + p], "",
                  When(available, system.PhaseAmount[p]));
    }

    WriteRows(out, rows);
}

}  // namespace tkx
