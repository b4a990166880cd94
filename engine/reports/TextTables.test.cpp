/*
 * Checks the text writers byte for byte, spaces and CR LF included. The table tests build a fresh
 * report sample per case, let the case alter it, write one observation to a string stream and
 * compare the result with text put together from fixed-width cells. Two smaller tests look at one
 * effect each: the pH left in the shared variable and the word in the mode cell. The last test
 * skips the sample and feeds AppendTextRow generated layouts, with the expected row joined from
 * the single-cell helpers, so it tests how cells are assembled rather than how a number is
 * formatted.
 */
#include "reports/TextTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reports/TextFormat.h"
#include "testsupport/ReportSample.h"

namespace tkx {
namespace {

// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A missing value is right-aligned like a number: 13 spaces and the two letters fill 15
// characters, 15 spaces and the letters fill 17.
const std::string kNA15 = sp(13) + "NA";
const std::string kNA17 = sp(15) + "NA";
const std::string kSite = "ABCDEFGHIJKLMNOPQRSTUV";  // the 23-character label cut to 22
// Right-aligned to the label width: 17 spaces and 5 characters make 22.
const std::string kSample = sp(17) + "S-001";

using Sample = test::ReportSample;

// One table row to produce. setup changes a newly built sample, so a case states just its
// differences from the default. With obsNumber 1 the expected text must begin with the title
// lines; the other cases use 2 to get the data row alone.
struct TableCase {
    const char* name;
    std::function<void(Sample&)> setup;
    int32_t obsNumber;
    std::string expected;
};

// The main-table cells every case shares, from the labels to the pH.
std::string SimStart(const std::string& mode, const std::string& pH) { return kSite + kSample + mode + sp(8) + pH; }
// The field must be 10 characters with its sign place, as in " 2.000E+00", so that 5 spaces bring
// it to the 15 of a main-table cell. C17 takes the same field to 17 with 7 spaces.
std::string C15(const char* field) { return sp(5) + field; }
std::string C17(const char* field) { return sp(7) + field; }

TEST(TextTables, SimTableRows) {
    // Includes the three columns that the aluminium solubility option adds (Dis. Cu Eff, Part Cu,
    // Part Cu Eff), so it fits that case alone; the other case with titles spells out its own.
    const std::string titles = sp(12) + "Site Label" + sp(10) + "Sample Label" + sp(11) + "Mode" + sp(13) + "pH" +
                               sp(8) + "Dis. Cu" + sp(4) + "Dis. Cu Eff" + sp(8) + "Part Cu" + sp(4) + "Part Cu Eff" +
                               sp(8) + "Free Cu" + sp(8) + "TOrg Cu" + sp(10) + "BL-Cu" + sp(12) + "DOC" + sp(12) +
                               "HA%" + sp(11) + "T.Ca" + "\r\n";
    // Columns without a unit still take their full width in blanks: both labels, mode, pH and HA%.
    // Dropping one would shift each unit after it.
    const std::string units = sp(22) + sp(22) + sp(15) + sp(15) + sp(10) + "mol/L" + sp(6) + "frac cont" + sp(10) +
                              "mol/L" + sp(6) + "frac cont" + sp(10) + "mol/L" + sp(10) + "mol/L" + sp(8) + "nmol/gw" +
                              sp(11) + "mg/L" + sp(15) + sp(10) + "mol/L" + "\r\n";
    // Kept apart from the solved cells because these print even when the run is incomplete or did
    // not converge.
    const std::string always = C15(" 2.000E+00") + C15(" 1.000E+01") + C15(" 1.030E-02");  // DOC, HA%, T.Ca
    const std::string solved = C15(" 1.500E-08") + C15(" 2.500E-12") + C15(" 0.000E+00") + C15(" 2.000E+03");
    const std::string missing = kNA15 + kNA15 + kNA15 + kNA15;  // Dis., Free, TOrg, BL-Cu

    const TableCase cases[] = {
        {"speciation", [](Sample&) {}, 2, SimStart(sp(5) + "Speciation", " 8.1000") + solved + always + "\r\n"},
        {"incomplete: pH from the H total", [](Sample& s) { s.In.RunFlag = false; }, 2,
         SimStart(sp(5) + "Incomplete", " 7.0000") + missing + always + "\r\n"},
        {"not converged", [](Sample& s) { s.In.NotConverged = true; }, 2,
         SimStart(sp(2) + "Not Converged", " 8.1000") + missing + always + "\r\n"},
        {"toxicity", [](Sample& s) { s.In.ToxMode = true; }, 2,
         SimStart(sp(7) + "Toxicity", " 8.1000") + solved + always + "\r\n"},
        {"aluminium solubility columns, titles and units with observation 1",
         [](Sample& s) {
             s.In.AlSolubility = true;
             s.In.DissEff = 0.25;
             s.In.PartAmount = 53.962;  // / (26.981 x 1000000) = 2e-6
             s.In.PartEff = 0.75;
         },
         1,
         titles + units + SimStart(sp(5) + "Speciation", " 8.1000") + C15(" 1.500E-08") + C15(" 2.500E-01") +
             C15(" 2.000E-06") + C15(" 7.500E-01") + C15(" 2.500E-12") + C15(" 0.000E+00") + C15(" 2.000E+03") +
             always + "\r\n"},
        {"aluminium solubility columns not available",
         [](Sample& s) {
             s.In.AlSolubility = true;
             // Set although the row expects NA, which shows that the incomplete run hides the
             // value, not the lack of one. The expected row has seven NA cells: four written out,
             // then missing without its first 15 characters, as the dissolved cell is already
             // among the four.
             s.In.DissEff = 0.25;
             s.In.RunFlag = false;
         },
         2,
         SimStart(sp(5) + "Incomplete", " 7.0000") + kNA15 + kNA15 + kNA15 + kNA15 + missing.substr(15) + always +
             "\r\n"},
        {"organic-matter model: DOC back to mg/L, pH and TOrg from the model",
         [](Sample& s) {
             s.System.HumicModelOn = true;
             s.ObsTotal[3] = 0.004;  // the reader's organic matter, g/L, for 2 mg/L DOC
             // Differs from the 8.1 of the other cases, so the printed 8.2000 can only come from
             // this variable.
             s.ModelpH = 8.2f;
             // This entry and the next add up to the expected TOrg cell: 1e-9 + 2e-9 = 3.000E-09.
             s.OrgBound[2] = 1e-9f;
             s.OrgBound[7] = 2e-9f;
             // Points into the same sample, so setup has to run on the object that is later
             // written; a copy of the sample would still refer to the original's array.
             s.In.OrgBound = &s.OrgBound;
         },
         2,
         SimStart(sp(5) + "Speciation", " 8.2000") + C15(" 1.500E-08") + C15(" 2.500E-12") + C15(" 3.000E-09") +
             C15(" 2.000E+03") + always + "\r\n"},
        {"every number through 32 bits", [](Sample& s) { s.ObsTotal[4] = 1e-50; }, 2,
         SimStart(sp(5) + "Speciation", " 8.1000") + solved + C15(" 2.000E+00") + C15(" 1.000E+01") +
             C15(" 0.000E+00") + "\r\n"},
        {"no biotic-ligand sites: the BL-metal per mass is NA", [](Sample& s) { s.State.CompTotal[5] = 0; }, 2,
         SimStart(sp(5) + "Speciation", " 8.1000") + C15(" 1.500E-08") + C15(" 2.500E-12") + C15(" 0.000E+00") + kNA15 +
             always + "\r\n"},
        {"no DOC component: DOC is NA and component 3 is an ordinary total", [](Sample& s) { s.Names.DOCIndex = 0; }, 2,
         SimStart(sp(5) + "Speciation", " 8.1000") + solved + kNA15 + C15(" 1.000E+01") + C15(" 2.000E+00") +
             C15(" 1.030E-02") + "\r\n"},
        {"metal, biotic ligand and BL-metal not found: NA, named from the parameter file",
         [](Sample& s) {
             // Index 0 stands for not found. The titles still say Cu, the four metal cells turn to
             // NA, and the table ends at HA%, with no component total after it.
             s.Names.MetalIndex = 0;
             s.Names.BLIndex = 0;
             s.Names.BoundMetalIndex[1] = 0;
         },
         1,
         sp(12) + "Site Label" + sp(10) + "Sample Label" + sp(11) + "Mode" + sp(13) + "pH" + sp(8) + "Dis. Cu" + sp(8) +
             "Free Cu" + sp(8) + "TOrg Cu" + sp(10) + "BL-Cu" + sp(12) + "DOC" + sp(12) + "HA%" + "\r\n" + sp(44) +
             sp(30) + sp(10) + "mol/L" + sp(10) + "mol/L" + sp(10) + "mol/L" + sp(8) + "nmol/gw" + sp(11) + "mg/L" +
             sp(15) + "\r\n" + SimStart(sp(5) + "Speciation", " 8.1000") + missing + C15(" 2.000E+00") +
             C15(" 1.000E+01") + "\r\n"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sample per case keeps one setup's changes, and the pH the writer stores, out of
        // the next case.
        auto sample = std::make_unique<Sample>();
        c.setup(*sample);
        std::ostringstream out;
        WriteSimTable(out, c.obsNumber, sample->In, sample->ModelpH);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// The pH of an incomplete run must be stored through the reference as well as printed, since other
// code can read the shared variable afterwards.
TEST(TextTables, SimTableKeepsItsPHInTheSharedVariable) {
    auto sample = std::make_unique<Sample>();
    sample->In.RunFlag = false;
    std::ostringstream out;
    WriteSimTable(out, 2, sample->In, sample->ModelpH);
    EXPECT_FLOAT_EQ(sample->ModelpH, 7.0f);
}

TEST(TextTables, ModeWordLastApplicableWins) {
    struct Case {
        bool tox, notConverged, run;
        std::string cell;
    };
    // Several flags can be set at once. The rows fix the ranking: Incomplete beats Not Converged,
    // which beats Toxicity, which beats Speciation. With all three conditions met (tox, not
    // converged, not run) the cell reads Incomplete.
    const Case cases[] = {
        {false, false, true, sp(5) + "Speciation"},  {true, false, true, sp(7) + "Toxicity"},
        {true, true, true, sp(2) + "Not Converged"}, {true, true, false, sp(5) + "Incomplete"},
        {false, true, false, sp(5) + "Incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        auto sample = std::make_unique<Sample>();
        sample->In.ToxMode = c.tox;
        sample->In.NotConverged = c.notConverged;
        sample->In.RunFlag = c.run;
        std::ostringstream out;
        WriteSimTable(out, 2, sample->In, sample->ModelpH);
        // The mode cell starts after two 22-character labels, at 44, and is 15 wide. The offset
        // holds because observation 2 writes no title lines before the row.
        EXPECT_EQ(out.str().substr(44, 15), c.cell);
    }
}

TEST(TextTables, DetTableRows) {
    // HA-D (Donnan) has no column; Cl, after the biotic ligand, does.
    const std::string titles = sp(12) + "Site Label" + sp(10) + "Sample Label" + sp(16) + "H" + sp(15) + "Cu" + sp(14) +
                               "DOC" + sp(15) + "Ca" + sp(15) + "BL" + sp(15) + "Cl" + sp(13) + "CuOH" + sp(12) +
                               "BL-Cu" + sp(6) + "MC.Tenorite" + sp(11) + "Charge" + sp(9) + "Ionic S." + sp(9) +
                               "Temp (K)" + sp(8) + "Water (L)" + sp(6) + "BL (kg wet)" + sp(10) + "# Iter." + sp(14) +
                               "T.H" + sp(13) + "T.Cu" + sp(12) + "T.DOC" + sp(13) + "T.Ca" + sp(13) + "T.BL" + sp(13) +
                               "T.Cl" + sp(7) + "T.Tenorite" + "\r\n";
    // The third value has a three-digit exponent and gives up a decimal for it, so the field stays
    // 10 characters. It also shows that this table keeps double range: 1e-300 would become zero in
    // 32 bits, as 1e-50 does in the main table.
    const std::string species = C17(" 7.943E-09") + C17(" 2.500E-12") + C17(" 1.00E-300") + C17(" 1.020E-02") +
                                C17(" 1.700E-08") + C17(" 5.500E-01") + C17(" 3.250E-10") + C17(" 4.000E-11");
    const std::string rest = C17(" 3.000E-09") + C17(" 0.000E+00") + C17(" 7.000E-01") + C17(" 2.980E+02") +
                             C17(" 2.000E+00") + C17(" 5.000E-01") + C17(" 1.200E+01") + C17(" 1.000E-07") +
                             C17(" 1.500E-08") + C17(" 2.000E+00") + C17(" 1.030E-02") + C17(" 2.000E-08") +
                             C17(" 5.600E-01") + C17(" 1.000E-06") + "\r\n";
    std::string allMissing = kSite + kSample;
    // One NA for each of the 22 columns after the labels: 8 species, 1 solid phase, 6 from charge
    // to iteration count, 6 component totals and 1 phase total. Unlike the main table, nothing but
    // the labels survives an unsolved run.
    for (int i = 0; i < 8 + 1 + 6 + 6 + 1; ++i) allMissing += kNA17;
    allMissing += "\r\n";

    const TableCase cases[] = {
        {"solved, with the title row for observation 1", [](Sample&) {}, 1, titles + kSite + kSample + species + rest},
        {"solved, later observation", [](Sample&) {}, 2, kSite + kSample + species + rest},
        {"incomplete", [](Sample& s) { s.In.RunFlag = false; }, 2, allMissing},
        {"not converged", [](Sample& s) { s.In.NotConverged = true; }, 2, allMissing},
        {"organic-matter model: TOrg. per positive component",
         [](Sample& s) {
             s.System.HumicModelOn = true;
             // The two entries yield three extra cells between the species and the rest. The
             // second is their sum, 3e-9; the first is -2e-9, the entry at 7 counted negatively;
             // the third is zero.
             s.OrgBound[2] = 1e-9f;
             s.OrgBound[7] = 2e-9f;
             s.In.OrgBound = &s.OrgBound;
         },
         2, kSite + kSample + species + C17("-2.000E-09") + C17(" 3.000E-09") + C17(" 0.000E+00") + rest},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sample = std::make_unique<Sample>();
        c.setup(*sample);
        std::ostringstream out;
        WriteDetTable(out, c.obsNumber, sample->In);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// A row is its cells one after another whatever the layout: cells of every kind and width
// (wider than the row writer's plain cells, wider than its buffer), long and UTF-8 labels, rows
// long enough to pass through its buffer many times, appended after what the text already holds.
TEST(TextTables, TextRowIsItsCellsInOrder) {
    // Chosen around the limits of the row writer: 26 is the last width of the plain number path
    // and 27 the first beyond it, while 5000 exceeds the 4096-byte buffer and has to go through
    // AppendCell. Negative and tiny widths check that content is not cut to fit.
    const int widths[] = {-3, 0, 1, 2, 7, 10, 11, 15, 17, 22, 26, 27, 32, 33, 40, 300, 5000};
    // -9.99951e-5 rounds up to the next power of ten at three decimals, so its exponent changes
    // too; 1e-300 and 1e100 need three exponent digits.
    const double numbers[] = {1.5e-8, -2.5e-12, 0.0, 1e-300, 123456.0, -9.99951e-5, 1e100};
    // The last label has 4503 bytes, more than the row buffer holds, so it forces the direct path
    // even in a narrow column.
    const std::string labels[] = {"", "S-001", "\"\xC3\x98resund \"", std::string(60, 'x'),
                                  std::string(4500, 'y') + "\xE2\x82\xAC"};
    // A fixed seed makes each run draw the same layouts, so a failure can be repeated. Adding or
    // removing a call to next changes all later draws.
    uint64_t state = 77;
    auto next = [&](std::size_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the high bits, because the low bits of such a generator repeat after short periods.
        // n must not be zero.
        return static_cast<std::size_t>((state >> 33) % n);
    };
    // The long rows force flushes in mid-row: 1000 cells of at least 15 characters make 15000
    // bytes, over three buffers full.
    for (const std::size_t columns : {1, 2, 5, 40, 129, 300, 1000}) {
        for (int round = 0; round < 6; ++round) {
            TableDescription layout;
            std::vector<CellValue> cells;
            std::string expected = "earlier rows\r\n";
            for (std::size_t i = 0; i < columns; ++i) {
                TableColumn& column = layout.Columns.emplace_back();
                // The first rounds as the result tables are: number cells of the usual widths;
                // the others mixed.
                const std::size_t kind = round < 2 ? 9 : next(10);
                column.Kind = kind == 0 ? CellKind::Label : kind == 1 ? CellKind::PH : CellKind::Number;
                // Kinds 0 to 4 draw from the awkward widths, which covers labels, pH cells and
                // some numbers; 5 to 9 are numbers of width 15 or 17.
                column.Width = static_cast<int16_t>(kind < 5 ? widths[next(std::size(widths))] : 15 + 2 * next(2));
                const int width = column.Width;
                CellValue cell;
                cell.Present = next(8) != 0;
                cell.Value = numbers[next(std::size(numbers))];
                // Present is ignored for labels: the text is written even when the cell counts as
                // missing.
                if (column.Kind == CellKind::Label) {
                    cell.Text = labels[next(std::size(labels))];
                    expected += LabelCell(cell.Text, width);
                } else if (column.Kind == CellKind::PH) {
                    // A missing pH is printed as zero and not as NA, matching the substitution in
                    // PutCell.
                    cell.Value = cell.Present ? 8.1 : 0.0;
                    // The pH field is 7 characters, so a narrower column gets no padding and the
                    // field runs over its width.
                    expected += std::string(static_cast<std::size_t>(std::max(width - 7, 0)), ' ') +
                                PHField(static_cast<float>(cell.Value));
                } else {
                    expected += cell.Present ? NumberCell(cell.Value, width) : NACell(width);
                }
                cells.push_back(cell);
            }
            expected += "\r\n";
            SCOPED_TRACE(std::to_string(columns) + " columns, round " + std::to_string(round));
            // The text already there must survive, which shows that the row is appended and not
            // written from the start.
            std::string out = "earlier rows\r\n";
            AppendTextRow(out, layout, cells);
            EXPECT_EQ(out, expected);
            // More values than columns: the columns decide.
            cells.push_back({"extra", 1.0, true});
            out = "earlier rows\r\n";
            AppendTextRow(out, layout, cells);
            EXPECT_EQ(out, expected);
        }
    }
}

}  // namespace
}  // namespace tkx
