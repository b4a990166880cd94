#pragma once
// What the equilibrium solver keeps between its steps and across solves: the working
// stoichiometry after the solid-phase transformation, the ordered balance lists, the Newton
// system and the damping state of the update, which lives for the whole run.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/OneBased.h"
#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"
#include "solver/OrganicModel.h"

namespace tkx {

/// Relative step of a species' reaction coefficients below which a transformed one is dropped.
inline constexpr float CoefficientCutOff = 0.1f;

/// Numbered lists kept one after another in one array: list r is Items[Starts[r]..Starts[r + 1]).
/// Building, copying and freeing the lists then costs an allocation or two, not one per list.
template <typename T>
struct FlatLists {
    FlatLists() = default;
    /// Lists 0..count - 1, all empty.
    explicit FlatLists(std::size_t count) : Starts(count + 1, 0) {}
    std::span<const T> operator[](std::size_t r) const {
        assert(r + 1 < Starts.size());
        return {Items.data() + Starts[r], Starts[r + 1] - Starts[r]};
    }

    std::vector<T> Items;
    std::vector<uint32_t> Starts;
};

/// A component of a species' formation reaction with its working coefficient.
struct ReactionTerm {
    int16_t Comp = 0;
    float Coef = 0.0f;
    /// The coefficient when it is a whole number from -4 to 4, else 0.
    int8_t Whole = 0;
};

/// A species in a mass balance with its working balance coefficient, and where its terms of
/// the Jacobian row begin in ColumnTerms.
struct BalanceTerm {
    int16_t Species = 0;
    float Coef = 0.0f;
    uint16_t FirstColumnTerm = 0;
    uint16_t ColumnTermCount = 0;
};

/// A Jacobian column (an unknown) in a member's reaction, with the member's balance
/// coefficient times the reaction coefficient (exact: two 32-bit factors fit a 64-bit product).
struct ColumnTerm {
    int16_t Column = 0;
    double Coef = 0.0;
};

/// A species' term in a Jacobian cell ((row - 1) * NUnknown + column - 1), with the balance
/// coefficient times the reaction coefficient; First marks the cell's first term, which starts
/// its sum.
struct CellShare {
    int16_t Species = 0;
    uint16_t Cell = 0;
    bool First = false;
    double Coef = 0.0;
};

/// A complex computed by mass action: its reaction terms are ComplexTerms[TermBegin..TermEnd);
/// Unit when there is at least one and every coefficient is 1.
struct ComplexPass {
    int16_t Species = 0;
    uint16_t TermBegin = 0, TermEnd = 0;
    bool Unit = false;
};

/// One step from the corrected constants to the working ones: the constant of Target (a phase
/// for PhaseByPhase, else a species) times, or for ComponentFromPhase set to, the working
/// constant of phase Phase raised to Exponent.
struct ConstantStep {
    enum Kind : uint8_t { PhaseByPhase, SpeciesByPhase, ComponentFromPhase };
    Kind Of = SpeciesByPhase;
    int16_t Target = 0;
    int16_t Phase = 0;
    double Exponent = 0.0;
};

/// What the working tables and balance lists are built from: the definition, the components
/// left out, the present phases and the component kinds. Equal keys build equal tables.
struct BuiltTablesKey {
    const ChemicalSystem* From = nullptr;
    int32_t Version = -1;
    uint64_t Absent = 0;
    uint32_t PresentPhases = 0;
    std::array<int16_t, MaxComp + 1> ComponentType{};
    bool operator==(const BuiltTablesKey&) const = default;
};

/// The most powers of activities that a laid-out mass-action pass keeps beside them.
inline constexpr std::size_t kMaxMassActionPowers = 128;

/// The mass-action pass laid out from the lists Complexes and ComplexTerms, built with them: every
/// power of a component that some reaction takes is worked out once per pass (Powers, into the
/// values after the activities), so that each complex is a product of values; the complexes are
/// grouped by their number of factors.
struct MassActionLayout {
    /// False when the pass needs more values than the loops hold: it then walks the lists.
    bool Usable = false;
    /// Value NComp + 1 + k is the power Powers[k] of the activity of its component.
    std::vector<ReactionTerm> Powers;
    /// Per group of 0, 1, 2 and 3 factors: the species, then the values of its factors;
    /// Groups[g]..Groups[g + 1] bounds group g in Steps. The last group holds the complexes of
    /// more factors as species, count, values.
    std::vector<uint16_t> Steps;
    uint32_t Groups[6] = {};
};

/// What SSaturate builds for one key: the working stoichiometry after the solid-phase
/// transformation, the steps of the working constants and the ordered balance lists with their
/// term lists. The solver state holds the current ones (it extends this struct); the tables of
/// earlier keys wait in SolverState::SpareTables.
struct BuiltTables {
    BuiltTables() = default;
    /// Tables for the counts of a definition (the working stoichiometry is sized by SSaturate).
    explicit BuiltTables(const SystemCounts& counts)
        : PhaseWorkStoich(Count(counts.NPhases), Count(counts.NComp)),
          BalanceOrder(Count(counts.NComp)),
          BalanceMembers(Count(counts.NComp) + 1),
          ColumnTerms(Count(counts.NComp) + 1),
          ColumnPattern(Count(counts.NComp)),
          ReactionComps(Count(counts.NSpecies) + 1),
          SpeciesOff(Count(counts.NSpecies)) {}
    static std::size_t Count(int16_t n) { return static_cast<std::size_t>(n < 0 ? 0 : n); }

    // Working tables after the solid-phase transformation, indexed [species s][component c];
    // sized by SSaturate to the definition's counts.
    Table2<float> WorkReactionStoich;
    Table2<float> WorkBalanceStoich;
    // Phase reactions after eliminating the components of earlier phases, [phase p][component c].
    Table2<float> PhaseWorkStoich;
    /// How the present phases make the working constants from the corrected ones, in order.
    std::vector<ConstantStep> ConstantSteps;

    /// Components in solver order: NUnknown unknowns, then the fixed-activity components (up to
    /// NBalance), then the components that take part in no species.
    Table1<int16_t> BalanceOrder;
    int16_t NUnknown = 0;
    int16_t NBalance = 0;
    /// BalanceMembers[i]: species (ascending) in the mass balance of entry i = 1..NBalance.
    std::vector<std::vector<BalanceTerm>> BalanceMembers;
    /// ColumnTerms[i]: the unknowns in the reactions of entry i's members, member by member.
    FlatLists<ColumnTerm> ColumnTerms;
    /// Bit j of ColumnPattern[i] is set when some ColumnTerm of entry i has column j.
    Table1<uint64_t> ColumnPattern;
    /// ReactionComps[s]: balance components in the formation reaction of species s, in the
    /// order of the entries, with their working reaction coefficients.
    FlatLists<ReactionTerm> ReactionComps;

    // The same lists laid out for the passes of every evaluation, built with them. Complexes
    // lists the species computed by mass action (not those of the organic-matter database, not
    // those that are off) in increasing order. CellTerms holds the terms of the Jacobian's sums
    // ordered by species, so that each sum still adds its terms in the order of the members.
    std::vector<ComplexPass> Complexes;
    std::vector<ReactionTerm> ComplexTerms;
    std::vector<int16_t> ComplexesOff;
    MassActionLayout MassActionPass;
    std::vector<CellShare> CellTerms;
    /// Where cell c's sum is found: CellSums[CellSource[c]], or for -1 - i the calculated total
    /// of entry i. A cell whose terms are those of another cell (or of the entry's calculated
    /// total), term by term and in the same order, has the same sum and is not summed again:
    /// with equal balance and reaction coefficients the Jacobian's sums are symmetric.
    std::vector<int32_t> CellSource;
    /// Some balance entry is electroneutral: its charge iteration recomputes the species in the
    /// middle of the balances, so the balances are summed entry by entry.
    bool AnyElectroneutral = false;
    /// 1 for a species that contains an absent component; such a species is 0 and in no balance.
    Table1<uint8_t> SpeciesOff;
};

/// Built tables kept aside with the key they were built for.
struct KeptTables {
    BuiltTablesKey Key;
    BuiltTables Tables;
};

/// What a solve notes for its evaluations (Equations.cpp) while its lists stand: the system's
/// compartment sizes and the working constants as doubles, so that an evaluation does not look
/// at them again.
struct EvaluationMark {
    /// Set during a solve, between the changes of its phases (MarkEvaluationCurrent).
    bool Current = false;
    /// Every species' compartment size is 1, as it was found when the mark was set.
    bool UnitSizes = false;
    /// WorkK by species as doubles, taken when the mark was set (SSaturate, which sets WorkK, is
    /// followed by a new mark).
    std::vector<double> K;
};

struct SolverState : BuiltTables {
    /// Tables at the fixed limits, for a system built in code.
    SolverState() : SolverState(SystemCounts{}, true) {}
    /// Tables for the counts of a definition; the organic-matter model's only when it is on.
    SolverState(const SystemCounts& counts, bool organicModel)
        : BuiltTables(counts),
          WorkK(Count(counts.NSpecies)),
          PhaseWorkK(Count(counts.NPhases)),
          PhasePrecip(Count(counts.NPhases)),
          ActivityClass(Count(counts.NSpecies)),
          ActivityCoef(Count(counts.NSpecies)),
          Residual(Count(counts.NComp)),
          Jacobian(Count(counts.NComp), Count(counts.NComp)),
          JacobianNonZero(Count(counts.NComp)),
          Delta(Count(counts.NComp)),
          SavedConc(Count(counts.NComp)),
          Organic(organicModel ? MaxDbRecords : int16_t{0}) {}

    // The built tables and lists (see BuiltTables) come first; the working constants of this
    // solve follow from the corrected ones by ConstantSteps.
    Table1<float> WorkK;
    Table1<float> PhaseWorkK;
    /// Computed amount of each solid, mol.
    Table1<double> PhasePrecip;

    /// The Jacobian's sums before the division by the column's concentration, by cell.
    std::vector<double> CellSums;
    /// The calculated total of each balance entry at the last evaluation.
    std::vector<double> EntryCalc;

    /// Bit c is set for a mass-balance component whose total is exactly 0 in this solve: its
    /// free concentration is 0, it is no unknown, and every species that contains it is 0.
    uint64_t AbsentComponents = 0;

    /// What the working tables and lists were built from; while none of it changes, a new solve
    /// only needs the temperature-corrected constants.
    BuiltTablesKey Built;
    /// The tables and lists of the keys used before, most recent first: a toxicity search goes
    /// back and forth between a phase present and absent, and each would otherwise be rebuilt.
    std::vector<KeptTables> SpareTables;

    // How each species' activity coefficient is found, and the aqueous species with a charge;
    // rebuilt when the definition changes.
    const ChemicalSystem* ClassesFrom = nullptr;
    int32_t ClassesVersion = -1;
    int16_t ClassesSpecies = -1;
    Table1<uint8_t> ActivityClass;
    /// Bit k is set when some species has activity class k; Simple when every class is a
    /// coefficient of 1 or a Davies or Debye-Huckel coefficient of a whole charge 1..4, which
    /// depend on the ionic strength only and are computed once per class.
    uint32_t ActivityClassesUsed = 0;
    bool SimpleActivityClasses = false;
    std::vector<int16_t> ChargedAqueous;

    Table1<double> ActivityCoef;
    /// Residual of each balance entry: calculated minus known total.
    Table1<double> Residual;
    /// Jacobian[equation i][unknown j].
    Table2<double> Jacobian;
    /// Bit j of JacobianNonZero[i] is set when Jacobian[i][j] is not zero.
    Table1<uint64_t> JacobianNonZero;
    Table1<double> Delta;

    // Damping state of the update; starts at zero and carries over from solve to solve.
    float StepFactor = 0.0f;
    bool DampingOn = false;
    float PrevMaxError = 0.0f;
    /// Component concentrations before the last step; [0] holds the best error of the solve.
    Table1<double> SavedConc;
    int16_t FailCount = 0;
    int16_t GiveUpCount = 0;
    int16_t GoodCount = 0;
    int16_t StallCount = 0;
    int16_t GrowGate = 0;

    /// The organic-matter model has run in this solve, and its state.
    bool OrganicModelRan = false;
    OrganicState Organic;
    /// The Escape key was pressed during a solve: the caller closes its files and ends the run.
    bool EscapePressed = false;

    /// What the solve under way notes for its evaluations (MarkEvaluationCurrent).
    EvaluationMark Evaluation;
    /// The charge of each species of ChargedAqueous, as a double (built with it).
    std::vector<double> ChargedCharge;
};

/// The solver state for a definition, its tables sized to the definition's counts.
inline SolverState SolverStateFor(const ChemicalSystem& system) {
    return SolverState(CountsOf(system), system.HumicModelOn);
}

}  // namespace tkx
