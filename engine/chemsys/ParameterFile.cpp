#include "chemsys/ParameterFile.h"

#include <cmath>
#include <string_view>

#include "chemsys/DatabaseFile.h"
#include "chemsys/FieldCursor.h"
#include "chemsys/PhaseAssignment.h"
#include "chemsys/Text.h"

namespace tkx {

namespace {

constexpr const char* kTitleMark = "Column model parameter file";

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
    if (static_cast<int>(system.NComp) + nFurther > MaxSpecies)
        message = "Number of species is greater than maximum.";
    if (system.NPhases > MaxPhases) message = "Number of phases is greater than maximum.";
    if (system.NLists > MaxLists) message = "Number of lists is greater than maximum.";
    if (!message.empty()) throw ReadFailure{message, false};
    if (system.NComp < 1 || nFurther < 0 || system.NPhases < 0 || system.NLists < 0 ||
        system.NMass < 1) {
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
        system.CompartmentName[k] = Trim(in.ReadText());
        system.CompartmentAmount[k] = in.ReadFloat("compartment amount");
        system.CompartmentUnit[k] = Trim(in.ReadText());
    }
    in.SkipLines(2);
}

void ReadComponents(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the components");
    for (int16_t c = 1; c <= system.NComp; ++c) {
        const std::string name = Trim(in.ReadText());
        system.SpeciesName[c] = name;
        system.Charge[c] = in.ReadFloat("component charge");
        const int16_t code = in.ReadInt16("component code");
        system.SpeciesType[c] = static_cast<int16_t>(code / 10);
        system.ComponentType[c] = static_cast<int16_t>(code % 10);
        system.ActivityMethod[c] = in.ReadInt16("activity method");
        system.SiteDensity[c] = in.ReadFloat("site density");
        if (system.ComponentType[c] < CompMassBalance ||
            system.ComponentType[c] > CompElectroneutral) {
            throw ReadFailure{"The component " + name + " has the code " + std::to_string(code) +
                              "; its last digit must be 1 to 4."};
        }
        if (system.ActivityMethod[c] == ActivityChargeFraction && system.Charge[c] == 0.0f) {
            throw ReadFailure{
                "A charge of zero was specified for a charge fraction component (" + name + " )."};
        }
        // A component is its own formation reaction.
        for (int16_t k = 1; k <= MaxComp; ++k) {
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

void ReadSpecies(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the species");
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        system.SpeciesName[s] = Trim(in.ReadText());
        system.SpeciesType[s] = static_cast<int16_t>(in.ReadInt16("species code") / 10);
        system.ActivityMethod[s] = in.ReadInt16("activity method");
        system.TempCorrect[s] = in.ReadInt16("temperature flag");
        in.ReadNumber("auxiliary flag");
        for (int16_t c = 1; c <= system.NComp; ++c) {
            // "a:b" gives the reaction coefficient a and the mass-balance coefficient b.
            const std::string entry = in.ReadText();
            const std::size_t colon = entry.find(':');
            const double reaction = LeadingNumber(std::string_view(entry).substr(0, colon));
            const double balance = colon == std::string::npos
                                       ? reaction
                                       : LeadingNumber(std::string_view(entry).substr(colon + 1));
            system.ReactionStoich[c][s] = static_cast<float>(reaction);
            system.BalanceStoich[c][s] = static_cast<float>(balance);
        }
        const double logK = in.ReadNumber("log K");
        system.FormationK[s] = static_cast<float>(std::pow(10.0, logK));
        in.ReadNumber("second log K");
        system.DeltaH[s] = in.ReadFloat("enthalpy");
        system.TRef[s] = in.ReadFloat("reference temperature");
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
            throw ReadFailure{"Linked list " + std::to_string(l) + " has " +
                              std::to_string(count) + " members; it must have 1 to " +
                              std::to_string(system.NSpecies) + "."};
        }
        int16_t head = 0;
        for (int16_t m = 1; m <= count; ++m) {
            const int16_t s = in.ReadInt16("list member");
            if (s < 1 || s > system.NSpecies) {
                throw ReadFailure{"Linked list " + std::to_string(l) + " names " +
                                  std::to_string(s) + ", which is no species number."};
            }
            if (m == 1) head = s;
            if (system.ListHead[s] != 0) {
                throw ReadFailure{"The species " + system.SpeciesName[s] +
                                  " appears in more than one linked list."};
            }
            system.ListMembers[m][l] = s;
            system.ListHead[s] = head;
        }
        system.ListMembers[0][l] = count;
        system.ListOfHead[head] = l;
    }
    in.SkipLines(2);
}

void DeriveSpeciesCharges(ChemicalSystem& system) {
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        double charge = 0.0;
        for (int16_t c = 1; c <= system.NComp; ++c) {
            charge += static_cast<double>(system.Charge[c]) *
                      static_cast<double>(system.ReactionStoich[c][s]);
        }
        system.Charge[s] = static_cast<float>(charge);
    }
}

void ReadPhases(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the solid phases");
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        system.SpeciesName[system.NSpecies + p] = Trim(in.ReadText());
        system.PhaseTempCorrect[p] = in.ReadInt16("phase temperature flag");
        system.PhaseStoich[0][p] = in.ReadFloat("phase number");
        for (int16_t c = 1; c <= system.NComp; ++c) {
            system.PhaseStoich[c][p] = in.ReadFloat("phase coefficient");
        }
        system.PhaseK[p] = static_cast<float>(std::pow(10.0, in.ReadNumber("phase log K")));
        in.ReadNumber("phase number");
        system.PhaseDeltaH[p] = in.ReadFloat("phase enthalpy");
        system.PhaseTRef[p] = in.ReadFloat("phase reference temperature");
        system.PhaseAmount[p] = in.ReadFloat("phase amount");
        system.PhaseStatus[p] = system.PhaseAmount[p] != 0.0f ? PhasePresent : PhaseAbsent;
    }
    in.SkipLines(3);
}

// A control or keyword line is blank when its first 30 characters are blanks.
bool IsBlankLine(const std::string& line) {
    return line.substr(0, 30).find_first_not_of(' ') == std::string::npos;
}

// The next line that is not blank.
std::string NextCountedLine(FieldCursor& in) {
    for (;;) {
        std::string line = in.ReadLine();
        if (!IsBlankLine(line)) return line;
    }
}

void ReadControlBlock(FieldCursor& in, ChemicalSystem& system) {
    in.SetSection("the control block");
    for (int counted = 1; counted <= 16; ++counted) {
        const std::string line = NextCountedLine(in);
        const std::string value = Trim(line.substr(0, 30));
        switch (counted) {
            case 1:
                system.ProblemTitle = Trim(line);
                break;
            case 5:
                system.SimulationType = RoundToInt16(LeadingNumber(value));
                break;
            case 8:
                system.ConvCriterion = static_cast<float>(LeadingNumber(value));
                break;
            case 9:
                system.MaxIter = RoundToInt16(LeadingNumber(value));
                break;
            default:
                break;  // read and not used by the calculations
        }
    }
}

// Applies the items of an LA50 adjustment line: the variable name, then the coefficients.
void ReadAdjustment(const std::string& line, std::size_t bracket, int16_t mode,
                    ChemicalSystem& system) {
    const std::size_t keep =
        line.size() > bracket + 1 ? line.size() - bracket - 1 : 0;  // bracket is 1-based
    const std::vector<std::string> items = FieldSplit(Trim(line.substr(line.size() - keep)), ",");
    auto item = [&](std::size_t i) { return i <= items.size() ? items[i - 1] : std::string(); };
    system.LA50AdjustMode = mode;
    system.LA50AdjustVar =
        item(1) == "IONICSTR" ? static_cast<int16_t>(system.NSpecies + 2) : FindSpecies(system, item(1));
    system.LA50AdjustA = LeadingNumber(item(2));
    system.LA50AdjustB = LeadingNumber(item(3));
    if (mode == 1) system.LA50AdjustC = LeadingNumber(item(4));
}

void ReadKeywords(FieldCursor& in, ChemicalSystem& system) {
    system.NBoundMetals = 0;
    while (!in.AtEnd()) {
        const std::string line = in.ReadLine();
        if (IsBlankLine(line)) continue;
        const std::string text = Trim(line.substr(0, 30));
        const std::size_t open = text.find('[');
        // Lines without a key are not keyword lines.
        if (open == std::string::npos) continue;
        const std::size_t close = text.find(']');
        const std::size_t k = close == std::string::npos ? 0 : close + 1;  // 1-based
        const std::string key =
            k > open + 2 ? text.substr(open + 1, k - open - 2) : std::string();
        std::string value =
            text.size() > k + 1 ? Trim(text.substr(k + 1)) : std::string();
        int16_t flag = -1;
        const std::size_t marker = value.find("/N");
        if (marker != std::string::npos) {
            value = Trim(value.substr(0, marker));
            flag = 0;
        }

        if (key == "END") return;
        if (key == "Metal") {
            system.MetalName = value;
        } else if (key == "Gill" || key == "BL") {
            system.BLName = value;
        } else if (key == "Gill-Metal" || key == "BL-Metal") {
            if (system.NBoundMetals >= MaxBoundMetals) {
                throw ReadFailure{"The parameter file has more than " +
                                  std::to_string(MaxBoundMetals) + " BL-Metal lines."};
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
}

}  // namespace

Outcome DefineProblem(const std::string& fileName, ChemicalSystem& system) {
    ++system.DefinitionVersion;
    std::string text;
    if (!LoadDefinitionText(fileName, text)) {
        return Failure("The parameter file " + fileName + " cannot be read.");
    }
    FieldCursor in(std::move(text), "The parameter file ends before the keyword section");
    try {
        const std::string title = in.AtEnd() ? std::string() : in.ReadLine();
        if (title.find(kTitleMark) == std::string::npos) {
            return Failure(fileName + " is not a VESKA/COLUMN data file.");
        }
        ReadVersion(title, system);
        const bool current = IsCurrentFormat(system);
        in.SetSection("the counts");
        in.SkipLines(2);
        int16_t nFurther = 0;
        ReadCounts(in, system, current, nFurther);
        ReadCompartments(in, system, current);
        ReadComponents(in, system);
        ReadSpecies(in, system);
        ReadLists(in, system);
        DeriveSpeciesCharges(system);
        ReadPhases(in, system);
        ReadControlBlock(in, system);
        ReadKeywords(in, system);
    } catch (const ReadFailure& failure) {
        return FailureIn(failure.message, fileName, failure.showLine ? in.Line() : 0);
    }

    std::string upperThermo = ToUpper(system.ThermoFile);
    system.HumicModelOn = !(upperThermo.empty() || upperThermo == "NONE");
    if (system.HumicModelOn) {
        if (Outcome humic = SetUpHumicModel(fileName, system); !humic.Ok) return humic;
    }
    if (system.NPhases > 0) {
        const Outcome phases = AssignPhases(system);
        if (!phases.Ok) return FailureIn(phases.Message, fileName);
    }
    // The solver's component transformation and list builder (SSaturate) belong to the solver
    // state, so the caller that owns that state runs them after reading.
    return {};
}

}  // namespace tkx
