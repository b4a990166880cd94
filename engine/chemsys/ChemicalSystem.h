#pragma once
// The chemical-equilibrium problem of a run in two parts. The definition (ChemicalSystem): what
// the parameter and database files define (components and species, stoichiometry, linked lists,
// solid phases, mass compartments, control values, the named entries, the humic model's tables),
// read once and then read-only, so that every worker shares one. The state (ChemicalState): what
// one observation's solves change (totals, concentrations, corrected constants, the kinds of the
// components and phases as the phases come and go, the iteration count, the ionic strength), one
// per worker. Tables are 1-based and sized to counts: a system built in code has them at the fixed
// limits, a definition read sizes them to its counts once they are read, and a state made from a
// definition (StartState) to the definition's.

#include <cstdint>
#include <string>
#include <vector>

#include "base/OneBased.h"
#include "chemsys/HumicModel.h"

namespace tkx {

inline constexpr int16_t MaxComp = 60;
inline constexpr int16_t MaxSpecies = 500;
inline constexpr int16_t MaxPhases = 12;
inline constexpr int16_t MaxLists = 2;
inline constexpr int16_t MaxMass = 5;
inline constexpr int16_t MaxBoundMetals = 10;
/// Default maximum number of Newton iterations until the parameter file sets another.
inline constexpr int16_t DefaultMaxIter = 1500;
/// Built-in exceedance-frequency z value (the normal quantile of 1 - 1/1095).
inline constexpr double BuiltInZ_EF = 3.117085807;

// ComponentType codes.
inline constexpr int16_t CompMassBalance = 1;
inline constexpr int16_t CompFixedActivity = 2;
inline constexpr int16_t CompPhaseControlled = 3;
inline constexpr int16_t CompElectroneutral = 4;

// PhaseStatus codes.
inline constexpr int16_t PhasePresent = 1;
inline constexpr int16_t PhaseDissolved = 2;
inline constexpr int16_t PhaseAbsent = 3;

// ActivityMethod codes.
inline constexpr int16_t ActivityNone = 1;
inline constexpr int16_t ActivityDavies = 2;
inline constexpr int16_t ActivityDebyeHuckel = 3;
inline constexpr int16_t ActivityMoleFraction = 4;
inline constexpr int16_t ActivityChargeFraction = 5;
inline constexpr int16_t ActivityDonnan = 6;

/// The counts a system's tables are sized to.
struct SystemCounts {
    int16_t NComp = MaxComp;
    int16_t NSpecies = MaxSpecies;
    int16_t NPhases = MaxPhases;
    int16_t NLists = MaxLists;
    int16_t NMass = MaxMass;
};

/// Counts of no entries: tables of the spare slot only, for a system a definition read sizes.
inline constexpr SystemCounts NoCounts{0, 0, 0, 0, 0};

struct ChemicalSystem;

/// Makes every count-sized table of the system hold the counts' entries: the entries that
/// fit are kept, new ones are zero (empty names).
void FitSystemTables(ChemicalSystem& system, const SystemCounts& counts);

struct ChemicalSystem {
    /// Tables at the fixed limits, for a system built in code.
    ChemicalSystem() { FitSystemTables(*this, SystemCounts{}); }
    /// Tables sized to the counts (NoCounts before a definition is read into the system); the
    /// humic model's tables are made only by its set-up.
    explicit ChemicalSystem(const SystemCounts& counts) : Humic(HumicModel::NoTables{}) {
        FitSystemTables(*this, counts);
    }

    /// Changes whenever the definition is read anew, so that derived tables know to rebuild.
    int32_t DefinitionVersion = 0;
    /// The parameter file the definition was read from; checks made later name it. Empty for a
    /// system built in code.
    std::string DefinitionFile;
    /// What the last read found doubtful without refusing the file, for the caller to show.
    std::vector<std::string> DefinitionWarnings;

    // Counts.
    int16_t NComp = 0;
    int16_t NSpecies = 0;
    int16_t FirstSpecies = 0;
    int16_t NPhases = 0;
    int16_t NLists = 0;
    int16_t NMass = 0;

    // Species table, indexes 1..NSpecies; components are species 1..NComp. The name table also
    // holds the phase names at NSpecies + p.
    Table1<std::string> SpeciesName;
    Table1<int16_t> SpeciesType;
    Table1<int16_t> ActivityMethod;
    Table1<float> Charge;
    /// K = 10^logK of the formation reaction; 1 for a component.
    Table1<float> FormationK;
    Table1<int16_t> TempCorrect;
    /// Reaction enthalpy, J/mol.
    Table1<float> DeltaH;
    /// Temperature at which FormationK holds, K.
    Table1<float> TRef;
    Table1<int16_t> ListHead;
    /// Amount of the species' mass compartment.
    Table1<float> CompartmentSize;
    /// -1 for species generated from the thermodynamic database.
    Table1<int16_t> DbSpecies;

    // Component-only fields, indexes 1..NComp.
    /// The kind of each component as defined (the solid phases present at the start replacing
    /// theirs); ChemicalState::ComponentType follows the phases as they come and go.
    Table1<int16_t> ComponentType;
    Table1<float> SiteDensity;
    Table1<int16_t> ListOfHead;

    // Stoichiometry [component c][species s].
    Table2<float> ReactionStoich;
    Table2<float> BalanceStoich;

    // Linked lists: ListMembers[m][l], m = 1..count; ListMembers[0][l] is the count of list l.
    Table2<int16_t> ListMembers;

    // Solid phases, indexes 1..NPhases. PhaseStoich[c][p]: row 0 holds the unused first
    // number of the phase line.
    Table1<int16_t> PhaseTempCorrect;
    Table2<float> PhaseStoich;
    Table1<float> PhaseK;
    Table1<float> PhaseDeltaH;
    Table1<float> PhaseTRef;
    Table1<float> PhaseAmount;
    /// The status of each phase as defined; ChemicalState::PhaseStatus is the current one.
    Table1<int16_t> PhaseStatus;
    /// The component that phase p replaces, and the phase linked to component c.
    Table1<int16_t> PhaseComp;
    Table1<int16_t> CompPhase;
    /// Phases in elimination order: each after every phase whose component it contains.
    Table1<int16_t> PhaseOrder;

    // Mass compartments, indexes 1..NMass.
    Table1<std::string> CompartmentName;
    Table1<double> CompartmentAmount;
    Table1<std::string> CompartmentUnit;

    // Format version of the parameter file's title line.
    int16_t FormatMajor = 0;
    int16_t FormatMinor = 0;

    // Control values.
    std::string ProblemTitle;
    int16_t SimulationType = 0;
    float ConvCriterion = 0.0f;
    int16_t MaxIter = DefaultMaxIter;

    // Named entries of the keyword section.
    std::string MetalName;
    std::string BLName;
    int16_t NBoundMetals = 0;
    Table1<std::string> BoundMetalNames{MaxBoundMetals};
    Table1<int16_t> BoundMetalFlag{MaxBoundMetals};
    std::string DOCName;
    std::string ThermoFile;
    double CritBL = 0.0;
    int16_t LA50AdjustMode = 0;
    int16_t LA50AdjustVar = 0;
    double LA50AdjustA = 0.0;
    double LA50AdjustB = 0.0;
    double LA50AdjustC = 0.0;
    double DISS_A = 0.0;
    double DISS_B = 0.0;
    double PART_A = 0.0;
    double PART_B = 0.0;
    double PART_H = 0.0;
    double TARGET_R = 0.0;
    double PART_HI = 0.0;
    double PART_HM = 0.0;
    double ACUTE_DIV = 0.0;
    double CHRONIC_DIV = 0.0;
    double DefaultZ_EF = BuiltInZ_EF;
    std::string METAL_DL;

    // Humic/fulvic model: on when ThermoFile names a database file.
    bool HumicModelOn = false;
    /// Species numbers of the 16 humic and fulvic proton-site components.
    Table1<int16_t> HumicSiteIndex{NHumicSites};
    /// The database records, the humic and fulvic parameters and their derived tables.
    HumicModel Humic;
};

/// What one observation's solves change, starting from the definition (StartState) and carried
/// from one observation to the next by a worker.
struct ChemicalState {
    /// Tables for the fixed limits, for a state of a system built in code.
    ChemicalState() : ChemicalState(SystemCounts{}) {}
    /// Tables for the counts of a definition.
    explicit ChemicalState(const SystemCounts& counts);

    /// Temperature of the current observation, K.
    float Temperature = 298.15f;
    /// Concentrations; [0] holds the last iteration count, NSpecies+1..+4 the charge sums and
    /// the ionic strength (NSpecies + 2).
    Table1<double> SpeciesConc;
    /// FormationK at the observation temperature.
    Table1<float> CorrectedK;
    /// Total amount of each component for the current observation.
    Table1<double> CompTotal;
    /// The kind of each component now: a phase that dissolves gives its component back to the
    /// mass balance, one that precipitates takes it.
    Table1<int16_t> ComponentType;
    /// PhaseK at the observation temperature.
    Table1<float> PhaseCorrectedK;
    /// The status of each phase now.
    Table1<int16_t> PhaseStatus;
    /// The aluminium target constants in force: the definition's, under /E3 the observation's.
    double DISS_A = 0.0;
    double PART_HI = 0.0;
};

/// The counts of the system's definition.
SystemCounts CountsOf(const ChemicalSystem& system);

/// The state before the first observation, its tables sized to the definition's counts: the
/// kinds and statuses and the aluminium constants as defined, every concentration, total and
/// corrected constant 0.
ChemicalState StartState(const ChemicalSystem& system);

/// CompTotal of the component named exactly `name`; 0 when no component has that name.
double ComponentTotal(const ChemicalSystem& system, const ChemicalState& chem, const std::string& name);

/// Biotic-ligand sites per unit amount of the last mass compartment, mol.
inline constexpr double BLSitesPerMass = 1.78e-5;

/// The biotic-ligand site total of a run, mol: the last compartment's amount times
/// BLSitesPerMass, a millionth of that when the sites are scaled down (/M).
double BioticLigandSites(const ChemicalSystem& system, bool scaleSites);

/// Sets the total of component c (mol per compartment) and its starting free concentration,
/// the total over the amount of the component's compartment, as before every solve.
void SetComponentTotal(const ChemicalSystem& system, ChemicalState& chem, int16_t c, double total);

/// SetComponentTotal for every component 1..NComp from totals[1..NComp].
void SetComponentTotals(const ChemicalSystem& system, ChemicalState& chem, const Table1<double>& totals);

/// Water hardness as the aluminium effect curves use it: 100 x 1000 x (total of the component
/// named "Mg" + total of the one named "Ca"); a missing name counts as 0.
double Hardness(const ChemicalSystem& system, const ChemicalState& chem);

/// Precipitated aluminium given in ug/L, as mol/L (molar mass 26.981 g/mol).
inline double AluminiumMolPerLitre(double microgramsPerLitre) { return microgramsPerLitre / (26.981 * 1000000.0); }

/// Component and species numbers of the named entries (0 when a name is not found).
struct NamedIndices {
    int16_t MetalIndex = 0;
    int16_t BLIndex = 0;
    int16_t DOCIndex = 0;
    Table1<int16_t> BoundMetalIndex{MaxBoundMetals};
};

/// Looks up MetalName, BLName, DOCName and the BL-metal names with FindSpecies.
NamedIndices ResolveNames(const ChemicalSystem& system);

/// True when the title line's version is 3.10 or later in both parts (the current format).
bool IsCurrentFormat(const ChemicalSystem& system);

/// Number of the first species 1..NSpecies named exactly `name`; 0 when there is none.
int16_t FindSpecies(const ChemicalSystem& system, const std::string& name);

}  // namespace tkx
