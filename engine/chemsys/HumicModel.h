#pragma once
// The humic/fulvic binding model's definition: the humic and fulvic parameters and the records
// of the thermodynamic database file, with the fixed tables derived from them when the model is
// set up. h = 1 humic acid, 2 fulvic acid; site k = 1..4 the A sites, 5..8 the B sites of one
// substance; b = 1..12 the bidentate site pairs.

#include <array>
#include <cstdint>
#include <string>

#include "base/OneBased.h"

namespace tkx {

inline constexpr int16_t MaxDbRecords = 415;
inline constexpr int16_t MaxDbPresent = 25;
/// Humic and fulvic proton-site components added by the database model.
inline constexpr int16_t NHumicSites = 16;
/// Proton-binding sites of one substance (4 A and 4 B sites) and its bidentate site pairs.
inline constexpr int16_t NSubstanceSites = 8;
inline constexpr int16_t NBidentatePairs = 12;
/// Record numbers up to this are master species; higher ones are complexes.
inline constexpr int16_t LastMasterRecord = 100;
/// The records the binding model names directly.
inline constexpr int16_t ProtonRecord = 1;
inline constexpr int16_t AluminiumRecord = 5;
inline constexpr int16_t IronRecord = 11;
inline constexpr int16_t LeadRecord = 21;
inline constexpr int16_t HydroxideRecord = 51;
inline constexpr int16_t CarbonateRecord = 55;
/// A metal pK of this value means the record does not bind to humic substances; the same value
/// in HumicLimit means no fixed carbonate.
inline constexpr float NoHumicBinding = 999.0f;
inline constexpr int16_t HumicLimitNotSet = 999;

/// Names of the 16 proton-site components in site order.
inline constexpr const char* HumicSiteNames[NHumicSites + 1] = {"",     "HA1H", "HA2H", "HA3H", "HA4H", "HB1H",
                                                                "HB2H", "HB3H", "HB4H", "FA1H", "FA2H", "FA3H",
                                                                "FA4H", "FB1H", "FB2H", "FB3H", "FB4H"};

/// Per-record binding constants of the 8 sites of both substances, [k][h].
using SiteConstants = std::array<std::array<float, 3>, NSubstanceSites + 1>;

struct HumicModel {
    /// The tables at their fixed sizes, all 0 (empty names).
    HumicModel() = default;
    /// No tables at all, for a definition still to be read: the model's set-up makes them when a
    /// parameter file names a database file, and nothing reads them otherwise.
    struct NoTables {};
    explicit HumicModel(NoTables)
        : HumicParam(), DbRecordOrder(), DbName(), DbCharge(), DbComp(), DbCoef(), DbLogK(), DbDeltaH(), DbPKMHA(),
          DbPKMFA(), DbBindsHumic(), DbSpeciesIndex(), DbMetalSiteIndex(), SiteSpeciesIndex(), DbPresent(), SitePK(),
          SiteK(), SiteDensityHumic(), BidentateDensity(), BidentateSites(), MetalSiteK() {}

    /// HumicParam[j][h], j = 0..13: 0 site content (mol/g), 1 pKA, 2 pKB, 3 dpKA, 4 dpKB,
    /// 5 electrostatic parameter P, 6 fraction of sites in bidentate pairs, 7 radius (m),
    /// 9 molecular mass (g/mol); 8 and 10..13 are not read.
    Table2<float> HumicParam{13, 2};
    /// Volume scale of the diffuse-layer fractions (L).
    float HumicValueA = 0.0f;
    /// Charge factor of the diffuse-layer saturation term (g/mol).
    float HumicValueB = 0.0f;

    /// Number of records read, and their numbers in file order.
    int16_t NDbRecords = 0;
    Table1<int16_t> DbRecordOrder{MaxDbRecords};

    // Record tables, by record number 1..MaxDbRecords; an empty name marks a number not read.
    Table1<std::string> DbName{MaxDbRecords};
    Table1<int16_t> DbCharge{MaxDbRecords};
    /// DbComp[r][id], r = 1..3: record numbers of the record's components, 0 = none.
    Table2<int16_t> DbComp{3, MaxDbRecords};
    /// DbCoef[r][id]: coefficient of component record r.
    Table2<int16_t> DbCoef{3, MaxDbRecords};
    Table1<float> DbLogK{MaxDbRecords};
    /// Reaction enthalpy, kcal/mol.
    Table1<float> DbDeltaH{MaxDbRecords};
    /// pK of the metal on humic and on fulvic A sites; NoHumicBinding = no binding.
    Table1<float> DbPKMHA{MaxDbRecords};
    Table1<float> DbPKMFA{MaxDbRecords};
    /// -1 when DbPKMHA is not NoHumicBinding.
    Table1<int16_t> DbBindsHumic{MaxDbRecords};
    /// Species number of a usable record; 0 when it has none.
    Table1<int16_t> DbSpeciesIndex{MaxDbRecords};
    /// First of the 16 metal-site species of a record that binds (site order); 0 when none.
    Table1<int16_t> DbMetalSiteIndex{MaxDbRecords};
    /// Species numbers of the 16 deprotonated site species, in site order.
    Table1<int16_t> SiteSpeciesIndex{NHumicSites};
    /// Records whose names are species of the problem, and record 51, in file order; the entry
    /// at NDbPresent (the count) is the trailing 0.
    Table1<int16_t> DbPresent{MaxDbPresent + 1};
    int16_t NDbPresent = 0;

    // Derived tables, [k][h] or [b][h].
    Table2<float> SitePK{NSubstanceSites, 2};
    /// Proton dissociation constant of each site, 10^-SitePK.
    Table2<float> SiteK{NSubstanceSites, 2};
    /// Monodentate sites per gram of substance, mol/g.
    Table2<float> SiteDensityHumic{NSubstanceSites, 2};
    /// Site pairs per gram of substance, mol/g.
    Table2<float> BidentateDensity{NBidentatePairs, 2};
    /// BidentateSites[b][1..2]: the two sites of pair b.
    Table2<int16_t> BidentateSites{NBidentatePairs, 2};
    /// MetalSiteK[id][k][h]: binding constant of record id on site k of substance h; all 0 for
    /// a record that does not bind.
    Table1<SiteConstants> MetalSiteK{MaxDbRecords};

    /// Fixed carbonate value of the model; HumicLimitNotSet = none.
    int16_t HumicLimit = HumicLimitNotSet;
    /// "YES": the model runs its charge-balance iteration.
    std::string HumicSwitch;
    float HumicTolerance = 0.0f;
};

}  // namespace tkx
