#pragma once
// The organic-matter binding model: a speciation of its own over the records of the
// thermodynamic database, run once per solve when the parameter file names a database file.
// Protons and metals bind to the 8 monodentate sites and 12 bidentate site pairs of humic and
// fulvic acid under an electrostatic factor of each substance's charge; counter-ions gather in a
// diffuse (Donnan) layer; the inorganic complexes, aluminium and iron(III) hydroxide, lead
// carbonate and an open carbon dioxide system are part of it. Its results reach the solver
// through the database species, which the Newton iteration then holds fixed, and through the
// totals of the master components.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"

namespace tkx {

struct SolverState;

/// The run's controls of the model and the observation's inputs, filled by the driver before
/// every solve (the aluminium target effect changes AlMode during a search).
struct OrganicSettings {
    /// 0 off, 1 switched on when the first result is oversaturated, 2 on from the start: the
    /// activity of aluminium, iron(III) or lead follows its hydroxide or carbonate solubility.
    int16_t AlMode = 0;
    int16_t FeMode = 0;
    int16_t PbMode = 0;
    /// Carbonate from an open carbon dioxide system, with the charge balance iterated on pH.
    bool OpenCO2 = false;
    /// LogKsAl replaces the built-in aluminium hydroxide log K (9.76 at 298 K).
    bool AlSolubility = false;
    double LogKsAl = 0.0;
    /// Humic share of the dissolved organic matter, 0..1.
    float HAFraction = 0.0f;
    /// The DOC component, whose total is the organic matter (g/L); 0 when there is none.
    int16_t DOCIndex = 0;
};

/// Shares of one substance's sites at the last binding calculation, per gram of substance
/// (mol/g): protonated and free deprotonated amounts of site k, and the amount of record id
/// bound at site k (a pair's metal counted half on each of its two sites).
struct SiteShares {
    SiteShares() : SiteShares(MaxDbRecords) {}
    /// Metal sized for records 1..records.
    explicit SiteShares(int16_t records) : Metal(static_cast<std::size_t>(records), NSubstanceSites) {}
    float Protonated[NSubstanceSites + 1] = {};
    float Deprotonated[NSubstanceSites + 1] = {};
    Table2<float> Metal;
};

/// A component record of a complex with its coefficient.
struct RecordTerm {
    int16_t Record = 0;
    float Coef = 0.0f;
    /// The coefficient as the whole number the database gives.
    int16_t Power = 0;
};

/// The state of the model during one run and between runs; values are 32-bit unless noted.
struct OrganicState {
    /// Tables for every record number.
    OrganicState() : OrganicState(MaxDbRecords) {}
    /// Tables for record numbers 1..records: none (0) where the definition has no organic-matter
    /// model.
    explicit OrganicState(int16_t records)
        : RecTotal(Records1(records)),
          RecActivity(Records1(records)),
          RecConc(Records1(records)),
          RecCalcTotal(Records1(records)),
          RecLogK(Records1(records)),
          ComplexK(Records1(records)),
          SiteBound(Records1(records), 2),
          DonnanConc(Records1(records), 2),
          Shares{SiteShares(records), SiteShares(records), SiteShares(records)},
          RecAmount(Records1(records)) {}
    static std::size_t Records1(int16_t records) { return static_cast<std::size_t>(records < 0 ? 0 : records); }

    OrganicSettings Settings;

    // Per record (1..MaxDbRecords).
    /// Total of a master record, mol/L.
    Table1<float> RecTotal;
    Table1<float> RecActivity;
    /// Free concentration, mol/L.
    Table1<float> RecConc;
    /// Total of a master record recomputed from every form it takes, mol/L.
    Table1<float> RecCalcTotal;
    /// log K of a complex at ModelTemp, and its K (64-bit).
    Table1<float> RecLogK;
    Table1<double> ComplexK;
    /// The water ion product Kw at ModelTemp (64-bit).
    double WaterProduct = 0.0;
    /// Activity coefficient by absolute charge 0..4.
    float GammaByCharge[5] = {1, 1, 1, 1, 1};

    // Per substance, h = 1 humic, 2 fulvic.
    /// Amount of substance, g/L.
    float HumicAmount[3] = {};
    /// Net charge, mol per gram; and as recomputed from the bound protons and metals.
    float HumicZ[3] = {};
    float HumicZCalc[3] = {};
    /// Diffuse-layer volume, L per gram.
    float DonnanVolume[3] = {};
    /// Diffuse-layer water, L per L.
    float DonnanWater[3] = {};
    /// Share of the solution volume in the diffuse layer of each substance.
    float DonnanFraction[3] = {};
    float BulkFraction = 1.0f;
    /// Enrichment factor of the counter-ions in the diffuse layer.
    float DonnanRatio[3] = {};
    /// SiteBound[id][h]: amount of a record bound to substance h, mol/L.
    Table2<float> SiteBound;
    /// DonnanConc[id][h]: concentration of a record in the diffuse layer of substance h, mol/L.
    Table2<float> DonnanConc;

    /// mol/L.
    float ModelIonicStrength = 0.0f;
    float ModelTolerance = 0.0f;
    float ModelpH = 0.0f;
    /// K.
    float ModelTemp = 0.0f;
    /// "PHASE1" (coarse) or "PHASE2" (fine) stage of the charge-balance iteration.
    std::string_view ModelPhase = "PHASE1";
    bool AlControl = false, FeControl = false, PbControl = false, CO2Control = false;
    /// log K of the aluminium and iron(III) hydroxide solubility at the observation temperature.
    double AlLogK = 0.0;
    double FeLogK = 0.0;
    /// Sum of c z^2 over the free records at the last totals (twice their ionic strength).
    double SumCZ2 = 0.0;
    /// Sums of the positive and negative charge of the free records (eq/L) and their ratio.
    float PositiveCharge = 0.0f, NegativeCharge = 0.0f, ChargeRatio = 1.0f;
    /// Inner passes and pH steps of the current run.
    int32_t PassCount = 0;
    int32_t PHSteps = 0;

    /// Site shares of each substance after the run, for the hand-over to the solver.
    SiteShares Shares[3];

    // Lookups of the current definition, built once.
    const ChemicalSystem* BuiltFrom = nullptr;
    int32_t BuiltVersion = -1;
    /// Records read, in file order; masters other than the proton and hydroxide; complexes;
    /// records that bind to humic substances.
    std::vector<int16_t> Records, Masters, Complexes, Binding;
    /// Records with a positive and with a negative charge; and by absolute charge 1..4, with
    /// those of a higher charge.
    std::vector<int16_t> Cations, Anions;
    std::vector<int16_t> CationsByCharge[6], AnionsByCharge[6];
    /// Component records of the i-th complex, ComplexTerms[ComplexTermStart[i] ..
    /// ComplexTermStart[i + 1]), and for each master the records (itself included) that name it,
    /// MasterTerms[MasterTermStart[m] .. MasterTermStart[m + 1]), with the coefficients.
    std::vector<RecordTerm> ComplexTerms;
    std::vector<int32_t> ComplexTermStart;
    std::vector<RecordTerm> MasterTerms;
    std::vector<int32_t> MasterTermStart;
    /// Constants of each binding record (in the order of Binding) on the 12 pairs (the product
    /// of the two sites' constants) and the 8 sites of substance h: BindingPairK[h][i * 12 + p],
    /// BindingSiteK[h][i * 8 + s].
    std::vector<double> BindingPairK[3], BindingSiteK[3];
    /// Working space of the totals and of BindHumic, kept to avoid allocations.
    Table1<double> RecAmount;
    std::vector<int16_t> BinderIds, BinderIndex;
    std::vector<double> BinderPairWeight, BinderSiteWeight;
};

/// Inner passes of one call of OrganicPass at most.
inline constexpr int32_t MaxOrganicPasses = 100000;
/// pH steps of the charge-balance iteration at most.
inline constexpr int32_t MaxOrganicPHSteps = 500;

/// Sets the controls from the settings and runs OrganicSolve for the solver's current
/// concentrations. Fails (SolverCode::OrganicNotConverged) when the model does not converge; ModelpH
/// is then the solver's pH.
Outcome RunOrganicModel(const ChemicalSystem& system, ChemicalState& chem, SolverState& state,
                        const OrganicSettings& settings);

/// One run of the model with the controls in force, the solubility re-checks included.
Outcome OrganicSolve(const ChemicalSystem& system, ChemicalState& chem, SolverState& state);

/// Inner passes until the master totals and the substances' charges close; false at the cap.
bool OrganicPass(const HumicModel& humic, OrganicState& organic);

/// OrganicSpeciate, then the recomputed master totals and the charge sums.
void OrganicTotals(const HumicModel& humic, OrganicState& organic);

/// Activity coefficients, water, carbonate, complexes, free concentrations, the diffuse layer
/// and, for each substance present, its binding and diffuse-layer balance.
void OrganicSpeciate(const HumicModel& humic, OrganicState& organic);

/// The binding records' constants on the pairs and sites, from Binding and MetalSiteK; once per
/// definition (OrganicSolve does it).
void PrepareBinding(const HumicModel& humic, OrganicState& organic);

/// Site occupation of substance h by protons and metals, per gram of substance, and its new
/// charge HumicZCalc[h]; fills `shares` when given. Needs PrepareBinding.
void BindHumic(const HumicModel& humic, OrganicState& organic, int16_t h, SiteShares* shares = nullptr);

/// Counter-ion enrichment DonnanRatio[h] and the diffuse-layer concentrations of substance h.
void DonnanBalance(const HumicModel& humic, OrganicState& organic, int16_t h);

/// Hands the model's results to the solver: the database species take the free concentrations
/// of the complexes and the amounts at each site, the site components their protonated amounts,
/// and each master component its free concentration with the total it closes on.
void OrganicHandOver(const ChemicalSystem& system, ChemicalState& chem, SolverState& state);

/// After a solve: the total of every component that is a present record's species becomes the
/// total the model computed.
void OrganicWriteBack(const ChemicalSystem& system, ChemicalState& chem, const OrganicState& organic);

/// The part of each species bound to dissolved organic matter (mol/L): for the species of a
/// record, its site-bound amounts plus its diffuse-layer amounts; 0 for every other species.
void OrganicBound(const ChemicalSystem& system, const OrganicState& organic, Table1<float>& orgBound);

}  // namespace tkx
