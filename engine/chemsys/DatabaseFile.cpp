/*
 * Adds a humic and fulvic acid binding model, read from a thermodynamic database file, to a
 * chemical system that already holds its own components and species. SetUpHumicModel drives it: it
 * finds and loads the file, makes room for the site components, reads the substance lines and
 * settings, then takes the records one at a time. The helpers share one SetUp, and species are
 * appended at the end of the table, so the order of the steps fixes the species numbers. Records
 * are judged against those read before them, which makes their order in the file matter. Bad input
 * is thrown as a ReadFailure and turned into an Outcome at the end of SetUpHumicModel.
 */
#include "chemsys/DatabaseFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "chemsys/FieldCursor.h"
#include "chemsys/Text.h"

namespace tkx {

namespace {

constexpr float kSiteSpeciesTRef = 273.0f;
// Goes into TRef of the complexes and the metal-site species alike; the deprotonated site species
// take kSiteSpeciesTRef and a DeltaH of 0 instead.
constexpr float kComplexTRef = 298.15f;
// The humic parameters of a substance line, in reading order.
constexpr int16_t kParamOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
// Site numbers run from 1 to 8 within one substance: 1 to 4 are A sites, 5 to 8 B sites. The first
// site of each listed pair is an A site. Row 0 is filler, so that pairs count from 1.
constexpr int16_t kPairs[NBidentatePairs + 1][2] = {{0, 0}, {1, 2}, {1, 4}, {1, 6}, {1, 8}, {2, 3}, {2, 5},
                                                    {2, 7}, {3, 4}, {3, 6}, {3, 8}, {4, 5}, {4, 7}};

// Extended-precision power of ten, stored at 32 bits.
float TenTo(long double exponent) { return static_cast<float>(std::pow(10.0L, exponent)); }

// A number as the file wrote it: whole numbers without decimals.
std::string NumberWord(double value) {
    // The size test comes before the cast, so the value fits a long long. NaN fails the first test
    // and infinity the second. 12 gives "12", 2.5 gives "2.500000".
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
    return std::to_string(value);
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing. A directory is no file either.
bool IsFile(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// Substance (1 humic, 2 fulvic) and class (true for A) of site component k = 1..16.
int16_t SubstanceOf(int16_t k) { return k <= 8 ? 1 : 2; }
// Sites come in blocks of four, A then B for each substance. For k = 6, 5 / 4 = 1 is odd, so B;
// for k = 11, 10 / 4 = 2 is even, so A of the fulvic acid.
bool IsASite(int16_t k) { return ((k - 1) / 4) % 2 == 0; }

// Everything the set-up needs besides the system: the file names for messages and where the
// phase names wait while species are appended.
struct SetUp {
    ChemicalSystem& system;
    // Refers to the Humic member of the same system, so a write through either is seen by both.
    HumicModel& humic;
    std::string paramFile;
    std::string dbFile;
    // Indexed from 1 like the phases; entry 0 stays unused.
    std::string phaseNames[MaxPhases + 1];

    ReadFailure Bad(const std::string& message) const { return ReadFailure{message}; }

    // The next species number, refused past the table.
    int16_t NewSpecies(int16_t id) {
        // Tested before the count goes up, so NSpecies never passes MaxSpecies here. The site
        // species, which pass 0 as id, cannot fail this test, because SetUpHumicModel has already
        // checked that they fit.
        if (system.NSpecies >= MaxSpecies) {
            throw ReadFailure{"The database file " + dbFile + " takes the species past " + std::to_string(MaxSpecies) +
                              " at record " + std::to_string(id) + "."};
        }
        const int16_t s = ++system.NSpecies;
        // The coefficients must start at 0, because the callers add to them component by
        // component. Name, formation constant, enthalpy, reference temperature, activity method
        // and charge are not reset here; each caller has to set them.
        for (int16_t c = 0; c <= MaxComp; ++c) {
            system.ReactionStoich[c][s] = 0.0f;
            system.BalanceStoich[c][s] = 0.0f;
        }
        system.ListHead[s] = 0;
        system.SpeciesType[s] = 0;
        system.TempCorrect[s] = 0;
        system.CompartmentSize[s] = 0.0f;
        system.DbSpecies[s] = -1;
        return s;
    }

    // Writes both matrices together. Callers that add up a coefficient read the old value from
    // ReactionStoich alone, which is right only while the two agree.
    void SetReaction(int16_t c, int16_t s, float coefficient) {
        system.ReactionStoich[c][s] = coefficient;
        system.BalanceStoich[c][s] = coefficient;
    }
};

// Step 1: the 16 site components go in after the file's components; every species moves up.
void InsertSiteComponents(ChemicalSystem& system, int16_t& ionicStrengthSlotFlag) {
    const int16_t n = system.NComp;
    const int16_t oldNSpecies = system.NSpecies;
    // Runs from the top down so that no species is overwritten before it has moved. With 5
    // components and 9 species, 9 goes to 25 and then down to 6, which goes to 22, leaving 6 to 21
    // for the sites. The caller has checked that the moved species fit.
    for (int16_t s = oldNSpecies; s >= system.FirstSpecies; --s) {
        const int16_t t = static_cast<int16_t>(s + NHumicSites);
        system.SpeciesName[t] = system.SpeciesName[s];
        system.SpeciesType[t] = system.SpeciesType[s];
        system.ActivityMethod[t] = system.ActivityMethod[s];
        system.Charge[t] = system.Charge[s];
        system.FormationK[t] = system.FormationK[s];
        system.TempCorrect[t] = system.TempCorrect[s];
        system.DeltaH[t] = system.DeltaH[s];
        system.TRef[t] = system.TRef[s];
        const int16_t head = system.ListHead[s];
        // A head that is a component keeps its number; a head that is a species has moved by 16 as
        // well.
        system.ListHead[t] = head > n ? static_cast<int16_t>(head + NHumicSites) : head;
        system.CompartmentSize[t] = system.CompartmentSize[s];
        system.DbSpecies[t] = system.DbSpecies[s];
        for (int16_t c = 0; c <= MaxComp; ++c) {
            system.ReactionStoich[c][t] = system.ReactionStoich[c][s];
            system.BalanceStoich[c][t] = system.BalanceStoich[c][s];
        }
    }
    // Components keep their list heads; the vacated columns become the site components.
    for (int16_t k = 1; k <= NHumicSites; ++k) {
        const int16_t c = static_cast<int16_t>(n + k);
        system.SpeciesName[c] = HumicSiteNames[k];
        system.SpeciesType[c] = 0;
        system.ActivityMethod[c] = ActivityDonnan;
        system.Charge[c] = 0.0f;
        // A component forms from itself alone, so its constant is 1 (log K = 0) and, below, its
        // only coefficient is the 1 on the diagonal.
        system.FormationK[c] = 1.0f;
        system.TempCorrect[c] = 0;
        system.DeltaH[c] = 0.0f;
        system.TRef[c] = 0.0f;
        system.ListHead[c] = 0;
        system.DbSpecies[c] = 0;
        system.CompartmentSize[c] = 0.0f;
        system.ComponentType[c] = CompMassBalance;
        system.SiteDensity[c] = 1.0f;
        system.CompPhase[c] = 0;
        for (int16_t r = 0; r <= MaxComp; ++r) {
            system.ReactionStoich[r][c] = 0.0f;
            system.BalanceStoich[r][c] = 0.0f;
        }
        // The new components take part in no species read from the file, nor in any phase.
        for (int16_t s = 1; s <= MaxSpecies; ++s) {
            system.ReactionStoich[c][s] = 0.0f;
            system.BalanceStoich[c][s] = 0.0f;
        }
        for (int16_t p = 1; p <= MaxPhases; ++p) system.PhaseStoich[c][p] = 0.0f;
        // Has to follow both clearing loops, since each of them passes over this element.
        system.ReactionStoich[c][c] = 1.0f;
        system.BalanceStoich[c][c] = 1.0f;
        system.HumicSiteIndex[k] = c;
    }
    // Row 0 of ListMembers holds the length of each list. Members that were species get their new
    // numbers; components stay.
    for (int16_t l = 1; l <= system.NLists; ++l) {
        for (int16_t m = 1; m <= system.ListMembers[0][l]; ++m) {
            int16_t& member = system.ListMembers[m][l];
            if (member > n) member = static_cast<int16_t>(member + NHumicSites);
        }
    }
    // This table leads from a head species back to its list. Its keys are species numbers, some of
    // which have just changed, so it is rebuilt from the first member of each list. A head outside
    // its range gets no entry.
    system.ListOfHead.Fill(0);
    for (int16_t l = 1; l <= system.NLists; ++l) {
        const int16_t head = system.ListMembers[1][l];
        if (head >= 1 && static_cast<std::size_t>(head) <= system.ListOfHead.Capacity()) {
            system.ListOfHead[head] = l;
        }
    }
    // The LA50 adjustment names a species by number, or the ionic-strength slot after the last
    // species, which moves with every species added.
    if (system.LA50AdjustVar == oldNSpecies + 2) {
        // The slot's final number depends on how many species the records add, so it is only
        // flagged here and set at the end of SetUpHumicModel. With 5 components and 9 species, 11
        // means the slot, 8 becomes 24 and 3 stays.
        ionicStrengthSlotFlag = 1;
    } else if (system.LA50AdjustVar > n) {
        system.LA50AdjustVar = static_cast<int16_t>(system.LA50AdjustVar + NHumicSites);
    }
    // The counts change last: the loops above still need the old FirstSpecies, and every later
    // step builds on the new values.
    system.NComp = static_cast<int16_t>(n + NHumicSites);
    system.NSpecies = static_cast<int16_t>(oldNSpecies + NHumicSites);
    system.FirstSpecies = static_cast<int16_t>(system.NComp + 1);
}

void ReadSubstance(FieldCursor& in, HumicModel& humic, int16_t h, const char* name) {
    in.SetSection(std::string("the ") + name + " acid line");
    // Takes the label at the start of the line, which is not kept.
    in.ReadText();
    // Slot 8 is not in the file and is skipped. On a line that ends in 1.72E-9, 15000, the radius
    // goes to slot 7 and the molecular mass 15000 to slot 9.
    for (const int16_t j : kParamOrder) humic.HumicParam[j][h] = in.ReadFloat("humic parameter");
}

// The values a record or a substance line may hold: beyond them a solve overflows (a charge
// of 1e9 or a pK of -1e30 ended the run in a singular matrix at its second observation).
constexpr double kMostCharge = 100.0;
constexpr double kMostCoefficient = 100.0;
// Also bounds the two spreads dpKA and dpKB. The largest site exponent is then 20 + 20 / 2 = 30 in
// size, which a 32-bit float can hold on either side.
constexpr double kMostProtonPK = 20.0;
// 10 to the power of minus a metal pK, of 3 pK - 3 and of 3.96 pK must be 32-bit numbers above 0.
constexpr double kLeastMetalPK = -9.0;
// At 11 the steepest power is 10^-43.56, still above 0 as a float; at 12 it would be 10^-47.52,
// which becomes 0. At the lower end, -9 gives 10^35.64, while -10 would give 10^39.6 and overflow.
constexpr double kMostMetalPK = 11.0;

// "The charge 1e9 of record 15 of the database file X is out of range; it must be ...".
[[noreturn]] void OutOfRange(const std::string& what, const std::string& value, const std::string& of,
                             const std::string& rule, bool showLine = true) {
    throw ReadFailure{"The " + what + " " + value + " of " + of + " is out of range; it must be " + rule + ".",
                      showLine};
}

// 10 to the power of a record's log K, stored at 32 bits, must be a number above 0 there.
bool PowerOfTenFits(double logK) {
    // The test is made on the stored 32-bit value, not on the exponent: a log K of 39 ends as
    // infinity and one of -50 as 0, and both are refused.
    const float k = TenTo(static_cast<long double>(logK));
    return std::isfinite(k) && k > 0.0f;
}

// Runs after both substance lines are read, so the cursor no longer stands on the line at fault.
// The failures therefore name the line and pass false for showLine.
void CheckSubstance(const SetUp& setUp, int16_t h, const char* name) {
    const HumicModel& humic = setUp.humic;
    const std::string which = std::string("the ") + name + " acid line of " + setUp.dbFile;
    const char* const protonNames[] = {"", "pKA", "pKB", "dpKA", "dpKB"};
    for (int16_t j = 1; j <= 4; ++j) {
        const float value = humic.HumicParam[j][h];
        // Written as a negated comparison so that NaN is refused too; the checks below follow the
        // same pattern.
        if (!(std::fabs(value) <= kMostProtonPK)) {
            char text[32];
            // Gives the shortest text that reads back as the same float. It adds no terminating
            // zero, hence the end pointer.
            const auto written = std::to_chars(text, text + sizeof text, value);
            OutOfRange(protonNames[j], std::string(text, written.ptr), which, "from -20 to 20", false);
        }
    }
    if (!(humic.HumicParam[0][h] >= 0.0f)) {
        throw ReadFailure{"The site content on " + which + " must not be negative.", false};
    }
    if (!(humic.HumicParam[6][h] >= 0.0f && humic.HumicParam[6][h] <= 1.0f)) {
        throw ReadFailure{"The bidentate fraction on " + which + " must lie from 0 to 1.", false};
    }
    if (!(humic.HumicParam[7][h] > 0.0f) || !(humic.HumicParam[9][h] > 0.0f)) {
        throw ReadFailure{"The radius and the molecular mass on " + which + " must be positive.", false};
    }
}

// Step 4: the deprotonated site species, site component minus the proton.
void AppendSiteSpecies(SetUp& setUp) {
    ChemicalSystem& system = setUp.system;
    const HumicModel& humic = setUp.humic;
    for (int16_t k = 1; k <= NHumicSites; ++k) {
        // These 16 species are appended before any record is read, so they directly follow the
        // species of the parameter file.
        const int16_t s = setUp.NewSpecies(0);
        const int16_t h = SubstanceOf(k);
        const bool aSite = IsASite(k);
        const long double a = humic.HumicParam[aSite ? 1 : 2][h];
        const long double d = humic.HumicParam[aSite ? 3 : 4][h];
        // Spreads four sites evenly around the class pK over a width of d. With pKA 4.0 and dpKA
        // 2.1 the log K values are -5.05, -4.35, -3.65 and -2.95.
        const long double logK[4] = {-a - d / 2, -a - d / 6, d / 6 - a, d / 2 - a};
        system.SpeciesName[s] = std::string(HumicSiteNames[k]).substr(0, 3);
        setUp.humic.SiteSpeciesIndex[k] = s;
        setUp.SetReaction(system.HumicSiteIndex[k], s, 1.0f);
        // Component 1 is taken to be the proton. CheckPresentOrder confirms that once the records
        // are read.
        setUp.SetReaction(1, s, -1.0f);
        system.FormationK[s] = TenTo(logK[(k - 1) % 4]);
        system.ActivityMethod[s] = ActivityDonnan;
        system.DeltaH[s] = 0.0f;
        system.TRef[s] = kSiteSpeciesTRef;
        system.Charge[s] = -1.0f;
    }
}

// Called only while records are being read, before the empty entry is added, so the count covers
// real records alone.
bool IsPresent(const HumicModel& humic, int16_t id) {
    for (int16_t i = 1; i <= humic.NDbPresent; ++i) {
        if (humic.DbPresent[i] == id) return true;
    }
    return false;
}

// The component of the problem that a component record stands for; 0 when it is none.
int16_t ComponentOfRecord(const ChemicalSystem& system, const HumicModel& humic, int16_t record) {
    // The link from record to component goes by name, not by number. A name that belongs to a
    // species past the components counts as none.
    const int16_t c = FindSpecies(system, humic.DbName[record]);
    return c >= 1 && c <= system.NComp ? c : 0;
}

void AppendComplex(SetUp& setUp, int16_t id) {
    ChemicalSystem& system = setUp.system;
    HumicModel& humic = setUp.humic;
    const int16_t s = setUp.NewSpecies(id);
    system.SpeciesName[s] = humic.DbName[id];
    // ReadRecord has refused a log K whose power does not fit, so this is finite and above 0.
    system.FormationK[s] = TenTo(humic.DbLogK[id]);
    system.DeltaH[s] = humic.DbDeltaH[id];
    system.TRef[s] = kComplexTRef;
    system.ActivityMethod[s] = ActivityDebyeHuckel;
    system.Charge[s] = humic.DbCharge[id];
    for (int16_t r = 1; r <= 3; ++r) {
        const int16_t record = humic.DbComp[r][id];
        if (record == 0) continue;
        const int16_t c = ComponentOfRecord(system, humic, record);
        if (c == 0) continue;  // record 51 without a species of its own
        // Added rather than set, so a component named in two slots of a record gets the sum:
        // coefficients 1 and 1 give 2.
        setUp.SetReaction(c, s, system.ReactionStoich[c][s] + humic.DbCoef[r][id]);
    }
    humic.DbSpeciesIndex[id] = s;
}

// One species per site holding the record bound there: site component plus the record minus
// the proton. A complex's reaction takes its components with the record's coefficients.
void AppendMetalSiteSpecies(SetUp& setUp, int16_t id) {
    ChemicalSystem& system = setUp.system;
    HumicModel& humic = setUp.humic;
    // Used for master records only; a complex takes its components from its own slots.
    const int16_t own = ComponentOfRecord(system, humic, id);
    for (int16_t m = 1; m <= NHumicSites; ++m) {
        const int16_t s = setUp.NewSpecies(id);
        // Only the first of the 16 is kept. They are appended without a gap, so site m stands at
        // this index + m - 1.
        if (m == 1) humic.DbMetalSiteIndex[id] = s;
        system.SpeciesName[s] = std::string(HumicSiteNames[m]).substr(0, 3) + "-" + humic.DbName[id];
        setUp.SetReaction(system.HumicSiteIndex[m], s, 1.0f);
        // Set before the record's own coefficients are added, so that they add to the released
        // proton: a complex with a proton coefficient of -1 ends at -2.
        setUp.SetReaction(1, s, -1.0f);
        if (id <= LastMasterRecord) {
            if (own >= 1 && own < system.NComp) setUp.SetReaction(own, s, system.ReactionStoich[own][s] + 1.0f);
        } else {
            for (int16_t r = 1; r <= 3; ++r) {
                const int16_t record = humic.DbComp[r][id];
                if (record == 0) continue;
                const int16_t c = ComponentOfRecord(system, humic, record);
                if (c != 0) setUp.SetReaction(c, s, system.ReactionStoich[c][s] + humic.DbCoef[r][id]);
            }
        }
        // A and B sites of a substance share this constant; DeriveTables works out separate ones.
        // A fulvic pK of 999 beside a real humic pK makes the constant 0.
        system.FormationK[s] = TenTo(-static_cast<long double>(m <= 8 ? humic.DbPKMHA[id] : humic.DbPKMFA[id]));
        system.DeltaH[s] = humic.DbDeltaH[id];
        system.TRef[s] = kComplexTRef;
        system.ActivityMethod[s] = ActivityDonnan;
        system.Charge[s] = humic.DbCharge[id];
    }
}

std::string RecordText(int16_t id) { return "record " + std::to_string(id); }

// Step 5: one record, its checks, its place in the present list and its species.
void ReadRecord(FieldCursor& in, SetUp& setUp, int16_t ordinal, int16_t previousId) {
    ChemicalSystem& system = setUp.system;
    HumicModel& humic = setUp.humic;
    // The record's own number is not known yet, so a failure here is placed by the record before
    // it.
    in.SetSection(ordinal == 1 ? std::string("the first record") : "the record after " + RecordText(previousId));
    const double number = in.ReadNumber("record number");
    // Checked while still a double, so an oversized number or NaN never reaches the conversion to
    // 16 bits or serves as an index.
    if (!(number >= 1 && number <= MaxDbRecords)) {
        throw setUp.Bad("The database file " + setUp.dbFile + " has the record number " + NumberWord(number) +
                        " after " + (ordinal == 1 ? std::string("its record count") : RecordText(previousId)) +
                        "; record numbers run from 1 to " + std::to_string(MaxDbRecords) + ".");
    }
    const int16_t id = RoundToInt16(number);
    const std::string where = RecordText(id) + " of the database file " + setUp.dbFile;
    // A filled name is the mark of a record already read. That is why an empty name is refused
    // below, and why the model must be fresh before the first record.
    if (!humic.DbName[id].empty()) throw setUp.Bad("The " + where + " appears twice.");
    in.SetSection(RecordText(id));
    std::string name = Trim(in.ReadText());
    if (name.empty()) throw setUp.Bad("The " + where + " has no name.");
    const int16_t charge = in.ReadInt16("record charge");
    // OutOfRange quotes LastNumber, the number read last, so each such check has to come before
    // the next read.
    if (std::fabs(charge) > kMostCharge) OutOfRange("charge", in.LastNumber(), where, "at most 100 in size");
    int16_t comp[4] = {};
    int16_t coef[4] = {};
    // The file gives all three component records first and then the three coefficients, not pairs.
    for (int16_t r = 1; r <= 3; ++r) comp[r] = in.ReadInt16("component record");
    for (int16_t r = 1; r <= 3; ++r) {
        coef[r] = in.ReadInt16("component coefficient");
        if (std::fabs(coef[r]) > kMostCoefficient) {
            OutOfRange("coefficient", in.LastNumber(), where, "at most 100 in size");
        }
    }
    const float logK = in.ReadFloat("log K");
    if (!PowerOfTenFits(logK)) {
        OutOfRange("log K", in.LastNumber(), where,
                   "from about -45 to 38, so that 10 to its power is a 32-bit number above 0");
    }
    const float deltaH = in.ReadFloat("enthalpy");
    const float pkHumic = in.ReadFloat("humic pK");
    auto checkMetalPK = [&](float pk, const char* what) {
        if (pk != NoHumicBinding && !(pk >= kLeastMetalPK && pk <= kMostMetalPK)) {
            OutOfRange(what, in.LastNumber(), where, "999 (no binding) or from -9 to 11");
        }
    };
    checkMetalPK(pkHumic, "humic pK");
    const float pkFulvic = in.ReadFloat("fulvic pK");
    // With 999 as humic pK the record gets no site species for either acid, so its fulvic pK is
    // not checked.
    if (pkHumic != NoHumicBinding) checkMetalPK(pkFulvic, "fulvic pK");
    for (int16_t r = 1; r <= 3; ++r) {
        if (comp[r] < 0 || comp[r] > LastMasterRecord) {
            throw setUp.Bad("The " + where + " names " + RecordText(comp[r]) +
                            " as a component; components are master records 1 to " + std::to_string(LastMasterRecord) +
                            ".");
        }
    }
    // A master record counts its own free amount through its first component slot.
    if (id <= LastMasterRecord && (comp[1] != id || coef[1] != 1)) {
        throw setUp.Bad("The master " + where + " must name itself as component record 1 with coefficient 1.");
    }

    // The record is stored only after all its fields have passed, and before its species are
    // appended, since the append functions read these tables.
    humic.DbName[id] = name;
    humic.DbCharge[id] = charge;
    for (int16_t r = 1; r <= 3; ++r) {
        humic.DbComp[r][id] = comp[r];
        humic.DbCoef[r][id] = coef[r];
    }
    humic.DbLogK[id] = logK;
    humic.DbDeltaH[id] = deltaH;
    humic.DbPKMHA[id] = pkHumic;
    humic.DbPKMFA[id] = pkFulvic;
    // Decided by the humic pK alone.
    humic.DbBindsHumic[id] = pkHumic != NoHumicBinding ? -1 : 0;
    humic.DbSpeciesIndex[id] = 0;
    humic.DbRecordOrder[ordinal] = id;

    // The lookup comes before the record's own species is appended, so a complex counts as present
    // only if its name was already in the table. The hydroxide record counts even without a
    // species, so complexes built on it stay usable.
    if (FindSpecies(system, name) != 0 || id == HydroxideRecord) {
        if (humic.NDbPresent >= MaxDbPresent) {
            throw setUp.Bad("The database file " + setUp.dbFile + " has more than " + std::to_string(MaxDbPresent) +
                            " records that are species of the problem (" + RecordText(id) + " is one too many).");
        }
        humic.DbPresent[++humic.NDbPresent] = id;
    }
    bool usable = humic.NDbPresent > 0;
    // A component must already be in the present list, so master records have to come before the
    // complexes that use them. A master names itself in slot 1 and so passes only if it is present
    // itself. An unusable record keeps its data but gets no species.
    for (int16_t r = 1; r <= 3 && usable; ++r) usable = comp[r] == 0 || IsPresent(humic, comp[r]);
    if (!usable) return;
    if (id <= LastMasterRecord) {
        // A master's species already exists in the system and is only looked up. For the hydroxide
        // record this may be 0.
        humic.DbSpeciesIndex[id] = FindSpecies(system, name);
    } else {
        AppendComplex(setUp, id);
    }
    if (humic.DbBindsHumic[id] == -1) AppendMetalSiteSpecies(setUp, id);
}

// The model takes species i of the problem to be the species of present record i, so the
// components must stand in that order; record 51 and the trailing entry hold no species.
void CheckPresentOrder(const SetUp& setUp) {
    const ChemicalSystem& system = setUp.system;
    const HumicModel& humic = setUp.humic;
    // The count includes the empty entry at the end, so less than 2 means that no record is
    // present.
    if (humic.NDbPresent < 2 || humic.DbPresent[1] != ProtonRecord) {
        throw ReadFailure{"The first record of the database file " + setUp.dbFile +
                              " that is a species of the problem must be record 1, the proton.",
                          false};
    }
    for (int16_t i = 1; i < humic.NDbPresent; ++i) {
        const int16_t id = humic.DbPresent[i];
        // It is exempt from the comparison but still takes a place in the list: a present record
        // at place i after it must still be species i.
        if (id == HydroxideRecord) continue;
        const int16_t s = FindSpecies(system, humic.DbName[id]);
        if (s != i) {
            throw ReadFailure{
                "The species of " + setUp.paramFile + " must stand in the order of the present records of " +
                    setUp.dbFile + ": present record " + std::to_string(i) + " is " + RecordText(id) + " (" +
                    humic.DbName[id] + "), but species " + std::to_string(i) + " is " + system.SpeciesName[i] + ".",
                false};
        }
    }
}

// Step 7: the fixed tables of the binding calculation.
void DeriveTables(HumicModel& humic) {
    for (int16_t h = 1; h <= 2; ++h) {
        const long double pkA = humic.HumicParam[1][h];
        const long double pkB = humic.HumicParam[2][h];
        const long double dpkA = humic.HumicParam[3][h];
        const long double dpkB = humic.HumicParam[4][h];
        const long double content = humic.HumicParam[0][h];
        const long double bidentate = humic.HumicParam[6][h];
        const long double offsets[4] = {-1.0L / 2, -1.0L / 6, 1.0L / 6, 1.0L / 2};
        for (int16_t k = 1; k <= NSubstanceSites; ++k) {
            const bool aSite = k <= 4;
            const long double pk = (aSite ? pkA : pkB) + offsets[(k - 1) % 4] * (aSite ? dpkA : dpkB);
            humic.SitePK[k][h] = static_cast<float>(pk);
            // Taken from the rounded SitePK, not from pk, so the two stored values agree.
            humic.SiteK[k][h] = TenTo(-static_cast<long double>(humic.SitePK[k][h]));
            // The share 1 - bidentate of the content is spread over four A sites, and each B site
            // gets half as much. Content 3.3E-3 with fraction 0.5 gives 4.125E-4 per A site and
            // 2.0625E-4 per B site.
            humic.SiteDensityHumic[k][h] = static_cast<float>(content * (1 - bidentate) / (aSite ? 4 : 8));
        }
        for (int16_t b = 1; b <= NBidentatePairs; ++b) {
            // With the same numbers each pair gets 3.3E-3 * 0.5 / 16 = 1.03E-4.
            humic.BidentateDensity[b][h] = static_cast<float>(content * bidentate / 16);
        }
    }
    for (int16_t b = 1; b <= NBidentatePairs; ++b) {
        humic.BidentateSites[b][1] = kPairs[b][0];
        humic.BidentateSites[b][2] = kPairs[b][1];
    }
    // Covers every record that was read, usable or not. Unused numbers and records without binding
    // keep zeros.
    for (int16_t id = 1; id <= MaxDbRecords; ++id) {
        SiteConstants& k = humic.MetalSiteK[id];
        for (auto& site : k) site.fill(0.0f);
        if (humic.DbName[id].empty() || humic.DbPKMHA[id] == NoHumicBinding) continue;
        const long double pkH = humic.DbPKMHA[id];
        const long double pkF = humic.DbPKMFA[id];
        for (int16_t site = 1; site <= NSubstanceSites; ++site) {
            if (site <= 4) {
                k[site][1] = TenTo(-pkH);
                k[site][2] = TenTo(-pkF);
            } else {
                // B sites scale the metal pK differently for each acid. A pK of 2 for both gives
                // 10^-2 on the A sites, but 10^-3 on humic and 10^-7.92 on fulvic B sites. The
                // limits in ReadRecord keep these powers within a float.
                k[site][1] = TenTo(-(3 * pkH - 3));
                k[site][2] = TenTo(-(3.96L * pkF));
            }
        }
    }
    humic.HumicSwitch = "YES";
    humic.HumicLimit = HumicLimitNotSet;
    humic.HumicTolerance = 0.01f;
}

}  // namespace

// The first candidate that is a regular file wins, so a file at the name as given hides one beside
// the parameter file. For runs/a.dat and db.dat the order is db.dat, then runs/db.dat. Without a
// folder both are the same.
std::string LocateDatabaseFile(const std::string& thermoFile, const std::string& paramFile) {
    const std::size_t slash = paramFile.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : paramFile.substr(0, slash + 1);
    // A name written with "\\" between its folders is tried as this system writes it, too.
    for (const std::string& candidate :
         {thermoFile, folder + thermoFile, NativePath(thermoFile), NativePath(folder + thermoFile)}) {
        if (IsFile(candidate)) return candidate;
    }
    return "";
}

Outcome SetUpHumicModel(const std::string& paramFile, ChemicalSystem& system) {
    const std::string found = LocateDatabaseFile(system.ThermoFile, paramFile);
    if (found.empty())
        return FailureIn("File " + system.ThermoFile + " not found.", paramFile, 0, DatabaseFileCode::NotFound);
    std::string text;
    if (const std::string problem = LoadDefinitionText(found, text); !problem.empty()) {
        return Failure("The database file " + found + " " + problem + ".", DatabaseFileCode::Unreadable);
    }
    // Nothing in the system has changed up to here, so a missing or unreadable file leaves it as
    // it was. A later failure leaves it partly changed.
    system.ThermoFile = found;
    system.Humic = HumicModel{};

    SetUp setUp{system, system.Humic, paramFile, found, {}};
    FieldCursor in(std::move(text), "The database file " + found + " ends early");
    try {
        if (system.NComp + NHumicSites > MaxComp) {
            throw ReadFailure{"Number of components is greater than maximum: the " + std::to_string(NHumicSites) +
                                  " humic and fulvic sites of " + found + " take the " + std::to_string(system.NComp) +
                                  " components past " + std::to_string(MaxComp) + ".",
                              false};
        }
        // Room for 16 site components and 16 deprotonated site species. What the records add is
        // checked in NewSpecies, one species at a time.
        if (system.NSpecies + 2 * NHumicSites > MaxSpecies) {
            throw ReadFailure{"Number of species is greater than maximum: the humic and fulvic sites of " + found +
                                  " take the species past " + std::to_string(MaxSpecies) + ".",
                              false};
        }
        // The phase names follow the last species; they wait while species are added.
        for (int16_t p = 1; p <= system.NPhases; ++p) {
            // Must happen before InsertSiteComponents, which writes site names and moved species
            // over these places.
            setUp.phaseNames[p] = system.SpeciesName[system.NSpecies + p];
            system.SpeciesName[system.NSpecies + p].clear();
        }
        int16_t ionicStrengthSlot = 0;
        InsertSiteComponents(system, ionicStrengthSlot);

        HumicModel& humic = system.Humic;
        in.SetSection("the title");
        in.ReadText();
        ReadSubstance(in, humic, 1, "humic");
        ReadSubstance(in, humic, 2, "fulvic");
        CheckSubstance(setUp, 1, "humic");
        CheckSubstance(setUp, 2, "fulvic");
        in.SetSection("the diffuse-layer volume scale");
        in.ReadText();
        humic.HumicValueA = in.ReadFloat("diffuse-layer volume scale");
        in.SetSection("the diffuse-layer charge factor");
        in.ReadText();
        humic.HumicValueB = in.ReadFloat("diffuse-layer charge factor");
        if (!(humic.HumicValueA > 0.0f) || !(humic.HumicValueB >= 0.0f)) {
            throw ReadFailure{"The diffuse-layer volume scale of " + found +
                              " must be positive and its charge factor not negative."};
        }
        in.SetSection("the record count");
        in.ReadText();
        const double count = in.ReadNumber("record count");
        // Also refuses NaN, and keeps the conversion to 16 bits in range. A count of 0 gets past
        // this test but fails later, as no record is then present.
        if (!(count >= 0 && count <= MaxDbRecords)) {
            throw ReadFailure{"The database file " + found + " announces " + NumberWord(count) +
                              " records; it may hold at most " + std::to_string(MaxDbRecords) + "."};
        }
        humic.NDbRecords = RoundToInt16(count);

        AppendSiteSpecies(setUp);
        humic.NDbPresent = 0;
        int16_t previousId = 0;
        for (int16_t i = 1; i <= humic.NDbRecords; ++i) {
            ReadRecord(in, setUp, i, previousId);
            previousId = humic.DbRecordOrder[i];
        }
        // The list ends with an empty entry.
        humic.DbPresent[++humic.NDbPresent] = 0;
        // The empty entry is now part of NDbPresent. After a full list it stands at index
        // MaxDbPresent + 1, which DbPresent must be able to hold.
        CheckPresentOrder(setUp);
        DeriveTables(humic);

        // Only now is the number of species final, so the phase names and the ionic-strength slot
        // can take their places behind the last one.
        for (int16_t p = 1; p <= system.NPhases; ++p) system.SpeciesName[system.NSpecies + p] = setUp.phaseNames[p];
        if (ionicStrengthSlot != 0) system.LA50AdjustVar = static_cast<int16_t>(system.NSpecies + 2);
    } catch (const ReadFailure& failure) {
        return FailureIn(failure.message, found, failure.showLine ? in.Line() : 0, DatabaseFileCode::Invalid);
    }
    // Raised only when the whole set-up has succeeded; the failure returns above leave it alone.
    ++system.DefinitionVersion;
    return {};
}

}  // namespace tkx
