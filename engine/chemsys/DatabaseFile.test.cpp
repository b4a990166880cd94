/*
 * Tests how a thermodynamic database file enters a ChemicalSystem through DefineProblem. Files
 * composes a parameter file and a database as text, a test changes some of its fields, and the
 * fixture writes both into one scratch folder, where the parameter file's [THERMO] keyword leads
 * to the database. The good problem is checked in stages that build on each other: sixteen humic
 * and fulvic site components go in after the six of the file, then come site species and
 * complexes, then the derived tables. The remaining tests cover a problem without a database, the
 * search for the file, and the message for each kind of bad file. Indexes in the system's tables
 * start at 1.
 */
#include "chemsys/DatabaseFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "chemsys/ParameterFile.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

// A small problem for the database model: H, Cu, Ca, DOC, Cl and the surface site BL, whose
// species BL-Cu and BL-Ca share a linked list with BL; one absent solid phase; the ionic
// strength drives the LA50 adjustment. DOC stands where the database's record 51 stands among
// the present records, BL after the last of them.
struct Files {
    // The order of these lines matters twice. The coefficients of species and phase rows go by
    // position, and the components must stand in the order of the database's present records, so
    // swapping Cu and Ca is an error that one of the cases below provokes. The number after the
    // name is the charge.
    std::string components =
        "H, 1, 2, 2, 1\n"
        "Cu, 2, 1, 2, 1\n"
        "Ca, 2, 1, 2, 1\n"
        "DOC, 0, 1, 1, 1\n"
        "Cl, -1, 1, 2, 1\n"
        "BL, -1, 11, 4, 1\n";
    // Must equal the number of component lines. Param writes it into the count line and also sizes
    // the phase row with it, so a test that adds components has to change both.
    int16_t nComp = 6;
    // Six of the numbers before the log K are the coefficients of the six components: for BL-Cu
    // these are 0, 1, 0, 0, 0, 1, that is one Cu and one BL. Rows of this shape fit only a problem
    // of six components.
    std::string species =
        "BL-Cu, 10, 4, 0, 0, 0, 1, 0, 0, 0, 1, 8.02, 0, 0, 298.15, 0\n"
        "BL-Ca, 10, 4, 0, 0, 0, 0, 1, 0, 0, 1, 3.47, 0, 0, 298.15, 0\n";
    int16_t nSpecies = 2;
    std::string keywords =
        "[Metal] Cu\n[BL] BL\n[BL-Metal] BL-Cu\n[DOC] DOC\n"
        "[LA50 ADJUST] IONICSTR, 1, 2, 3\n[THERMO] small.dbs\n[END]\n";

    // After the name come the site content, pKA, pKB, dpKA, dpKB, a further parameter (-374), the
    // share of the sites that stands in pairs, the radius and the molecular mass.
    // DerivedTablesAgainstHandValues computes its expectations from these numbers.
    std::string humic = "Humic acid, 3.3E-3, 4.0, 8.8, 2.1, 3.6, -374, 0.5, 1.72E-9, 15000\n";
    std::string fulvic = "Fulvic acid, 4.73E-3, 3.26, 9.64, 3.34, 5.52, -103, 0.4, 0.8E-9, 1500\n";
    // A record is its number, name, charge, three component records, their three coefficients, log
    // K, reaction enthalpy, humic pK and fulvic pK, where a pK of 999 means no binding. So record
    // 102 is Cu (15) with coefficient 1 and H (1) with coefficient -1, log K -7.497. The bad-file
    // cases replace records by their place in this vector, so a new record belongs at the end.
    std::vector<std::string> records = {
        "1, H, 1, 1, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "5, Al, 3, 5, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "15, Cu, 2, 15, 0, 0, 1, 0, 0, 0, 0, 1.5, 0.63",
        "31, Ca, 2, 31, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "51, OH-, -1, 51, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "53, Cl, -1, 53, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "101, CuCl+, 1, 15, 53, 0, 1, 1, 0, 0.2, 1.984, 999, 999",
        "102, CuOH+, 1, 15, 1, 0, 1, -1, 0, -7.497, 8.559, 2.0, 1.0",
        "103, AlOH+2, 2, 5, 1, 0, 1, -1, 0, -4.997, 11.427, 999, 999",
        "104, CaCl+, 1, 31, 53, 0, 1, 1, 0, 0.4, 0, 999, 999",
    };
    /// The record count the file announces; -1: as many as there are.
    int announced = -1;

    std::string Param() const {
        std::string text = "Column model parameter file, Ver 3.10\nskipped\nskipped\n";
        // The counts have to agree with the text that follows: two compartment lines (Water and
        // BL), the component and species lines, one solid phase and one linked list.
        text += "2, " + std::to_string(nComp) + ", " + std::to_string(nSpecies) + ", 1, 1\n";
        text += "skipped\nskipped\nWater, 1, L\nBL, 1, kg wet\nskipped\nskipped\n";
        text += components + "skipped\nskipped\n" + species + "skipped\nskipped\n";
        // The linked list has three members: BL as component 6, then BL-Cu and BL-Ca as 7 and 8.
        // These are numbers from before the sites are inserted; the first test checks that they
        // become 6, 23 and 24.
        text += "3, 6, 7, 8\nskipped\nskipped\n";
        std::string phase = "CuCl(s), 0, 0";
        // One coefficient per component, so that the row still fits when a case raises nComp to
        // 45. Components 2 and 5, Cu and Cl, make up the solid.
        for (int16_t c = 1; c <= nComp; ++c) phase += c == 2 || c == 5 ? ", 1" : ", 0";
        text += phase + ", -5, 0, 0, 298.15, 0\nskipped\nskipped\nskipped\n";
        for (const char* value :
             {"Test", "0", "x", "0", "1", "0", "0", "0.0001", "500", "0", "0", "0", "0", "0", "0", "0"}) {
            text += std::string(value) + "\n";
        }
        return text + keywords;
    }
    std::string Database() const {
        // The record count follows the vector unless a case sets `announced`, which lets the file
        // promise more records than it holds without touching the records themselves.
        std::string text = "\"Small test database, illustrative values\"\n" + humic + fulvic +
                           "Volume scale, 1\nCharge factor, 1000\nRecords, " +
                           std::to_string(announced >= 0 ? announced : static_cast<int>(records.size())) + "\n";
        for (const std::string& record : records) text += record + "\n";
        return text;
    }
};

class DatabaseFileTest : public ::testing::Test {
protected:
    // The database has to be on disk before DefineProblem runs, because that call reads it as
    // well. The keywords name it without a folder, so it is found beside p.dat.
    Outcome Read(const Files& files) {
        dir_.Write("small.dbs", files.Database());
        return DefineProblem(dir_.Write("p.dat", files.Param()), system_);
    }

    test::ScratchDir dir_;
    ChemicalSystem system_;
};

TEST_F(DatabaseFileTest, SiteComponentsGoInAfterTheFileComponents) {
    const Outcome result = Read(Files{});
    ASSERT_TRUE(result.Ok) << result.Message << " " << result.Where();
    ASSERT_TRUE(system_.HumicModelOn);
    EXPECT_EQ(system_.ThermoFile, dir_.Path("small.dbs"));

    // The file's components keep 1..6, the sites take 7..22, BL-Cu and BL-Ca move up by 16.
    ASSERT_EQ(system_.NComp, 22);
    EXPECT_EQ(system_.FirstSpecies, 23);
    const char* names[] = {"",     "H",    "Cu",   "Ca",   "DOC",  "Cl",    "BL",   "HA1H", "HA2H",
                           "HA3H", "HA4H", "HB1H", "HB2H", "HB3H", "HB4H",  "FA1H", "FA2H", "FA3H",
                           "FA4H", "FB1H", "FB2H", "FB3H", "FB4H", "BL-Cu", "BL-Ca"};
    // Entry 0 of `names` is a filler that lets the 1-based species number serve as the index. The
    // loop stops at 24 because species 25 and up come from the database and are checked in the
    // next test.
    for (int16_t s = 1; s <= 24; ++s) EXPECT_EQ(system_.SpeciesName[s], names[s]) << s;
    for (int16_t k = 1; k <= NHumicSites; ++k) {
        const int16_t c = system_.HumicSiteIndex[k];
        SCOPED_TRACE(system_.SpeciesName[c]);
        EXPECT_EQ(c, 6 + k);
        EXPECT_EQ(system_.ComponentType[c], CompMassBalance);
        EXPECT_EQ(system_.ActivityMethod[c], ActivityDonnan);
        EXPECT_EQ(system_.Charge[c], 0.0f);
        // A component's own column is a unit vector: it is formed from itself with coefficient 1
        // and from nothing else. The first index is the component, the second the species.
        for (int16_t r = 1; r <= system_.NComp; ++r) EXPECT_EQ(system_.ReactionStoich[r][c], r == c ? 1.0f : 0.0f);
    }
    // The moved species keep their fields and reactions; no species uses a site.
    EXPECT_EQ(system_.SpeciesType[23], 1);
    // The file gives log K, the system holds K itself as a float, hence 10 to the 8.02 rounded to
    // 32 bits.
    EXPECT_EQ(system_.FormationK[23], static_cast<float>(std::pow(10.0, 8.02)));
    EXPECT_EQ(system_.ReactionStoich[2][23], 1.0f);
    EXPECT_EQ(system_.ReactionStoich[6][23], 1.0f);
    EXPECT_EQ(system_.ReactionStoich[3][24], 1.0f);
    // Cu brings 2 and BL -1, which leaves a charge of 1.
    EXPECT_EQ(system_.Charge[23], 1.0f);
    for (int16_t k = 7; k <= 22; ++k) EXPECT_EQ(system_.ReactionStoich[k][23], 0.0f);

    // List members above the old component count move, the component head stays.
    EXPECT_EQ(system_.ListMembers[0][1], 3);
    EXPECT_EQ(system_.ListMembers[1][1], 6);
    EXPECT_EQ(system_.ListMembers[2][1], 23);
    EXPECT_EQ(system_.ListMembers[3][1], 24);
    EXPECT_EQ(system_.ListHead[23], 6);
    EXPECT_EQ(system_.ListHead[24], 6);
    EXPECT_EQ(system_.ListOfHead[6], 1);
    // The phase name follows the last species, the LA50 adjustment keeps the ionic strength.
    EXPECT_EQ(system_.SpeciesName[system_.NSpecies + 1], "CuCl(s)");
    // Variables are numbered species first, then the one phase, then the ionic strength. With 75
    // species that gives 77. By the same rule the file's own 8 species would give 10, which is now
    // the component HA4H, so the index has to follow the growth of the species list.
    EXPECT_EQ(system_.LA50AdjustVar, system_.NSpecies + 2);
    EXPECT_EQ(system_.PhaseStoich[2][1], 1.0f);
    EXPECT_EQ(system_.PhaseStoich[5][1], 1.0f);
    for (int16_t k = 7; k <= 22; ++k) EXPECT_EQ(system_.PhaseStoich[k][1], 0.0f);
}

TEST_F(DatabaseFileTest, SpeciesOfTheSitesAndOfTheUsableRecords) {
    ASSERT_TRUE(Read(Files{}).Ok);
    const HumicModel& humic = system_.Humic;

    // 16 deprotonated sites: site component minus the proton, the weakest acid on site 1.
    const double logKHumicA[] = {-5.05, -4.35, -3.65, -2.95};
    const double logKFulvicB[] = {-12.4, -10.56, -8.72, -6.88};
    for (int16_t k = 1; k <= NHumicSites; ++k) {
        // The 22 components and the two species of the parameter file take 1 to 24, so site k has
        // its deprotonated species at 24 + k.
        const int16_t s = static_cast<int16_t>(24 + k);
        SCOPED_TRACE(k);
        // The species is named like its component without the final H: HA1H gives HA1.
        EXPECT_EQ(system_.SpeciesName[s], std::string(HumicSiteNames[k]).substr(0, 3));
        EXPECT_EQ(system_.ReactionStoich[system_.HumicSiteIndex[k]][s], 1.0f);
        EXPECT_EQ(system_.ReactionStoich[1][s], -1.0f);
        EXPECT_EQ(system_.Charge[s], -1.0f);
        EXPECT_EQ(system_.ActivityMethod[s], ActivityDonnan);
        EXPECT_EQ(system_.DbSpecies[s], -1);
        EXPECT_EQ(system_.TRef[s], 273.0f);
        if (k <= 4) {
            EXPECT_NEAR(std::log10(system_.FormationK[s]), logKHumicA[k - 1], 1e-6);
        }
        if (k >= 13) {
            EXPECT_NEAR(std::log10(system_.FormationK[s]), logKFulvicB[k - 13], 1e-6);
        }
    }

    // Present records in file order, record 51 without a species of its own, the trailing 0.
    ASSERT_EQ(humic.NDbPresent, 6);
    const int16_t present[] = {0, 1, 15, 31, 51, 53, 0};
    for (int16_t i = 1; i <= 6; ++i) EXPECT_EQ(humic.DbPresent[i], present[i]) << i;
    EXPECT_EQ(humic.DbSpeciesIndex[1], 1);
    EXPECT_EQ(humic.DbSpeciesIndex[15], 2);
    EXPECT_EQ(humic.DbSpeciesIndex[31], 3);
    EXPECT_EQ(humic.DbSpeciesIndex[51], 0);
    EXPECT_EQ(humic.DbSpeciesIndex[53], 5);
    // This counts the stored records, those of absent components included.
    EXPECT_EQ(humic.NDbRecords, 10);

    // Cu binds: 16 metal-site species; Ca (pK 999) none.
    for (int16_t m = 1; m <= NHumicSites; ++m) {
        // The deprotonated sites end at 40, so the sixteen species of Cu take 41 to 56.
        const int16_t s = static_cast<int16_t>(40 + m);
        SCOPED_TRACE(system_.SpeciesName[s]);
        EXPECT_EQ(system_.SpeciesName[s], std::string(HumicSiteNames[m]).substr(0, 3) + "-Cu");
        EXPECT_EQ(system_.ReactionStoich[system_.HumicSiteIndex[m]][s], 1.0f);
        EXPECT_EQ(system_.ReactionStoich[1][s], -1.0f);
        EXPECT_EQ(system_.ReactionStoich[2][s], 1.0f);
        EXPECT_EQ(system_.Charge[s], 2.0f);
        EXPECT_EQ(system_.DbSpecies[s], -1);
        // Sites 1 to 8 are humic and 9 to 16 fulvic. The constant is the record's pK with its sign
        // turned, on the B sites too; the converted B-site values are in MetalSiteK.
        EXPECT_NEAR(std::log10(system_.FormationK[s]), m <= 8 ? -1.5 : -0.63, 1e-6);
    }
    // The index points to the first of the sixteen consecutive site species of a record; 0 means
    // that it has none.
    EXPECT_EQ(humic.DbMetalSiteIndex[15], 41);
    EXPECT_EQ(humic.DbMetalSiteIndex[31], 0);
    EXPECT_EQ(humic.SiteSpeciesIndex[1], 25);
    EXPECT_EQ(humic.SiteSpeciesIndex[16], 40);
    // The flag is -1 for a record that binds and 0 for one that does not.
    EXPECT_EQ(humic.DbBindsHumic[15], -1);
    EXPECT_EQ(humic.DbBindsHumic[31], 0);
    EXPECT_EQ(FindSpecies(system_, "HA1-Ca"), 0);

    // The complexes of usable records, with their reactions and constants.
    const int16_t cuCl = FindSpecies(system_, "CuCl+");
    const int16_t cuOH = FindSpecies(system_, "CuOH+");
    // CuCl+ has pK 999 and takes a single number, 57. CuOH+ takes 58 and, because it binds, 59 to
    // 74 for its site species, which puts CaCl+ at 75.
    ASSERT_EQ(cuCl, 57);
    ASSERT_EQ(cuOH, 58);
    EXPECT_EQ(humic.DbSpeciesIndex[101], cuCl);
    EXPECT_EQ(system_.ReactionStoich[2][cuCl], 1.0f);
    EXPECT_EQ(system_.BalanceStoich[5][cuCl], 1.0f);
    EXPECT_EQ(system_.ReactionStoich[2][cuOH], 1.0f);
    EXPECT_EQ(system_.ReactionStoich[1][cuOH], -1.0f);
    EXPECT_NEAR(std::log10(system_.FormationK[cuOH]), -7.497, 1e-6);
    EXPECT_EQ(system_.DeltaH[cuOH], 8.559f);
    EXPECT_EQ(system_.ActivityMethod[cuOH], ActivityDebyeHuckel);
    EXPECT_EQ(system_.TempCorrect[cuOH], 0);
    EXPECT_EQ(system_.Charge[cuOH], 1.0f);
    EXPECT_EQ(system_.DbSpecies[cuOH], -1);
    // A complex that binds: its site species take the complex's own coefficients.
    const int16_t siteCuOH = FindSpecies(system_, "HA1-CuOH+");
    ASSERT_EQ(siteCuOH, 59);
    EXPECT_EQ(humic.DbMetalSiteIndex[102], siteCuOH);
    // One proton is lost in forming CuOH+ and a second by the site, which adds up to -2.
    EXPECT_EQ(system_.ReactionStoich[1][siteCuOH], -2.0f);
    EXPECT_EQ(system_.ReactionStoich[2][siteCuOH], 1.0f);
    EXPECT_EQ(system_.ReactionStoich[7][siteCuOH], 1.0f);
    // The record of absent aluminium is stored but adds no species.
    EXPECT_EQ(humic.DbName[103], "AlOH+2");
    EXPECT_EQ(humic.DbLogK[103], -4.997f);
    EXPECT_EQ(humic.DbSpeciesIndex[103], 0);
    EXPECT_EQ(FindSpecies(system_, "AlOH+2"), 0);
    EXPECT_EQ(FindSpecies(system_, "CaCl+"), 75);
    EXPECT_EQ(system_.NSpecies, 75);
}

TEST_F(DatabaseFileTest, DerivedTablesAgainstHandValues) {
    ASSERT_TRUE(Read(Files{}).Ok);
    const HumicModel& h = system_.Humic;
    constexpr double kTol = 1e-6;
    // Site pK: pKA -+ dpKA/2, -+ dpKA/6, then the B sites. The fulvic values are the discrete
    // site pK from which its parameters were derived (1.59, 2.70, 3.82, 4.93; 6.88 .. 12.40).
    const double humicPK[] = {2.95, 3.65, 4.35, 5.05, 7.0, 8.2, 9.4, 10.6};
    const double fulvicPK[] = {1.59, 2.70, 3.82, 4.93, 6.88, 8.72, 10.56, 12.40};
    for (int16_t k = 1; k <= 8; ++k) {
        EXPECT_NEAR(h.SitePK[k][1], humicPK[k - 1], 1e-5) << k;
        // The tolerance covers the rounding of the listed values: 3.26 - 3.34 / 6 is 2.7033,
        // listed as 2.70.
        EXPECT_NEAR(h.SitePK[k][2], fulvicPK[k - 1], 0.006) << k;
        EXPECT_NEAR(h.SiteK[k][1] / std::pow(10.0, -h.SitePK[k][1]), 1.0, kTol);
        // An A site holds (1 - share in pairs) / 4 of the site content and a B site half of that:
        // humic 3.3e-3 * 0.5 / 4 = 4.125e-4, fulvic 4.73e-3 * 0.6 / 4 = 7.095e-4.
        EXPECT_NEAR(h.SiteDensityHumic[k][1], k <= 4 ? 4.125e-4 : 2.0625e-4, 1e-10);
        EXPECT_NEAR(h.SiteDensityHumic[k][2], k <= 4 ? 7.095e-4 : 3.5475e-4, 1e-10);
    }
    // Sites 1 to 4 are A sites and 5 to 8 B sites. Four of the pairs join two A sites and eight
    // join an A with a B site, so the twelve pairs have 16 A ends and 8 B ends.
    const int16_t pairs[12][2] = {{1, 2}, {1, 4}, {1, 6}, {1, 8}, {2, 3}, {2, 5},
                                  {2, 7}, {3, 4}, {3, 6}, {3, 8}, {4, 5}, {4, 7}};
    for (int16_t b = 1; b <= 12; ++b) {
        EXPECT_EQ(h.BidentateSites[b][1], pairs[b - 1][0]);
        EXPECT_EQ(h.BidentateSites[b][2], pairs[b - 1][1]);
        // Each pair holds the paired share of the content divided by 16, the number of A ends:
        // 3.3e-3 * 0.5 / 16 = 1.03125e-4.
        EXPECT_NEAR(h.BidentateDensity[b][1], 1.03125e-4, 1e-10);
        EXPECT_NEAR(h.BidentateDensity[b][2], 1.1825e-4, 1e-10);
    }
    // Counted over the monodentate sites and the pairs, the A sites make up the site content and
    // the B sites half of it.
    for (int16_t s = 1; s <= 2; ++s) {
        double a = 0.0, b = 0.0;
        // The conditional picks which of the two sums is added to. For humic acid the A sum is 4 *
        // 4.125e-4 + 16 * 1.03125e-4 = 3.3e-3, the whole content, and the B sum is 4 * 2.0625e-4 +
        // 8 * 1.03125e-4 = 1.65e-3.
        for (int16_t k = 1; k <= 8; ++k) (k <= 4 ? a : b) += h.SiteDensityHumic[k][s];
        for (int16_t p = 1; p <= 12; ++p) {
            for (int16_t e = 1; e <= 2; ++e) (h.BidentateSites[p][e] <= 4 ? a : b) += h.BidentateDensity[p][s];
        }
        EXPECT_NEAR(a / h.HumicParam[0][s], 1.0, kTol);
        EXPECT_NEAR(b / h.HumicParam[0][s], 0.5, kTol);
    }
    // Metal constants: the A-site pK, on B sites 3 pK - 3 (humic) and 3.96 pK (fulvic).
    for (int16_t k = 1; k <= 8; ++k) {
        // Both branches agree because 3 * 1.5 - 3 is again 1.5. Record 102, with a humic pK of 2,
        // tells them apart: 2 on A sites, 3 on B sites.
        EXPECT_NEAR(std::log10(h.MetalSiteK[15][k][1]), k <= 4 ? -1.5 : -1.5, kTol);
        EXPECT_NEAR(std::log10(h.MetalSiteK[15][k][2]), k <= 4 ? -0.63 : -3.96 * 0.63, kTol);
        EXPECT_NEAR(std::log10(h.MetalSiteK[102][k][1]), k <= 4 ? -2.0 : -3.0, kTol);
        // A record that does not bind gets a constant of exactly 0.
        EXPECT_EQ(h.MetalSiteK[31][k][1], 0.0f);
        EXPECT_EQ(h.MetalSiteK[53][k][2], 0.0f);
    }
    // Neither text that Files composes has a line for the switch, the limit or this tolerance; the
    // two values after them come from the "Volume scale" and "Charge factor" lines.
    EXPECT_EQ(h.HumicSwitch, "YES");
    EXPECT_EQ(h.HumicLimit, 999);
    EXPECT_EQ(h.HumicTolerance, 0.01f);
    EXPECT_EQ(h.HumicValueA, 1.0f);
    EXPECT_EQ(h.HumicValueB, 1000.0f);
    EXPECT_EQ(h.HumicParam[5][1], -374.0f);
    EXPECT_EQ(h.HumicParam[7][2], 0.8e-9f);
    // The molecular mass is the ninth number of its line but is stored at index 9, not 8, so the
    // row index does not simply follow the field's position.
    EXPECT_EQ(h.HumicParam[9][2], 1500.0f);
}

TEST_F(DatabaseFileTest, NoneOrEmptyNamesNoDatabase) {
    for (const char* thermo : {"NONE", "nOnE", ""}) {
        SCOPED_TRACE(thermo);
        Files files;
        files.keywords = std::string("[Metal] Cu\n[THERMO] ") + thermo + "\n[END]\n";
        // A fresh system per pass, so that the component count and names cannot be left over from
        // the pass before. No database is written in this test, so success also shows that none
        // was needed.
        ChemicalSystem system;
        ASSERT_TRUE(DefineProblem(dir_.Write("none.dat", files.Param()), system).Ok);
        EXPECT_FALSE(system.HumicModelOn);
        EXPECT_EQ(system.NComp, 6);
        EXPECT_EQ(system.SpeciesName[7], "BL-Cu");
    }
}

TEST_F(DatabaseFileTest, FoundByNameOrBesideTheParameterFile) {
    const std::string sub = dir_.Path("sub");
    std::filesystem::create_directory(sub);
    const std::string db = sub + "/small.dbs";
    dir_.Write("sub/small.dbs", Files{}.Database());
    struct Case {
        const char* name;
        std::string thermo, param, found;
    };
    // The parameter files named here are never created: only the folder part of the name matters
    // to the search. An empty result means that nothing was found.
    const Case cases[] = {
        {"as given", db, "elsewhere/p.dat", db},
        {"beside the parameter file", "small.dbs", sub + "/p.dat", sub + "/small.dbs"},
        {"beside a parameter file named with backslashes", "small.dbs", sub + "\\p.dat", sub + "/small.dbs"},
        {"a name written with backslashes", "sub\\small.dbs", dir_.Path("p.dat"), dir_.Path("sub/small.dbs")},
        {"nowhere", "other.dbs", sub + "/p.dat", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocateDatabaseFile(c.thermo, c.param), c.found);
    }
}

TEST_F(DatabaseFileTest, BadDatabaseFilesStopWithAMessageNamingFileAndRecord) {
    struct Case {
        const char* name;
        // A plain function pointer, so the changes are lambdas without captures and work only on
        // the Files they are given.
        void (*change)(Files&);
        std::string message;  // the start of the expected message
    };
    const std::string db = "the database file " + dir_.Path("small.dbs");
    // Messages about a record quote the number as the file writes it (1e30), while those about an
    // acid line print the parsed value (-1e+30 for -1e30). A file that ends inside a record names
    // that record, one that ends between records names the last complete one.
    const Case cases[] = {
        {"missing", [](Files& f) { f.keywords = "[THERMO] nothere.dbs\n[END]\n"; }, "File nothere.dbs not found."},
        {"truncated", [](Files& f) { f.records.back() = "104, CaCl+, 1, 31"; },
         "The database file " + dir_.Path("small.dbs") + " ends early (while reading record 104)."},
        {"fewer records than announced", [](Files& f) { f.announced = 11; },
         "The database file " + dir_.Path("small.dbs") + " ends early (while reading the record after record 104)."},
        {"record number above 415", [](Files& f) { f.records[6] = "416, X, 0, 15, 0, 0, 1, 0, 0, 0, 0, 999, 999"; },
         "The database file " + dir_.Path("small.dbs") +
             " has the record number 416 after record 53; record numbers run from 1 to 415."},
        {"record number 0", [](Files& f) { f.records[0] = "0, H, 1, 1, 0, 0, 1, 0, 0, 0, 0, 999, 999"; },
         "The database file " + dir_.Path("small.dbs") +
             " has the record number 0 after its record count; record numbers run from 1 to 415."},
        {"master that does not name itself",
         [](Files& f) { f.records[2] = "15, Cu, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1.5, 0.63"; },
         "The master record 15 of " + db + " must name itself as component record 1 with coefficient 1."},
        {"component beyond the master records",
         [](Files& f) { f.records[6] = "101, CuCl+, 1, 15, 153, 0, 1, 1, 0, 0.2, 0, 999, 999"; },
         "The record 101 of " + db + " names record 153 as a component; components are master records 1 to 100."},
        {"record twice", [](Files& f) { f.records[3] = "15, Ca, 2, 15, 0, 0, 1, 0, 0, 0, 0, 999, 999"; },
         "The record 15 of " + db + " appears twice."},
        {"more than 25 present records",
         [](Files& f) {
             // Every record named like an earlier complex is a species of the problem.
             for (int id = 110; id < 140; ++id) {
                 // Five records are present already (1, 15, 31, 51, 53). Records 110 to 129 bring
                 // the count to 25, and record 130 is the 26th.
                 f.records.push_back(std::to_string(id) + ", CuCl+, 1, 15, 53, 0, 1, 1, 0, 0.2, 0, 999, 999");
             }
         },
         "The database file " + dir_.Path("small.dbs") +
             " has more than 25 records that are species of the problem (record 130 is one too many)."},
        {"species past 500",
         [](Files& f) {
             // The problem has 75 species before these. Each record binds and so adds 17, itself
             // and sixteen site species: 110 to 134 fill 25 * 17 = 425 and reach exactly 500, and
             // record 135 goes past it.
             for (int id = 110; id < 150; ++id) {
                 f.records.push_back(std::to_string(id) + ", C" + std::to_string(id) +
                                     ", 2, 15, 0, 0, 1, 0, 0, 1, 0, 2, 1");
             }
         },
         "The database file " + dir_.Path("small.dbs") + " takes the species past 500 at record 135."},
        {"components past 60",
         [](Files& f) {
             // Six components and 39 more make 45, and the 16 sites take them to 61, one too many.
             // The species are dropped because their rows have only six coefficients, and the
             // keywords because they name those species.
             for (int i = 1; i <= 39; ++i) f.components += "X" + std::to_string(i) + ", 0, 1, 1, 1\n";
             f.nComp = 45;
             f.species.clear();
             f.nSpecies = 0;
             f.keywords = "[THERMO] small.dbs\n[END]\n";
         },
         "Number of components is greater than maximum: the 16 humic and fulvic sites of " + dir_.Path("small.dbs") +
             " take the 45 components past 60."},
        {"components out of the order of the present records",
         [](Files& f) {
             f.components =
                 "H, 1, 2, 2, 1\nCa, 2, 1, 2, 1\nCu, 2, 1, 2, 1\nDOC, 0, 1, 1, 1\n"
                 "Cl, -1, 1, 2, 1\nBL, -1, 11, 4, 1\n";
         },
         "The species of " + dir_.Path("p.dat") + " must stand in the order of the present records of " +
             dir_.Path("small.dbs") + ": present record 2 is record 15 (Cu), but species 2 is Ca."},
        {"no proton first", [](Files& f) { f.records[0] = "2, Hx, 1, 2, 0, 0, 1, 0, 0, 0, 0, 999, 999"; },
         "The first record of the database file " + dir_.Path("small.dbs") +
             " that is a species of the problem must be record 1, the proton."},
        // Values beyond what a record's field or the chemistry allows: a solve from them overflows.
        {"charge beyond 100", [](Files& f) { f.records[2] = "15, Cu, 1e9, 15, 0, 0, 1, 0, 0, 0, 0, 1.5, 0.63"; },
         "The charge 1e9 of record 15 of " + db + " is out of range; it must be at most 100 in size."},
        {"coefficient beyond 100",
         [](Files& f) { f.records[6] = "101, CuCl+, 1, 15, 53, 0, 1, 1000, 0, 0.2, 1.984, 999, 999"; },
         "The coefficient 1000 of record 101 of " + db + " is out of range; it must be at most 100 in size."},
        {"log K beyond a 32-bit constant",
         [](Files& f) { f.records[6] = "101, CuCl+, 1, 15, 53, 0, 1, 1, 0, 1e30, 1.984, 999, 999"; },
         "The log K 1e30 of record 101 of " + db +
             " is out of range; it must be from about -45 to 38, so that 10 to its power is a 32-bit number above 0."},
        {"humic pK of -1e30", [](Files& f) { f.records[2] = "15, Cu, 2, 15, 0, 0, 1, 0, 0, 0, 0, -1e30, 0.63"; },
         "The humic pK -1e30 of record 15 of " + db +
             " is out of range; it must be 999 (no binding) or from -9 to 11."},
        {"fulvic pK of 50", [](Files& f) { f.records[2] = "15, Cu, 2, 15, 0, 0, 1, 0, 0, 0, 0, 1.5, 50"; },
         "The fulvic pK 50 of record 15 of " + db + " is out of range; it must be 999 (no binding) or from -9 to 11."},
        {"proton pK of -1e30",
         [](Files& f) { f.humic = "Humic acid, 3.3E-3, -1e30, 8.8, 2.1, 3.6, -374, 0.5, 1.72E-9, 15000\n"; },
         "The pKA -1e+30 of the humic acid line of " + dir_.Path("small.dbs") +
             " is out of range; it must be from -20 to 20."},
        {"proton pK spread of 100",
         [](Files& f) { f.fulvic = "Fulvic acid, 4.73E-3, 3.26, 9.64, 3.34, 100, -103, 0.4, 0.8E-9, 1500\n"; },
         "The dpKB 100 of the fulvic acid line of " + dir_.Path("small.dbs") +
             " is out of range; it must be from -20 to 20."},
        {"a molecular mass of 0",
         [](Files& f) { f.fulvic = "Fulvic acid, 4.73E-3, 3.26, 9.64, 3.34, 5.52, -103, 0.4, 0.8E-9, 0\n"; },
         "The radius and the molecular mass on the fulvic acid line of " + dir_.Path("small.dbs") +
             " must be positive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        c.change(files);
        ChemicalSystem system;
        dir_.Write("small.dbs", files.Database());
        const Outcome result = DefineProblem(dir_.Write("p.dat", files.Param()), system);
        // An ASSERT leaves the whole test, so a case that is read without an error also keeps the
        // later cases from running.
        ASSERT_FALSE(result.Ok);
        // The message is compared in full, so a change of wording in the reader needs the same
        // change in the table.
        EXPECT_EQ(result.Message, c.message);
        EXPECT_FALSE(result.File.empty());
    }
}

}  // namespace
}  // namespace tkx
