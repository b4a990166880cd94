#include "solver/VeskaLog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// Continues the line that starts at text[lineStart] at 1-based character position `column`. A
// line already past it gets one blank, so that the fields stay apart on one line.
void ToColumn(std::string& text, std::size_t lineStart, int column) {
    // The widest gap is the log K column's on a line of a short name.
    static constexpr std::string_view kBlanks =
        "                                                                        ";
    const std::size_t start = lineStart + static_cast<std::size_t>(column - 1);
    if (text.size() < start) {
        std::size_t gap = start - text.size();
        for (; gap > kBlanks.size(); gap -= kBlanks.size()) text += kBlanks;
        text.append(kBlanks.data(), gap);
    } else if (text.size() > start) {
        text += ' ';
    }
}

void AtColumn(std::string& text, std::size_t lineStart, int column, std::string_view field) {
    ToColumn(text, lineStart, column);
    text += field;
}

// The general number form of a 32-bit value without the leading blank of a non-negative value.
void AppendBareFloat(std::string& text, float value) {
    const std::size_t at = text.size();
    AppendFloatNumberText(text, value);
    if (text.size() > at && text[at] == ' ') text.erase(at, 1);
}

// The number texts of the values written so far, for the values that repeat (site densities,
// coefficients): each is formatted once. The few distinct values a log has fit; the rest are
// formatted each time.
class FloatTexts {
public:
    // Appends AppendFloatNumberText(value), or with `bare` AppendBareFloat(value).
    void Append(std::string& text, float value, bool bare) {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (std::size_t i = 0; i < count_; ++i) {
            const Entry& entry = entries_[i];
            if (entry.Bits == bits && entry.Bare == bare) {
                text.append(entry.Text.data(), entry.Length);
                return;
            }
        }
        const std::size_t at = text.size();
        if (bare) {
            AppendBareFloat(text, value);
        } else {
            AppendFloatNumberText(text, value);
        }
        const std::size_t length = text.size() - at;
        if (count_ < entries_.size() && length <= Entry{}.Text.size()) {
            Entry& entry = entries_[count_++];
            entry.Bits = bits;
            entry.Bare = bare;
            entry.Length = static_cast<uint8_t>(length);
            std::memcpy(entry.Text.data(), text.data() + at, length);
        }
    }

private:
    struct Entry {
        uint32_t Bits = 0;
        bool Bare = false;
        uint8_t Length = 0;
        std::array<char, 26> Text{};
    };
    std::array<Entry, 24> entries_{};
    std::size_t count_ = 0;
};

// The log word of a code from 1 (or 0) up, or the code itself when it has no word.
void AppendCodeWord(std::string& text, int16_t code, int16_t firstCode, std::initializer_list<std::string_view> words) {
    const int index = code - firstCode;
    if (index < 0 || index >= static_cast<int>(words.size())) {
        text += std::to_string(code);
    } else {
        text += words.begin()[index];
    }
}

void AppendSimulationWord(std::string& text, int16_t type) {
    AppendCodeWord(text, type, 1, {"Batch", "Titration", "Column"});
}

void AppendSpeciesTypeWord(std::string& text, int16_t type) { AppendCodeWord(text, type, 0, {"Aqueous", "Surface"}); }

void AppendActivityWord(std::string& text, int16_t method) {
    AppendCodeWord(text, method, ActivityNone,
                   {"None", "Davies", "Debye-Huckel", "Mole Fraction", "Charge Fraction", "Donnan"});
}

// A component term of a formation reaction: sign word, the magnitude when it is not 1 (with its
// leading blank) and "*", then the name.
void AppendReactionTerm(std::string& text, float a, const std::string& name, FloatTexts& texts) {
    if (a == 1.0f) {
        text += " + ";
    } else if (a == -1.0f) {
        text += " - ";
    } else if (a > 0.0f) {
        text += " + ";
        texts.Append(text, a, false);
        text += '*';
    } else {
        text += " - ";
        texts.Append(text, -a, false);
        text += '*';
    }
    text += name;
}

// A member of a mole balance: sign word, the signed coefficient when its magnitude exceeds 1,
// then the name.
void AppendBalanceTerm(std::string& text, float g, const std::string& name, FloatTexts& texts) {
    text += g > 0.0f ? " + " : " - ";
    if (std::fabs(g) > 1.0f) texts.Append(text, g, true);
    text += name;
}

// log10 of a 32-bit constant, kept at 32 bits like the constant it comes from.
float Log10K(float k) { return static_cast<float>(Log10(static_cast<double>(k))); }

}  // namespace

std::string VESKALogText(const ChemicalSystem& system, const SolverState& state, const std::string& paramFile) {
    const std::size_t nSpecies = static_cast<std::size_t>(std::max<int16_t>(system.NSpecies, 0));
    const std::size_t nComp = static_cast<std::size_t>(std::max<int16_t>(system.NComp, 0));
    std::string text;
    text.reserve(nSpecies * (kCellMask.size() * nComp + 120) + nComp * 80 + paramFile.size() + 800);
    std::size_t lineStart = 0;
    const auto endLine = [&text, &lineStart] {
        text += kLineEnd;
        lineStart = text.size();
    };
    const std::string rule(80, '-');
    FloatTexts texts;

    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        text += system.SpeciesName[s];
        endLine();
    }

    // The matrix holds few distinct values (mostly 0 and 1): each one's cell is formatted once.
    // A cell is the value right-justified in, or cut to, the mask's width.
    constexpr std::size_t kCellWidth = kCellMask.size();
    struct CachedCell {
        uint32_t Bits = 0;
        std::array<char, kCellWidth> Text{};
    };
    std::vector<CachedCell> cells;
    const auto cellText = [&cells](float value) -> const char* {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (const CachedCell& cell : cells) {
            if (cell.Bits == bits) return cell.Text.data();
        }
        std::string bare;
        AppendBareFloat(bare, value);
        const std::string padded = PadField(bare, kCellMask);
        CachedCell cell{bits, {}};
        std::memcpy(cell.Text.data(), padded.data(), kCellWidth);
        cells.push_back(cell);
        return cells.back().Text.data();
    };
    // Most cells are 0: its cell comes first in the lookup.
    cellText(0.0f);
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        const std::size_t at = text.size();
        text.resize(at + kCellWidth * nComp);
        char* cell = text.data() + at;
        for (int16_t c = 1; c <= system.NComp; ++c, cell += kCellWidth) {
            std::memcpy(cell, cellText(system.BalanceStoich[c][s]), kCellWidth);
        }
        endLine();
    }

    text += "VESKA ver 3.00 Log for ";
    AppendSimulationWord(text, system.SimulationType);
    text += " simulation described in ";
    text += paramFile;
    endLine();
    text += rule;
    endLine();

    text += "Component";
    AtColumn(text, lineStart, kTypeColumn, "Species Type");
    AtColumn(text, lineStart, kActivityColumn, "Activity");
    AtColumn(text, lineStart, kDensityColumn, "Site Density");
    endLine();
    for (int16_t c = 1; c <= system.NComp; ++c) {
        text += system.SpeciesName[c];
        ToColumn(text, lineStart, kTypeColumn);
        AppendSpeciesTypeWord(text, system.SpeciesType[c]);
        ToColumn(text, lineStart, kActivityColumn);
        AppendActivityWord(text, system.ActivityMethod[c]);
        ToColumn(text, lineStart, kDensityColumn);
        texts.Append(text, system.SiteDensity[c], false);
        endLine();
    }

    endLine();
    text += "Species Formation Reactions";
    AtColumn(text, lineStart, kLogKColumn, "Log K");
    endLine();
    text += rule;
    endLine();
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        text += system.SpeciesName[s];
        text += " = ";
        for (const ReactionTerm& term : state.ReactionComps[s]) {
            const float a = system.ReactionStoich[term.Comp][s];
            if (a == 0.0f) continue;
            AppendReactionTerm(text, a, system.SpeciesName[term.Comp], texts);
        }
        ToColumn(text, lineStart, kLogKColumn);
        AppendFloatNumberText(text, Log10K(system.FormationK[s]));
        endLine();
    }

    endLine();
    text += "Component Mole Balance";
    endLine();
    text += rule;
    endLine();
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        const int16_t u = state.BalanceOrder[i];
        text += "T.";
        text += system.SpeciesName[u];
        text += " =";
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            const int16_t e = member.Species;
            AppendBalanceTerm(text, state.WorkBalanceStoich[e][u], system.SpeciesName[e], texts);
        }
        endLine();
    }
    return text;
}

void VESKALog(std::ostream& out, const ChemicalSystem& system, const SolverState& state, const std::string& paramFile) {
    const std::string text = VESKALogText(system, state, paramFile);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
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
