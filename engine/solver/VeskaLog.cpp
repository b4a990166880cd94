#include "solver/VeskaLog.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Math.h"
#include "reports/NumberText.h"

#include "reports/TextFormat.h"
#include "reports/TextTables.h"

namespace tkx {

namespace {

// The stoichiometry cells are as wide as this mask.
constexpr std::string_view kCellMask = " \\  \\";
constexpr int kTypeColumn = 15;
constexpr int kActivityColumn = 30;
constexpr int kDensityColumn = 45;
constexpr int kLogKColumn = 65;

// Continues the line at 1-based character position `column`. A line already past it gets one
// blank, so that the fields stay apart on one line.
void AtColumn(std::string& line, int column, std::string_view text) {
    const std::size_t start = static_cast<std::size_t>(column - 1);
    if (line.size() < start) {
        line.append(start - line.size(), ' ');
    } else if (line.size() > start) {
        line += ' ';
    }
    line += text;
}

// The general number form of a 32-bit value.
std::string FloatText(float value) { return FloatNumberText(value); }

// The same without the leading blank of a non-negative value.
std::string BareFloatText(float value) {
    std::string text = FloatText(value);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

std::string BareCode(int16_t code) { return std::to_string(code); }

// The log word of a code from 1 (or 0) up, or the code itself when it has no word.
std::string CodeWord(int16_t code, int16_t firstCode, const std::vector<std::string_view>& words) {
    const int index = code - firstCode;
    if (index < 0 || index >= static_cast<int>(words.size())) return BareCode(code);
    return std::string(words[static_cast<std::size_t>(index)]);
}

std::string SimulationWord(int16_t type) { return CodeWord(type, 1, {"Batch", "Titration", "Column"}); }

std::string SpeciesTypeWord(int16_t type) { return CodeWord(type, 0, {"Aqueous", "Surface"}); }

std::string ActivityWord(int16_t method) {
    return CodeWord(method, ActivityNone,
                    {"None", "Davies", "Debye-Huckel", "Mole Fraction", "Charge Fraction", "Donnan"});
}

// A component term of a formation reaction: sign word, the magnitude when it is not 1 (with its
// leading blank) and "*", then the name.
std::string ReactionTermText(float a, const std::string& name) {
    if (a == 1.0f) return " + " + name;
    if (a == -1.0f) return " - " + name;
    if (a > 0.0f) return " + " + FloatText(a) + "*" + name;
    return " - " + FloatText(-a) + "*" + name;
}

// A member of a mole balance: sign word, the signed coefficient when its magnitude exceeds 1,
// then the name.
std::string BalanceTermText(float g, const std::string& name) {
    std::string term = g > 0.0f ? " + " : " - ";
    if (std::fabs(g) > 1.0f) term += BareFloatText(g);
    return term + name;
}

// log10 of a 32-bit constant, kept at 32 bits like the constant it comes from.
float Log10K(float k) { return static_cast<float>(Log10(static_cast<double>(k))); }

}  // namespace

void VESKALog(std::ostream& out, const ChemicalSystem& system, const SolverState& state, const std::string& paramFile) {
    const auto writeLine = [&out](std::string_view line) { out << line << kLineEnd; };
    const std::string rule(80, '-');

    for (int16_t s = 1; s <= system.NSpecies; ++s) writeLine(system.SpeciesName[s]);

    // The matrix holds few distinct values (mostly 0 and 1): each one's cell is formatted once.
    struct CachedCell {
        uint32_t Bits = 0;
        std::string Text;
    };
    std::vector<CachedCell> cells;
    const auto cellText = [&cells](float value) -> const std::string& {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (const CachedCell& cell : cells) {
            if (cell.Bits == bits) return cell.Text;
        }
        cells.push_back({bits, PadField(BareFloatText(value), kCellMask)});
        return cells.back().Text;
    };
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        std::string line;
        for (int16_t c = 1; c <= system.NComp; ++c) line += cellText(system.BalanceStoich[c][s]);
        writeLine(line);
    }

    writeLine("VESKA ver 3.00 Log for " + SimulationWord(system.SimulationType) + " simulation described in " +
              paramFile);
    writeLine(rule);

    std::string heading = "Component";
    AtColumn(heading, kTypeColumn, "Species Type");
    AtColumn(heading, kActivityColumn, "Activity");
    AtColumn(heading, kDensityColumn, "Site Density");
    writeLine(heading);
    for (int16_t c = 1; c <= system.NComp; ++c) {
        std::string line = system.SpeciesName[c];
        AtColumn(line, kTypeColumn, SpeciesTypeWord(system.SpeciesType[c]));
        AtColumn(line, kActivityColumn, ActivityWord(system.ActivityMethod[c]));
        AtColumn(line, kDensityColumn, FloatText(system.SiteDensity[c]));
        writeLine(line);
    }

    writeLine("");
    std::string reactionsHeading = "Species Formation Reactions";
    AtColumn(reactionsHeading, kLogKColumn, "Log K");
    writeLine(reactionsHeading);
    writeLine(rule);
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        std::string line = system.SpeciesName[s] + " = ";
        for (const ReactionTerm& term : state.ReactionComps[s]) {
            const float a = system.ReactionStoich[term.Comp][s];
            if (a == 0.0f) continue;
            line += ReactionTermText(a, system.SpeciesName[term.Comp]);
        }
        AtColumn(line, kLogKColumn, FloatText(Log10K(system.FormationK[s])));
        writeLine(line);
    }

    writeLine("");
    writeLine("Component Mole Balance");
    writeLine(rule);
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        const int16_t u = state.BalanceOrder[i];
        std::string line = "T." + system.SpeciesName[u] + " =";
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            const int16_t e = member.Species;
            line += BalanceTermText(state.WorkBalanceStoich[e][u], system.SpeciesName[e]);
        }
        writeLine(line);
    }
}

void ShowIteration(Console& console, int iteration, float maxError, int16_t maxErrorComp, bool retry,
                   const ChemicalSystem& system) {
    if (!console.IsTerminal()) return;
    const std::string error = ErrorMask(maxError);
    const bool named = maxErrorComp >= 1 && maxErrorComp <= system.NSpecies;
    const std::string name = named ? system.SpeciesName[maxErrorComp].substr(0, 7) : std::string();
    std::string count = "Iteration " + NumberText(iteration);
    if (retry) count += " S";

    console.MoveTo(9, 43);
    console.Print("Max Error");
    console.MoveTo(9, 54);
    console.Print(error);
    console.MoveTo(10, 43);
    console.Print("Component");
    console.MoveTo(10, 54);
    console.Print(LeftJustify(name, 7));
    console.MoveTo(11, 43);
    console.Print(LeftJustify(count, 18));
}

}  // namespace tkx
