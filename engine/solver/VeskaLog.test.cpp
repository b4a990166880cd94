/*
 * Checks the solver's log text and its iteration display character by character, on small chemical
 * systems assembled in memory. A test builds a system, may then overwrite a field such as the
 * simulation type, and sends it through a helper that prepares the solver state before writing the
 * log. One test compares the whole log; the others split it at its CR LF ends and check lines by
 * index, so those indexes depend on how many components and species the system has. The display
 * tests draw on a recording console and compare the recorded text.
 */
#include "solver/VeskaLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "solver/SolidPhases.h"
#include "testsupport/TestSystems.h"

namespace tkx {
namespace {

using test::SystemBuilder;

// Spells out column gaps as counts: "Component" is 9 characters, so 5 blanks put the next field at
// column 15.
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

const std::string kRule(80, '-');

// Every line followed by CR LF, as the log writes them.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines of a log; fails the test on a line end other than CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void;
    // the caller still gets the lines found so far.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated last line";
        // Without this break, npos + 2 would wrap around to 1 and the loop would start over near
        // the beginning of the text.
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        // The search above stops at CR LF pairs, so a lone CR or LF would end up inside a line;
        // this check catches it.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Runs the steps in the order the log needs: SSaturate fills the balance and reaction lists in the
// state, and VESKALog then reads them. The log goes through a stream, so the stream writer is
// tested along with the text builder.
std::string LogOf(const ChemicalSystem& system, const std::string& paramFile = "cu.par") {
    ChemicalState chem = StartState(system);
    SolverState state;
    SSaturate(system, chem, state);
    std::ostringstream out;
    VESKALog(out, system, state, paramFile);
    return out.str();
}

// The fixed-pH H component comes after the mass-balance unknowns, and Na takes part in no
// species, so the reactions and balances follow the solver's order, not the file's.
TEST(VeskaLog, RestatesTheSystemInTheSolversOrder) {
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity, ActivityDavies);
    const int16_t cu = b.Component("Cu", 2, CompMassBalance, ActivityDebyeHuckel);
    const int16_t co3 = b.Component("CO3", -2, CompMassBalance, ActivityNone);
    const int16_t bl = b.Component("BL", -1, CompMassBalance, ActivityMoleFraction, 1, 1.5e-6f);
    // The returned number is dropped because no reaction uses Na. It still gets a name, a matrix
    // row and a component line, but no "T.Na" line is expected.
    b.Component("Na", 1, CompMassBalance, ActivityDonnan);
    b.Species("OH", {{h, -1}}, -14.0);
    b.Species("CuOH", {{cu, 1}, {h, -1}}, -7.5);
    b.Species("Cu(OH)2", {{cu, 1}, {h, -2}}, -16.2);
    b.Species("CuCO3", {{cu, 1}, {co3, 1}}, 6.73);
    b.Species("Cu(CO3)2", {{cu, 1}, {co3, 2}}, 10.3);
    b.Species("BL-Cu", {{bl, 1}, {cu, 1}}, 7.4, ActivityMoleFraction, 1);
    ChemicalSystem system = b.Build();
    system.SimulationType = 1;

    // Some spacing looks odd but is exact. "OH =  - H" has two blanks because " = " is followed by
    // the sign word " - "; its 9 characters and 55 blanks put log K at column 65. Positive numbers
    // bring their own leading blank, negative ones do not. In the H balance, -2 gives the sign
    // word " - " and then the signed number, hence " - -2Cu(OH)2".
    const std::string expected = Joined({
        "H",
        "Cu",
        "CO3",
        "BL",
        "Na",
        "OH",
        "CuOH",
        "Cu(OH)2",
        "CuCO3",
        "Cu(CO3)2",
        "BL-Cu",
        "    1    0    0    0    0",
        "    0    1    0    0    0",
        "    0    0    1    0    0",
        "    0    0    0    1    0",
        "    0    0    0    0    1",
        "   -1    0    0    0    0",
        "   -1    1    0    0    0",
        "   -2    1    0    0    0",
        "    0    1    1    0    0",
        "    0    1    2    0    0",
        "    0    1    0    1    0",
        "VESKA ver 3.00 Log for Batch simulation described in cu.par",
        kRule,
        "Component" + Blanks(5) + "Species Type" + Blanks(3) + "Activity" + Blanks(7) + "Site Density",
        "H" + Blanks(13) + "Aqueous" + Blanks(8) + "Davies" + Blanks(9) + " 1",
        "Cu" + Blanks(12) + "Aqueous" + Blanks(8) + "Debye-Huckel" + Blanks(3) + " 1",
        "CO3" + Blanks(11) + "Aqueous" + Blanks(8) + "None" + Blanks(11) + " 1",
        "BL" + Blanks(12) + "Surface" + Blanks(8) + "Mole Fraction" + Blanks(2) + " 1.5E-6",
        "Na" + Blanks(12) + "Aqueous" + Blanks(8) + "Donnan" + Blanks(9) + " 1",
        "",
        "Species Formation Reactions" + Blanks(37) + "Log K",
        kRule,
        "OH =  - H" + Blanks(55) + "-14",
        "CuOH =  + Cu - H" + Blanks(48) + "-7.5",
        "Cu(OH)2 =  + Cu -  2*H" + Blanks(42) + "-16.2",
        "CuCO3 =  + Cu + CO3" + Blanks(45) + " 6.73",
        "Cu(CO3)2 =  + Cu +  2*CO3" + Blanks(39) + " 10.3",
        "BL-Cu =  + Cu + BL" + Blanks(46) + " 7.4",
        "",
        "Component Mole Balance",
        kRule,
        "T.Cu = + Cu + CuOH + Cu(OH)2 + CuCO3 + Cu(CO3)2 + BL-Cu",
        "T.CO3 = + CO3 + CuCO3 + 2Cu(CO3)2",
        "T.BL = + BL + BL-Cu",
        "T.H = + H - OH - CuOH - -2Cu(OH)2",
    });
    // Comparing the joined text, not split lines, also pins down the line ends and the absence of
    // anything after the last line.
    EXPECT_EQ(LogOf(system), expected);
}

// A present phase takes its component out of the lists: the reactions leave it out although
// their file coefficients still hold it, and the balances show the working coefficients.
TEST(VeskaLog, PhaseControlledComponentLeavesReactionsAndBalances) {
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t cu = b.Component("Cu", 2, CompMassBalance);
    b.Species("OH", {{h, -1}}, -14.0);
    b.Species("CuOH", {{cu, 1}, {h, -1}}, -7.5);
    // With Cu held by this phase, its share moves to H at 2 per Cu. In the working H balance Cu
    // therefore goes from 0 to 2, and CuOH from -1 to -1 + 2 = 1, while OH, which has no Cu, stays
    // at -1.
    b.Phase("Tenorite", {{cu, 1}, {h, -2}}, 7.6, 1.0f);
    ChemicalSystem system = b.Build();
    system.SimulationType = 2;

    const std::vector<std::string> lines = SplitLines(LogOf(system, "tenorite.par"));
    // Four names, four matrix rows, title, rule, heading and two component lines make 13; a blank,
    // heading, rule and two reactions make 18; a blank, heading, rule and the single H balance
    // make 22. A leftover Cu balance would add a line. ASSERT stops here, before the indexing
    // below could run past the end.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[8], "VESKA ver 3.00 Log for Titration simulation described in tenorite.par");
    // Index 15 is the rule under the reactions heading, so the tail covers both reactions and the
    // mole balance.
    const std::vector<std::string> tail(lines.begin() + 15, lines.end());
    const std::vector<std::string> expectedTail = {
        kRule, "OH =  - H" + Blanks(55) + "-14", "CuOH =  - H" + Blanks(53) + "-7.5", "", "Component Mole Balance",
        kRule, "T.H = + H + 2Cu - OH + CuOH",
    };
    EXPECT_EQ(tail, expectedTail);
}

TEST(VeskaLog, TitleNamesTheSimulationTypeOrItsUnknownCode) {
    struct Case {
        int16_t type;
        std::string title;
    };
    // The words cover codes 1 to 3; 0 and 4 lie just outside on either side and must appear as
    // bare numbers. The blank in the file name shows that the name is copied as it stands.
    const Case cases[] = {
        {1, "VESKA ver 3.00 Log for Batch simulation described in a b.par"},
        {2, "VESKA ver 3.00 Log for Titration simulation described in a b.par"},
        {3, "VESKA ver 3.00 Log for Column simulation described in a b.par"},
        {0, "VESKA ver 3.00 Log for 0 simulation described in a b.par"},
        {4, "VESKA ver 3.00 Log for 4 simulation described in a b.par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SystemBuilder b;
        b.Component("A", 0, CompMassBalance);
        ChemicalSystem system = b.Build();
        system.SimulationType = c.type;
        const std::vector<std::string> lines = SplitLines(LogOf(system, "a b.par"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.title);
    }
}

// "Charge Fraction" ends just before the site-density column; a name past the type column
// keeps one blank before the type word.
TEST(VeskaLog, ComponentLineWordsAndColumns) {
    struct Case {
        std::string name;
        int16_t speciesType;
        int16_t method;
        float siteDensity;
        std::string line;
    };
    // "Charge Fraction" fills columns 30 to 44, so the gap before the density is the number's own
    // leading blank; for -2.5 the minus sign takes that place. "LongComponentName" ends at column
    // 17, past the type column at 15, so one blank follows, yet the activity word still lands at
    // column 30. Species type 2 and methods 0 and 7 have no word and show as numbers.
    const Case cases[] = {
        {"Ca", 0, ActivityChargeFraction, 1.0f, "Ca" + Blanks(12) + "Aqueous" + Blanks(8) + "Charge Fraction" + " 1"},
        {"Ca", 1, ActivityDonnan, 1.0f, "Ca" + Blanks(12) + "Surface" + Blanks(8) + "Donnan" + Blanks(9) + " 1"},
        {"Ca", 2, 0, 1.0f, "Ca" + Blanks(12) + "2" + Blanks(14) + "0" + Blanks(14) + " 1"},
        {"Ca", 0, 7, 1.0f, "Ca" + Blanks(12) + "Aqueous" + Blanks(8) + "7" + Blanks(14) + " 1"},
        {"LongComponentName", 0, ActivityNone, 0.5f,
         "LongComponentName Aqueous" + Blanks(4) + "None" + Blanks(11) + " 0.5"},
        {"Fe", 0, ActivityNone, 0.1f, "Fe" + Blanks(12) + "Aqueous" + Blanks(8) + "None" + Blanks(11) + " 0.1"},
        {"Fe", 0, ActivityNone, -2.5f, "Fe" + Blanks(12) + "Aqueous" + Blanks(8) + "None" + Blanks(11) + "-2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SystemBuilder b;
        b.Component(c.name, 0, CompMassBalance, c.method, c.speciesType, c.siteDensity);
        ChemicalSystem system = b.Build();
        const std::vector<std::string> lines = SplitLines(LogOf(system));
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[5], c.line);
    }
}

// The matrix shows the balance coefficients (here apart from the reaction's 1), each
// right-justified in five characters and cut to its first five when longer.
TEST(VeskaLog, StoichiometryCellsHoldBalanceCoefficientsInFiveCharacters) {
    struct Case {
        float coefficient;
        std::string cell;
    };
    // Cutting drops characters without rounding: -1.125 becomes "-1.12", and 123456 loses its last
    // digit and reads "12345". Shorter texts are padded on the left.
    const Case cases[] = {
        {1.0f, "    1"},    {-2.0f, "   -2"}, {0.25f, " 0.25"},     {0.1f, "  0.1"},
        {-1.125f, "-1.12"}, {1e-6f, " 1E-6"}, {123456.0f, "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        SystemBuilder b;
        const int16_t a = b.Component("A", 0, CompMassBalance);
        const int16_t s = b.Species("S", {{a, 1}}, 0.0);
        ChemicalSystem system = b.Build();
        // Set after Build so that the balance coefficient alone changes; the reaction coefficient
        // stays 1. The component index comes first, then the species.
        system.BalanceStoich[a][s] = c.coefficient;
        const std::vector<std::string> lines = SplitLines(LogOf(system));
        ASSERT_GE(lines.size(), 4u);
        // The component's own row stays at 1, which shows that the changed coefficient reaches the
        // species row alone.
        EXPECT_EQ(lines[2], "    1");
        EXPECT_EQ(lines[3], c.cell);
    }
}

// Reaction terms carry the magnitude with its blank and "*"; balance terms the signed number,
// and only when its magnitude exceeds 1.
TEST(VeskaLog, NonUnitCoefficientsInReactionsAndBalances) {
    struct Case {
        float coefficient;
        std::string reaction;
        std::string balance;
    };
    // A magnitude of 0.5 is written in the reaction but left out of the balance, which then shows
    // just the sign. For -1.5 the reaction has " - " and the magnitude, while the balance has " -
    // " followed by the signed -1.5.
    const Case cases[] = {
        {2.0f, "S =  +  2*A", "T.A = + A + 2S"},
        {0.5f, "S =  +  0.5*A", "T.A = + A + S"},
        {-0.5f, "S =  -  0.5*A", "T.A = + A - S"},
        {-1.5f, "S =  -  1.5*A", "T.A = + A - -1.5S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reaction);
        SystemBuilder b;
        const int16_t a = b.Component("A", 0, CompMassBalance);
        b.Species("S", {{a, c.coefficient}}, 0.0);
        ChemicalSystem system = b.Build();
        const std::vector<std::string> lines = SplitLines(LogOf(system));
        ASSERT_EQ(lines.size(), 16u);
        // The reaction is padded to 64 characters so that log K starts at column 65; a log K of 0
        // prints as " 0".
        EXPECT_EQ(lines[11], c.reaction + Blanks(64 - c.reaction.size()) + " 0");
        EXPECT_EQ(lines[15], c.balance);
    }
}

// Records what is drawn, like RecordingConsole, but as a terminal.
class TerminalRecorder final : public Console {
public:
    void Print(std::string_view text) override { text_ += text; }
    void ClearScreen() override { text_ += "<clear>"; }
    // Writes each cursor move into the same string as the printed text, so one comparison checks
    // places, contents and drawing order together.
    void MoveTo(int row, int column) override {
        text_ += "<at " + std::to_string(row) + "," + std::to_string(column) + ">";
    }
    int KeyPressed() override { return 0; }
    // Lets ShowIteration past its early return, which draws nothing on a console that is not a
    // terminal.
    bool IsTerminal() const override { return true; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

TEST(ShowIteration, DrawsErrorComponentAndIterationAtFixedPlaces) {
    SystemBuilder b;
    const int16_t cu = b.Component("Cu", 2, CompMassBalance);
    const int16_t co3 = b.Component("CO3", -2, CompMassBalance);
    const int16_t complex = b.Species("Cu(CO3)2", {{cu, 1}, {co3, 2}}, 10.3);
    const ChemicalSystem system = b.Build();
    struct Case {
        int iteration;
        float maxError;
        int16_t comp;
        bool retry;
        std::string error, name, count;
    };
    // The number may be that of any species, not just a component: "Cu(CO3)2" is cut to its first
    // 7 characters. Number 0 gives 7 blanks, which wipe out a name drawn before. The count is
    // padded to 18 characters for the same reason, so an earlier " S" does not linger; its two
    // blanks are the label's and the number's own.
    const Case cases[] = {
        {12, 1.5e-5f, complex, true, "1.500E-05", "Cu(CO3)", "Iteration  12 S   "},
        {1, 2000.0f, cu, false, "2.000E+03", "Cu     ", "Iteration  1      "},
        {3, 0.0f, 0, false, "0.000E+00", "       ", "Iteration  3      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TerminalRecorder console;
        ShowIteration(console, c.iteration, c.maxError, c.comp, c.retry, system);
        EXPECT_EQ(console.Text(), "<at 9,43>Max Error<at 9,54>" + c.error + "<at 10,43>Component<at 10,54>" + c.name +
                                      "<at 11,43>" + c.count);
    }
}

TEST(ShowIteration, DrawsNothingWhenNotATerminal) {
    SystemBuilder b;
    b.Component("Cu", 2, CompMassBalance);
    const ChemicalSystem system = b.Build();
    RecordingConsole console;
    // Component 1 exists and a retry is requested, so the empty result comes from the terminal
    // check and not from missing data.
    ShowIteration(console, 5, 1e-3f, 1, true, system);
    EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace tkx
