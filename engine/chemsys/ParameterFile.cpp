#include "chemsys/ParameterFile.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "base/Math.h"
#include "chemsys/DatabaseFile.h"
#include "chemsys/FieldCursor.h"
#include "chemsys/PhaseAssignment.h"
#include "chemsys/Text.h"

namespace tkx {

namespace {

constexpr const char* kTitleMark = "Column model parameter file";

// The largest size of a charge, of a component or of a species.
constexpr float kMaxCharge = 100.0f;
constexpr const char* kChargeRule = "finite and at most 100 in size";
constexpr const char* kTRefRule = "above 0 K when the constant is corrected for temperature";
constexpr float kMaxConvCriterion = 0.1f;

// The shortest decimal text of a value, for messages.
std::string ShortText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A value of the file outside the range its field allows:
// "The log K 50 of species CuOH is out of range; it must be ...".
[[noreturn]] void OutOfRange(const std::string& what, const std::string& value, const std::string& rule,
                             const std::string& of = "") {
    throw ReadFailure{"The " + what + " " + value + (of.empty() ? "" : " of " + of) + " is out of range; it must be " +
                      rule + "."};
}

// The value rounded to 32 bits, which must not leave their range; text is the value as written.
float StoredFloat(double value, const std::string& what, const std::string& text, const std::string& of = "") {
    const float stored = static_cast<float>(value);
    if (!std::isfinite(stored)) OutOfRange(what, text, "within the range of a 32-bit number", of);
    return stored;
}

// 10 to the power of the log K just read, stored in 32 bits: it must be a number above 0 there.
// The message names the entry: kind and name, "species CuOH".
float PowerOfTen(double logK, const FieldCursor& in, const char* kind, const std::string& name) {
    const float k = FloatPowerOfTen(logK);
    if (!(std::isfinite(k) && k > 0.0f)) {
        OutOfRange("log K", in.LastNumber(), "from about -45 to 38, so that 10 to its power is a 32-bit number above 0",
                   kind + (" " + name));
    }
    return k;
}

// The numeric value of `count` characters of `line` from the 1-based position `from`.
int16_t DigitsAt(const std::string& line, std::size_t from, std::size_t count) {
    if (from < 1 || from > line.size()) return 0;
    return RoundToInt16(LeadingNumber(std::string_view(line).substr(from - 1, count)));
}

void ReadVersion(const std::string& title, ChemicalSystem& system) {
    const std::size_t found = title.find("Ver ");
    const std::size_t p = found == std::string::npos ? 0 : found + 1;  // 1-based, 0 when absent
    system.FormatMajor = DigitsAt(title, p + 4, 1);
    system.FormatMinor = DigitsAt(title, p + 6, 2);
}

void ReadCounts(FieldCursor& in, ChemicalSystem& system, bool current, int16_t& nFurther) {
    in.SetSection("the counts");
    system.NMass = current ? in.ReadInt16("number of compartments") : 2;
    system.NComp = in.ReadInt16("number of components");
    nFurther = in.ReadInt16("number of species");
    system.NPhases = in.ReadInt16("number of phases");
    system.NLists = in.ReadInt16("number of lists");

    std::string message;
    if (system.NMass > MaxMass) message = "Number of mass compartments is greater than maximum.";
    if (system.NComp > MaxComp) message = "Number of components is greater than maximum.";
    if (static_cast<int>(system.NComp) + nFurther > MaxSpecies) message = "Number of species is greater than maximum.";
    if (system.NPhases > MaxPhases) message = "Number of phases is greater than maximum.";
    if (system.NLists > MaxLists) message = "Number of lists is greater than maximum.";
    if (!message.empty()) throw ReadFailure{message, false};
    if (system.NComp < 1 || nFurther < 0 || system.NPhases < 0 || system.NLists < 0 || system.NMass < 1) {
        throw ReadFailure{"The counts line of the parameter file holds a count out of range."};
    }
    system.NSpecies = static_cast<int16_t>(system.NComp + nFurther);
    // With no species beyond the components, FirstSpecies lies past NSpecies and no species
    // record is read.
    system.FirstSpecies = static_cast<int16_t>(system.NComp + 1);
}

void ReadCompartments(FieldCursor& in, ChemicalSystem& system, bool current) {
    in.SetSection("the mass compartments");
    if (!current) {
        in.SkipLines(1);
        system.CompartmentName[1] = "Water";
        system.CompartmentAmount[1] = 1.0;
        system.CompartmentUnit[1] = "L";
        system.CompartmentName[2] = "BL";
        system.CompartmentAmount[2] = 1.0;
        system.CompartmentUnit[2] = "kg wet";
        return;
    }
    in.SkipLines(2);
    for (int16_t k = 1; k <= system.NMass; ++k) {
        system.CompartmentName[k].assign(TrimView(in.ReadTextView()));
        system.CompartmentAmount[k] = in.ReadFloat("compartment amount");
        if (!(system.CompartmentAmount[k] > 0.0)) {
            OutOfRange("amount", in.LastNumber(), "above 0", "mass compartment " + system.CompartmentName[k]);
        }
        system.CompartmentUnit[k].assign(TrimView(in.ReadTextView()));
    }
    in.SkipLines(2);
}

void ReadComponents(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the components");
    for (int16_t c = 1; c <= system.NComp; ++c) {
        std::string& name = system.SpeciesName[c];
        name.assign(TrimView(in.ReadTextView()));
        system.Charge[c] = in.ReadFloat("component charge");
        if (std::fabs(system.Charge[c]) > kMaxCharge) {
            OutOfRange("charge", in.LastNumber(), kChargeRule, "component " + name);
        }
        const int16_t code = in.ReadInt16("component code");
        system.SpeciesType[c] = static_cast<int16_t>(code / 10);
        system.ComponentType[c] = static_cast<int16_t>(code % 10);
        system.ActivityMethod[c] = in.ReadInt16("activity method");
        system.SiteDensity[c] = in.ReadFloat("site density");
        if (system.ComponentType[c] < CompMassBalance || system.ComponentType[c] > CompElectroneutral) {
            throw ReadFailure{"The component " + name + " has the code " + std::to_string(code) +
                              "; its last digit must be 1 to 4."};
        }
        if (system.ActivityMethod[c] == ActivityChargeFraction && system.Charge[c] == 0.0f) {
            throw ReadFailure{"A charge of zero was specified for a charge fraction component (" + name + " )."};
        }
        // A component is its own formation reaction.
        for (int16_t k = 1; k <= system.NComp; ++k) {
            system.ReactionStoich[k][c] = 0.0f;
            system.BalanceStoich[k][c] = 0.0f;
        }
        system.ReactionStoich[c][c] = 1.0f;
        system.BalanceStoich[c][c] = 1.0f;
        system.FormationK[c] = 1.0f;
        system.DbSpecies[c] = 0;
    }
    in.SkipLines(2);
}

// Most stoichiometry entries are one digit, with or without a minus sign ("0", "1", "-2"): read
// here as LeadingNumber reads them, without its general scan. False for any other entry.
bool SingleDigitEntry(std::string_view entry, double& value) {
    const bool negative = entry.size() == 2 && entry[0] == '-';
    if (entry.size() != (negative ? 2u : 1u)) return false;
    const unsigned digit = static_cast<unsigned char>(entry.back() - '0');
    if (digit > 9) return false;
    value = negative ? -static_cast<double>(digit) : static_cast<double>(digit);
    return true;
}

// Reads the species records, each with the charge that follows from its components.
void ReadSpecies(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the species");
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        system.SpeciesName[s].assign(TrimView(in.ReadTextView()));
        system.SpeciesType[s] = static_cast<int16_t>(in.ReadInt16("species code") / 10);
        system.ActivityMethod[s] = in.ReadInt16("activity method");
        system.TempCorrect[s] = in.ReadInt16("temperature flag");
        in.ReadNumber("auxiliary flag");
        double charge = 0.0;
        for (int16_t c = 1; c <= system.NComp; ++c) {
            // "a:b" gives the reaction coefficient a and the mass-balance coefficient b.
            const std::string_view entry = in.ReadTextView();
            double reaction = 0.0;
            float storedReaction = 0.0f;
            float storedBalance = 0.0f;
            if (SingleDigitEntry(entry, reaction)) {
                storedReaction = static_cast<float>(reaction);
                storedBalance = storedReaction;
            } else {
                const std::size_t colon = entry.find(':');
                reaction = LeadingNumber(entry.substr(0, colon));
                const double balance =
                    colon == std::string_view::npos ? reaction : LeadingNumber(entry.substr(colon + 1));
                storedReaction = static_cast<float>(reaction);
                storedBalance = static_cast<float>(balance);
                // The message's texts are made only for a value that does not fit.
                if (!std::isfinite(storedReaction) || !std::isfinite(storedBalance)) {
                    const std::string of = system.SpeciesName[c] + " in species " + system.SpeciesName[s];
                    StoredFloat(reaction, "coefficient", Trim(entry), of);
                    StoredFloat(balance, "coefficient", Trim(entry), of);
                }
            }
            system.ReactionStoich[c][s] = storedReaction;
            system.BalanceStoich[c][s] = storedBalance;
            charge += static_cast<double>(system.Charge[c]) * static_cast<double>(storedReaction);
        }
        // It must be a charge a species can have.
        if (!(std::fabs(static_cast<float>(charge)) <= kMaxCharge)) {
            OutOfRange("charge", ShortText(charge), kChargeRule,
                       "species " + system.SpeciesName[s] + " (from its components)");
        }
        system.Charge[s] = static_cast<float>(charge);
        const double logK = in.ReadNumber("log K");
        system.FormationK[s] = PowerOfTen(logK, in, "species", system.SpeciesName[s]);
        in.ReadNumber("second log K");
        system.DeltaH[s] = in.ReadFloat("enthalpy");
        system.TRef[s] = in.ReadFloat("reference temperature");
        if (system.TempCorrect[s] != 0 && !(system.TRef[s] > 0.0f)) {
            OutOfRange("reference temperature", in.LastNumber(), kTRefRule, "species " + system.SpeciesName[s]);
        }
        in.ReadNumber("last field of a species");
        system.DbSpecies[s] = 0;
    }
    in.SkipLines(2);
}

void ReadLists(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the linked lists");
    // Lists of an earlier read must not make this file's members look doubly listed.
    system.ListHead.Fill(0);
    system.ListOfHead.Fill(0);
    system.ListMembers.Fill(0);
    for (int16_t l = 1; l <= system.NLists; ++l) {
        const int16_t count = in.ReadInt16("list member count");
        if (count < 1 || count > system.NSpecies) {
            throw ReadFailure{"Linked list " + std::to_string(l) + " has " + std::to_string(count) +
                              " members; it must have 1 to " + std::to_string(system.NSpecies) + "."};
        }
        int16_t head = 0;
        for (int16_t m = 1; m <= count; ++m) {
            const int16_t s = in.ReadInt16("list member");
            if (s < 1 || s > system.NSpecies) {
                throw ReadFailure{"Linked list " + std::to_string(l) + " names " + std::to_string(s) +
                                  ", which is no species number."};
            }
            if (m == 1) {
                // The head's list number is kept in a component field.
                if (s > MaxComp) {
                    throw ReadFailure{"Linked list " + std::to_string(l) + " starts with species " + std::to_string(s) +
                                      " (" + system.SpeciesName[s] +
                                      "); the first member of a list must be one of species 1 to " +
                                      std::to_string(MaxComp) + "."};
                }
                head = s;
            }
            if (system.ListHead[s] != 0) {
                throw ReadFailure{"The species " + system.SpeciesName[s] + " appears in more than one linked list."};
            }
            system.ListMembers[m][l] = s;
            system.ListHead[s] = head;
        }
        system.ListMembers[0][l] = count;
        system.ListOfHead[head] = l;
    }
    in.SkipLines(2);
}

void ReadPhases(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the solid phases");
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        system.SpeciesName[system.NSpecies + p].assign(TrimView(in.ReadTextView()));
        system.PhaseTempCorrect[p] = in.ReadInt16("phase temperature flag");
        system.PhaseStoich[0][p] = in.ReadFloat("phase number");
        for (int16_t c = 1; c <= system.NComp; ++c) {
            system.PhaseStoich[c][p] = in.ReadFloat("phase coefficient");
        }
        const double logK = in.ReadNumber("phase log K");
        system.PhaseK[p] = PowerOfTen(logK, in, "phase", system.SpeciesName[system.NSpecies + p]);
        in.ReadNumber("phase number");
        system.PhaseDeltaH[p] = in.ReadFloat("phase enthalpy");
        system.PhaseTRef[p] = in.ReadFloat("phase reference temperature");
        if (system.PhaseTempCorrect[p] != 0 && !(system.PhaseTRef[p] > 0.0f)) {
            OutOfRange("reference temperature", in.LastNumber(), kTRefRule,
                       "phase " + system.SpeciesName[system.NSpecies + p]);
        }
        system.PhaseAmount[p] = in.ReadFloat("phase amount");
        system.PhaseStatus[p] = system.PhaseAmount[p] != 0.0f ? PhasePresent : PhaseAbsent;
    }
    in.SkipLines(3);
}

// A control or keyword line is blank when its first 30 characters are blanks.
bool IsBlankLine(std::string_view line) { return line.substr(0, 30).find_first_not_of(' ') == std::string_view::npos; }

// The next line that is not blank, as a view into the cursor's text.
std::string_view NextCountedLine(FieldCursor& in) {
    for (;;) {
        const std::string_view line = in.ReadLineView();
        if (!IsBlankLine(line)) return line;
    }
}

void ReadControlBlock(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the control block");
    for (int counted = 1; counted <= 16; ++counted) {
        const std::string_view line = NextCountedLine(in);
        const std::string_view value = TrimView(line.substr(0, 30));
        switch (counted) {
            case 1:
                system.ProblemTitle.assign(TrimView(line));
                break;
            case 5:
                system.SimulationType = RoundToInt16(LeadingNumber(value));
                break;
            case 8:
                // A criterion above 0.1 accepts the starting values as a solution.
                system.ConvCriterion = static_cast<float>(LeadingNumber(value));
                if (!(system.ConvCriterion > 0.0f && system.ConvCriterion <= kMaxConvCriterion)) {
                    OutOfRange("convergence criterion", std::string(value), "above 0 and at most 0.1");
                }
                break;
            case 9:
                system.MaxIter = RoundToInt16(LeadingNumber(value));
                if (system.MaxIter < 1) OutOfRange("maximum number of iterations", std::string(value), "at least 1");
                break;
            default:
                break;  // read and not used by the calculations
        }
    }
}

// Applies the items of an LA50 adjustment line: the variable name, then the coefficients.
void ReadAdjustment(std::string_view line, std::size_t bracket, int16_t mode, ChemicalSystem& system) {
    const std::size_t keep = line.size() > bracket + 1 ? line.size() - bracket - 1 : 0;  // bracket is 1-based
    const std::vector<std::string> items = FieldSplit(TrimView(line.substr(line.size() - keep)), ",");
    auto item = [&](std::size_t i) { return i <= items.size() ? items[i - 1] : std::string(); };
    system.LA50AdjustMode = mode;
    system.LA50AdjustVar =
        item(1) == "IONICSTR" ? static_cast<int16_t>(system.NSpecies + 2) : FindSpecies(system, item(1));
    system.LA50AdjustA = LeadingNumber(item(2));
    system.LA50AdjustB = LeadingNumber(item(3));
    if (mode == 1) system.LA50AdjustC = LeadingNumber(item(4));
}

// Reads the keyword lines up to "[END]"; false when the file ended first.
bool ReadKeywords(FieldCursor& in, ChemicalSystem& system) {
    system.NBoundMetals = 0;
    while (!in.AtEnd()) {
        const std::string_view line = in.ReadLineView();
        if (IsBlankLine(line)) continue;
        const std::string_view text = TrimView(line.substr(0, 30));
        const std::size_t open = text.find('[');
        // Lines without a key are not keyword lines.
        if (open == std::string::npos) continue;
        const std::size_t close = text.find(']');
        const std::size_t k = close == std::string::npos ? 0 : close + 1;  // 1-based
        const std::string_view key = k > open + 2 ? text.substr(open + 1, k - open - 2) : std::string_view();
        std::string_view value = text.size() > k + 1 ? TrimView(text.substr(k + 1)) : std::string_view();
        int16_t flag = -1;
        const std::size_t marker = value.find("/N");
        if (marker != std::string_view::npos) {
            value = TrimView(value.substr(0, marker));
            flag = 0;
        }

        if (key == "END") return true;
        if (key == "Metal") {
            system.MetalName = value;
        } else if (key == "Gill" || key == "BL") {
            system.BLName = value;
        } else if (key == "Gill-Metal" || key == "BL-Metal") {
            if (system.NBoundMetals >= MaxBoundMetals) {
                throw ReadFailure{"The parameter file has more than " + std::to_string(MaxBoundMetals) +
                                  " BL-Metal lines."};
            }
            ++system.NBoundMetals;
            system.BoundMetalNames[system.NBoundMetals] = value;
            system.BoundMetalFlag[system.NBoundMetals] = flag;
        } else if (key == "DOC") {
            system.DOCName = value;
        } else if (key == "THERMO") {
            system.ThermoFile = value;
        } else if (key == "CRITICAL" || key == "LA50") {
            system.CritBL = LeadingNumber(value);
        } else if (key == "LA50 ADJUST") {
            ReadAdjustment(line, k, 1, system);
        } else if (key == "LOG LA50 ADJUST") {
            ReadAdjustment(line, k, 2, system);
        } else if (key == "Z_EF") {
            system.DefaultZ_EF = LeadingNumber(value);
        } else if (key == "METAL_DL") {
            system.METAL_DL = value;
        } else {
            struct Named {
                const char* key;
                double ChemicalSystem::*field;
            };
            static constexpr Named kConstants[] = {
                {"DISS_A", &ChemicalSystem::DISS_A},       {"DISS_B", &ChemicalSystem::DISS_B},
                {"PART_A", &ChemicalSystem::PART_A},       {"PART_B", &ChemicalSystem::PART_B},
                {"PART_H", &ChemicalSystem::PART_H},       {"TARGET_R", &ChemicalSystem::TARGET_R},
                {"PART_HI", &ChemicalSystem::PART_HI},     {"PART_HM", &ChemicalSystem::PART_HM},
                {"ACUTE_DIV", &ChemicalSystem::ACUTE_DIV}, {"CHRONIC_DIV", &ChemicalSystem::CHRONIC_DIV},
            };
            for (const Named& named : kConstants) {
                if (key == named.key) system.*named.field = LeadingNumber(value);
            }
        }
    }
    return false;
}

}  // namespace

Outcome DefineProblem(const std::string& fileName, ChemicalSystem& system) {
    ++system.DefinitionVersion;
    system.DefinitionFile = fileName;
    system.DefinitionWarnings.clear();
    std::string text;
    if (const std::string problem = LoadDefinitionText(fileName, text); !problem.empty()) {
        return Failure("The parameter file " + fileName + " " + problem + ".", ParameterFileCode::Unreadable);
    }
    FieldCursor in(std::move(text), "The parameter file ends before the keyword section");
    try {
        const std::string title = in.AtEnd() ? std::string() : in.ReadLine();
        if (title.find(kTitleMark) == std::string::npos) {
            return Failure(fileName + " is not a VESKA/COLUMN data file.", ParameterFileCode::WrongKind);
        }
        ReadVersion(title, system);
        const bool current = IsCurrentFormat(system);
        in.SetSection("the counts");
        in.SkipLines(2);
        int16_t nFurther = 0;
        ReadCounts(in, system, current, nFurther);
        // The tables hold what the counts say, no more.
        FitSystemTables(system, CountsOf(system));
        ReadCompartments(in, system, current);
        ReadComponents(in, system);
        ReadSpecies(in, system);
        ReadLists(in, system);
        ReadPhases(in, system);
        ReadControlBlock(in, system);
        if (!ReadKeywords(in, system)) {
            // The section ends with the file, but a file cut there reads on with part of a
            // value ("[CRITICAL] 57" of 570) and no sign of it.
            system.DefinitionWarnings.push_back("Warning: the parameter file " + fileName +
                                                " has no [END] line; it may have been cut short.");
        }
    } catch (const ReadFailure& failure) {
        return FailureIn(failure.message, fileName, failure.showLine ? in.Line() : 0, ParameterFileCode::Invalid);
    }

    std::string upperThermo = ToUpper(system.ThermoFile);
    system.HumicModelOn = !(upperThermo.empty() || upperThermo == "NONE");
    if (system.HumicModelOn) {
        // The set-up adds components and species up to the limits; the tables then shrink to
        // the counts it leaves.
        FitSystemTables(system, SystemCounts{});
        if (Outcome humic = SetUpHumicModel(fileName, system); !humic.Ok) return humic;
        FitSystemTables(system, CountsOf(system));
    }
    if (system.NPhases > 0) {
        const Outcome phases = AssignPhases(system);
        if (!phases.Ok) return FailureIn(phases.Message, fileName, 0, phases.Code);
    }
    // The solver's component transformation and list builder (SSaturate) belong to the solver
    // state, so the caller that owns that state runs them after reading.
    return {};
}

bool HasParameterFileTitle(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    return in && ReadTextLine(in, line) && line.find(kTitleMark) != std::string::npos;
}

float FloatPowerOfTen(double x) {
    // Pow and Exp10 are both within about one ulp of 10^x, so they lie within a few ulps of each
    // other. When every double within kMargin ulps of Exp10's result rounds to one normal float,
    // so does Pow's result; the margin is thousands of times that distance, and it still leaves
    // Pow to one result in about 4000 only.
    constexpr std::uint64_t kMargin = std::uint64_t{1} << 16;
    const double power = Exp10(x);
    if (std::isnormal(power) && power > 0.0) {
        const float rounded = static_cast<float>(power);
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(power);
        if (std::isnormal(rounded) && static_cast<float>(std::bit_cast<double>(bits - kMargin)) == rounded &&
            static_cast<float>(std::bit_cast<double>(bits + kMargin)) == rounded) {
            return rounded;
        }
    }
    return static_cast<float>(Pow(10.0, x));
}

}  // namespace tkx
