/*
 * Checks the parameter file reader from end to end: each fixture test builds a file's text, writes
 * it to a scratch folder, runs DefineProblem on it and compares the filled ChemicalSystem or the
 * failure's message and line. The default ParamParts is a valid file, so a test changes only the
 * section it is about and Assemble adds the skipped lines between sections. Expected line numbers
 * rest on that layout, so a line added to Assemble or to a default section moves them. Two further
 * tests stand apart from files of this form: FloatPowerOfTen is compared bit for bit with Pow, and
 * FieldCursor with LeadingNumber.
 */
#include "chemsys/ParameterFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/ScratchDir.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include "base/Math.h"
#include "chemsys/FieldCursor.h"
#include "chemsys/Text.h"

namespace tkx {
namespace {

namespace fs = std::filesystem;

// The sections of a small parameter file; tests change the parts they are about.
struct ParamParts {
    // The version at the end selects the layout: 3.10 is read with a compartment section. A test
    // that sets a version of the old layout must also set oldFormat and give counts without the
    // compartment number.
    std::string title = "Column model parameter file, Ver 3.10";
    // Order of the numbers: compartments, components, further species, phases, lists. They must
    // agree with the sections below, since the reader takes as many records as they say: 2
    // compartments, 4 components and 3 species here.
    std::string counts = "2, 4, 3, 0, 0";
    std::string compartments = "Water, 1, L\nBL, 0.0001, kg wet\n";
    std::string components =
        "H, 1, 1, 2, 1\n"
        "Cu, 2, 1, 2, 1\n"
        "Na, 1, 4, 2, 1\n"
        "BL, -1, 11, 1, 0.00003\n";
    // After the name come four numbers, then one coefficient per component in component order,
    // then five numbers that start with the log K and hold the reference temperature fourth. CuOH
    // has the coefficients -1, 1, 0, 0, so it is Cu less one H. With four components a record has
    // 13 numbers; changing the component count without changing these records would shift the
    // fields.
    std::string species =
        "OH, 0, 2, 0, 0, -1, 0, 0, 0, -13.99, 0, 0, 298.15, 0\n"
        "CuOH, 0, 2, 0, 0, -1, 1, 0, 0, -7.5, 0, 0, 298.15, 0\n"
        "BL-Cu, 10, 1, 0, 0, 0, 1, 0, 1, 7.4, 0, 0, 298.15, 0\n";
    // Each list is a member count followed by that many species numbers, as in "2, 4, 7". It stays
    // empty as long as the last number of the counts is 0.
    std::string lists;
    std::string phases;
    std::string control;  // empty: the default 16 lines
    // The names here refer to components and species above. The closing [END] keeps the default
    // read free of warnings.
    std::string keywords = "[Metal] Cu\n[BL] BL\n[BL-Metal] BL-Cu\n[CRITICAL] 0.05\n[THERMO] NONE\n[END]\n";
    // Leaves out the compartment section in Assemble. It does not touch the title or the counts,
    // which the test has to change along with it.
    bool oldFormat = false;
};

// One control line: the value in the first 30 columns, a remark after them.
std::string ControlLine(const std::string& value, const std::string& remark = "remark") {
    // resize both pads and cuts: "500" gets 27 blanks, while a value of more than 30 characters
    // loses its tail. The remark therefore starts in column 31 in either case, outside the columns
    // that hold the value.
    std::string line = value;
    line.resize(30, ' ');
    return line + remark + "\n";
}

// The control block's values, counted lines 1-16.
constexpr std::array<const char*, 16> kControlValues = {
    "Test problem", "0", "Comment ?? hidden", "0", "1", "0", "0", "0.0001", "500", "0", "0", "0", "0", "0", "0", "0"};

// The default control block with the value of counted line `line` replaced; its remark is
// "changed". Line 0 replaces nothing.
std::string ReplacedControl(int line, const char* value) {
    // Works on a copy, as the constant table is shared by the tests. `line` has to be 0 to 16,
    // because it is used as an index without a check.
    std::array<const char*, 16> values = kControlValues;
    if (line >= 1) values[static_cast<std::size_t>(line - 1)] = value;
    std::string text;
    for (int i = 1; i <= 16; ++i)
        text += ControlLine(values[static_cast<std::size_t>(i - 1)], i == line ? "changed" : "remark");
    return text;
}

std::string DefaultControl() { return ReplacedControl(0, ""); }

// Joins the sections in the order the reader expects them. The number of skipped lines differs by
// place: two after most sections, three before the control block, and a single one after the
// counts of an old file. The reader passes over them by count, so one too many or too few would
// make it take a description for a record.
std::string Assemble(const ParamParts& parts) {
    std::string text = parts.title + "\nskipped 1\nskipped 2\n" + parts.counts + "\n";
    if (parts.oldFormat) {
        // An old file goes from the counts to the components with one skipped line between them
        // and has no compartment records.
        text += "skipped\n";
    } else {
        text += "skipped\nskipped\n" + parts.compartments + "skipped\nskipped\n";
    }
    text += parts.components + "skipped\nskipped\n";
    text += parts.species + "skipped\nskipped\n";
    text += parts.lists + "skipped\nskipped\n";
    text += parts.phases + "skipped\nskipped\nskipped\n";
    // An empty control part stands for the default block, so a test cannot use an empty string to
    // ask for a file without control lines.
    text += parts.control.empty() ? DefaultControl() : parts.control;
    text += parts.keywords;
    return text;
}

// Gives each test its own scratch folder and its own system, as the framework builds a new fixture
// object per test. Within one test system_ is kept from read to read, which some tests use on
// purpose to see that a second read starts anew; table tests often declare a local system so that
// values of one case cannot satisfy the next.
class ParameterFileTest : public ::testing::Test {
protected:
    // Returns the path of the written file, which goes straight into DefineProblem. The default
    // name is used again by each call, so a later text takes the place of the earlier one.
    std::string Write(const std::string& text, const std::string& name = "p.dat") { return dir_.Write(name, text); }
    Outcome Read(const ParamParts& parts) { return DefineProblem(Write(Assemble(parts)), system_); }

    test::ScratchDir dir_;
    ChemicalSystem system_;
};

// Reads the unchanged default file and checks it section by section. Tables count from 1:
// components take entries 1 to 4 and the further species 5 to 7, which gives NSpecies 7 and
// FirstSpecies 5.
TEST_F(ParameterFileTest, ReadsComponentsSpeciesCompartmentsAndNames) {
    const Outcome result = Read(ParamParts{});
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.Message, "");
    EXPECT_EQ(system_.NComp, 4);
    EXPECT_EQ(system_.NSpecies, 7);
    EXPECT_EQ(system_.FirstSpecies, 5);
    EXPECT_EQ(system_.NMass, 2);
    EXPECT_EQ(system_.CompartmentName[2], "BL");
    // The amount is rounded to 32 bits before it is stored as a double, so comparing with plain
    // 0.0001 would fail.
    EXPECT_EQ(system_.CompartmentAmount[2], static_cast<double>(0.0001f));
    EXPECT_EQ(system_.CompartmentUnit[2], "kg wet");

    EXPECT_EQ(system_.SpeciesName[4], "BL");
    // Code 11 gives type 1 for BL, the second compartment in the file: types count from 0 and
    // compartment names from 1.
    EXPECT_EQ(system_.SpeciesType[4], 1);
    EXPECT_EQ(system_.ComponentType[3], CompElectroneutral);
    EXPECT_EQ(system_.ActivityMethod[4], ActivityNone);
    EXPECT_EQ(system_.SiteDensity[4], 0.00003f);
    // A component is also a species made of itself alone: constant 1, coefficient 1 for itself and
    // 0 for the others. The first index is the component, the second the species.
    for (int16_t c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(system_.FormationK[c], 1.0f);
        for (int16_t k = 1; k <= 4; ++k) {
            EXPECT_EQ(system_.ReactionStoich[k][c], k == c ? 1.0f : 0.0f);
        }
    }

    EXPECT_EQ(system_.SpeciesName[7], "BL-Cu");
    // The species record writes the type as 10, not 1: as in the component code, the compartment
    // stands in the tens.
    EXPECT_EQ(system_.SpeciesType[7], 1);
    EXPECT_EQ(system_.FormationK[5], static_cast<float>(std::pow(10.0, -13.99)));
    EXPECT_EQ(system_.TRef[6], 298.15f);
    EXPECT_EQ(FindSpecies(system_, "CuOH"), 6);
    // Names are matched with regard to case, and 0 means not found, which is free for that use
    // because the tables start at 1.
    EXPECT_EQ(FindSpecies(system_, "cuoh"), 0);
    // Charges follow from the components: OH = -H, CuOH = Cu - H, BL-Cu = Cu + BL.
    EXPECT_EQ(system_.Charge[5], -1.0f);
    // The coefficients weigh the component charges: 1 times 2 for Cu and -1 times 1 for H make 1.
    // For BL-Cu it is 2 - 1, as BL has charge -1.
    EXPECT_EQ(system_.Charge[6], 1.0f);
    EXPECT_EQ(system_.Charge[7], 1.0f);

    // The title keeps the remark too: 30 columns of value and the 6 letters of "remark" are 36
    // characters, which leaves out just the line end.
    EXPECT_EQ(system_.ProblemTitle, ControlLine("Test problem").substr(0, 36));
    EXPECT_EQ(system_.SimulationType, 1);
    EXPECT_EQ(system_.ConvCriterion, 0.0001f);
    EXPECT_EQ(system_.MaxIter, 500);

    EXPECT_EQ(system_.MetalName, "Cu");
    EXPECT_EQ(system_.BLName, "BL");
    ASSERT_EQ(system_.NBoundMetals, 1);
    EXPECT_EQ(system_.BoundMetalNames[1], "BL-Cu");
    // The flag is -1 for a line without the /N marker and 0 for one with it.
    EXPECT_EQ(system_.BoundMetalFlag[1], -1);
    // Unlike the compartment amounts, this value keeps its full double precision, so 0.05 is
    // compared without a cast.
    EXPECT_EQ(system_.CritBL, 0.05);
    EXPECT_EQ(system_.ThermoFile, "NONE");
    EXPECT_FALSE(system_.HumicModelOn);
    // The default keywords have no [Z_EF] line, so this is the value that stands when the file
    // gives none.
    EXPECT_EQ(system_.DefaultZ_EF, 3.117085807);
    EXPECT_EQ(system_.NPhases, 0);
    EXPECT_EQ(system_.NLists, 0);

    // The read stores the names only as text; turning them into table indices is this separate
    // step. DOC was not named in the file and so resolves to 0.
    const NamedIndices names = ResolveNames(system_);
    EXPECT_EQ(names.MetalIndex, 2);
    EXPECT_EQ(names.BLIndex, 4);
    EXPECT_EQ(names.BoundMetalIndex[1], 7);
    EXPECT_EQ(names.DOCIndex, 0);
}

// Rewrites the same text with a carriage return before each line feed. A return left in a field
// would show at once in the last field of a line, for instance in the keyword values compared
// here.
TEST_F(ParameterFileTest, LineEndsOfEitherKindReadAlike) {
    std::string text = Assemble(ParamParts{});
    std::string crlf;
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    ASSERT_TRUE(DefineProblem(Write(crlf), system_).Ok);
    EXPECT_EQ(system_.SpeciesName[7], "BL-Cu");
    EXPECT_EQ(system_.CritBL, 0.05);
    EXPECT_EQ(system_.MaxIter, 500);
}

// Names reach the tables' titles; a file written on Windows holds them in Windows-1252.
TEST_F(ParameterFileTest, NamesAreReadAsUtf8OrElseWindows1252) {
    // The whole file is one or the other: µ and Ø in Windows-1252, then in UTF-8.
    for (const auto& [written, place] :
         {std::pair<std::string, std::string>{"\xB5OH", "\xD8resund"}, {"\xC2\xB5OH", "\xC3\x98resund"}}) {
        // Both spellings must end as the same UTF-8 name. The single byte B5 is not valid UTF-8 by
        // itself, which is what tells the first file from the second.
        SCOPED_TRACE(written);
        const std::string read = "\xC2\xB5OH";
        ParamParts parts;
        // Replaces the "OH" at the start of the first species record, which is entry 5 of the
        // species table.
        parts.species.replace(0, 2, written);
        parts.title += " (" + place + ")";
        const Outcome result = Read(parts);
        ASSERT_TRUE(result.Ok) << result.Message;
        EXPECT_EQ(system_.SpeciesName[5], read);
    }
}

// The title text may have words before and after it and may lack the comma. In these cases only
// major version 3 with minor 10 or 12 counts as current; 4.05 is read in the old layout even
// though its number is higher.
TEST_F(ParameterFileTest, VersionDecidesTheFormat) {
    struct Case {
        const char* title;
        int16_t major, minor;
        bool current;
    };
    const Case cases[] = {
        {"Column model parameter file, Ver 3.10", 3, 10, true},
        {"xx Column model parameter file Ver 3.12 (sea water)", 3, 12, true},
        {"Column model parameter file, Ver 4.05", 4, 5, false},
        {"Column model parameter file, Ver 2.10", 2, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ParamParts parts;
        parts.title = c.title;
        // An old file's counts start with the components, so the leading 2 has to go together with
        // the compartment section.
        if (!c.current) {
            parts.oldFormat = true;
            parts.counts = "4, 3, 0, 0";
        }
        // A new system for each case keeps compartments read by an earlier case from passing as
        // the built-in ones.
        ChemicalSystem system;
        const Outcome result = DefineProblem(Write(Assemble(parts)), system);
        ASSERT_TRUE(result.Ok) << result.Message << " " << result.Where();
        EXPECT_EQ(system.FormatMajor, c.major);
        // The minor version is read as a number of its own, not as a decimal fraction: "05" gives
        // 5 and "10" gives 10.
        EXPECT_EQ(system.FormatMinor, c.minor);
        EXPECT_EQ(IsCurrentFormat(system), c.current);
        EXPECT_EQ(system.NComp, 4);
        EXPECT_EQ(system.SpeciesName[7], "BL-Cu");
        if (!c.current) {
            // Old files have the two built-in compartments.
            EXPECT_EQ(system.NMass, 2);
            EXPECT_EQ(system.CompartmentName[1], "Water");
            EXPECT_EQ(system.CompartmentUnit[2], "kg wet");
            EXPECT_EQ(system.CompartmentAmount[2], 1.0);
        }
    }
}

// Na gets the code 22, which splits into 22 / 10 = 2 for the compartment type and 22 % 10 = 2 for
// the kind, a fixed activity. A third compartment is declared because type 2 is the third when
// counting from 0.
TEST_F(ParameterFileTest, ComponentCodeGivesCompartmentAndKind) {
    ParamParts parts;
    parts.counts = "3, 4, 3, 0, 0";
    parts.compartments = "Water, 1, L\nBL, 1, kg\nOther, 2, kg\n";
    parts.components = "H, 1, 1, 2, 1\nCu, 2, 1, 2, 1\nNa, 1, 22, 2, 1\nBL, -1, 11, 1, 1\n";
    ASSERT_TRUE(Read(parts).Ok);
    EXPECT_EQ(system_.SpeciesType[3], 2);
    EXPECT_EQ(system_.ComponentType[3], CompFixedActivity);
}

// In "2:1" the number before the colon goes to the reaction and the one after it to the mass
// balance. An entry without a colon, such as the -1 of H, sets both to the same value.
TEST_F(ParameterFileTest, ColonFormGivesReactionAndBalanceApart) {
    ParamParts parts;
    parts.species =
        "OH, 0, 2, 0, 0, -1, 0, 0, 0, -13.99, 0, 0, 298.15, 0\n"
        "Cu2OH, 0, 2, 0, 0, -1, 2:1, 0, 0, -7.5, 0, 0, 298.15, 0\n"
        "BL-Cu, 10, 1, 0, 0, 0, 1, 0, 1, 7.4, 0, 0, 298.15, 0\n";
    ASSERT_TRUE(Read(parts).Ok);
    EXPECT_EQ(system_.ReactionStoich[2][6], 2.0f);
    EXPECT_EQ(system_.BalanceStoich[2][6], 1.0f);
    EXPECT_EQ(system_.ReactionStoich[1][6], -1.0f);
    EXPECT_EQ(system_.BalanceStoich[1][6], -1.0f);
    // The charge follows the reaction coefficients: 2 Cu - H.
    EXPECT_EQ(system_.Charge[6], 3.0f);
}

// One-digit entries take a short way; every form must read as the general reading reads it,
// the sign of a zero included.
TEST_F(ParameterFileTest, StoichiometryEntryFormsReadAlike) {
    struct Case {
        const char* entry;
        float reaction;
        float balance;
    };
    const Case cases[] = {
        {"0", 0.0f, 0.0f},     {"-0", -0.0f, -0.0f}, {"1", 1.0f, 1.0f},   {"-1", -1.0f, -1.0f},  {"3", 3.0f, 3.0f},
        {"+1", 1.0f, 1.0f},    {"1.", 1.0f, 1.0f},   {"2:1", 2.0f, 1.0f}, {"-1:0", -1.0f, 0.0f}, {"0:1", 0.0f, 1.0f},
        {"\"2\"", 2.0f, 2.0f}, {"1 ", 1.0f, 1.0f},   {"1e0", 1.0f, 1.0f}, {"2a", 2.0f, 2.0f},    {"a", 0.0f, 0.0f},
        {"-", 0.0f, 0.0f},     {"0.5", 0.5f, 0.5f},  {"1:", 1.0f, 0.0f},  {"", 0.0f, 0.0f},
    };
    // Each entry is put in the place of CuOH's Cu coefficient, component 2 of species 6, with
    // valid records before and after it. Entries without a leading number, such as "a" or "-",
    // give 0 here and do not stop the read, unlike the plain number fields.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ParamParts parts;
        parts.species =
            "OH, 0, 2, 0, 0, -1, 0, 0, 0, -13.99, 0, 0, 298.15, 0\n"
            "CuOH, 0, 2, 0, 0, -1, " +
            std::string(c.entry) +
            ", 0, 0, -7.5, 0, 0, 298.15, 0\n"
            "BL-Cu, 10, 1, 0, 0, 0, 1, 0, 1, 7.4, 0, 0, 298.15, 0\n";
        ASSERT_TRUE(Read(parts).Ok);
        EXPECT_EQ(system_.ReactionStoich[2][6], c.reaction);
        EXPECT_EQ(system_.BalanceStoich[2][6], c.balance);
        // The sign is compared apart because -0 equals 0 for EXPECT_EQ, so "-0" read as 0 would
        // pass the checks above.
        EXPECT_EQ(std::signbit(system_.ReactionStoich[2][6]), std::signbit(c.reaction));
        EXPECT_EQ(std::signbit(system_.BalanceStoich[2][6]), std::signbit(c.balance));
    }
}

// Shows what a missing comma does. The four coefficients become -1, 0, 0 and -7.5, the log K
// becomes 0, and the record still wants one number when its line is used up. The reader goes on to
// the next line and meets the name BL-Cu there.
TEST_F(ParameterFileTest, BlankInsteadOfCommaInStoichiometryShiftsTheRecord) {
    ParamParts parts;
    parts.species =
        "OH, 0, 2, 0, 0, -1, 0, 0, 0, -13.99, 0, 0, 298.15, 0\n"
        "CuOH, 0, 2, 0, 0, -1 1, 0, 0, -7.5, 0, 0, 298.15, 0\n"
        "BL-Cu, 10, 1, 0, 0, 0, 1, 0, 1, 7.4, 0, 0, 298.15, 0\n";
    const std::string path = Write(Assemble(parts));
    const Outcome result = DefineProblem(path, system_);
    // "-1 1" is one entry worth -1, so the record runs one field short and takes the next
    // line's name as its last number.
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message, "Number expected for the last field of a species, found \"BL-Cu\".");
    EXPECT_EQ(result.Where(), "in " + path + ", line 19");
    // The entries stored before the failure stay in the system, so after a failed read its
    // contents are partly filled and must not be taken for a problem.
    EXPECT_EQ(system_.ReactionStoich[1][6], -1.0f);
    EXPECT_EQ(system_.ReactionStoich[2][6], 0.0f);
    EXPECT_EQ(system_.ReactionStoich[4][6], -7.5f);
}

// Each case breaks the default file in one way and expects the exact message. The changes are
// lambdas without captures, since only those convert to the plain function pointer in Case.
TEST_F(ParameterFileTest, ReportsEachBrokenRuleWithItsMessage) {
    struct Case {
        const char* name;
        void (*change)(ParamParts&);
        const char* message;
    };
    const Case cases[] = {
        {"too many compartments", [](ParamParts& p) { p.counts = "6, 4, 3, 0, 0"; },
         "Number of mass compartments is greater than maximum."},
        {"too many components", [](ParamParts& p) { p.counts = "2, 61, 3, 0, 0"; },
         "Number of components is greater than maximum."},
        {"too many species", [](ParamParts& p) { p.counts = "2, 4, 497, 0, 0"; },
         "Number of species is greater than maximum."},
        {"too many phases", [](ParamParts& p) { p.counts = "2, 4, 3, 13, 0"; },
         "Number of phases is greater than maximum."},
        {"too many lists", [](ParamParts& p) { p.counts = "2, 4, 3, 0, 3"; },
         "Number of lists is greater than maximum."},
        {"the last failing limit is reported", [](ParamParts& p) { p.counts = "6, 61, 3, 13, 0"; },
         "Number of phases is greater than maximum."},
        {"charge fraction with charge 0",
         [](ParamParts& p) { p.components = "H, 1, 1, 2, 1\nCu, 2, 1, 2, 1\nNa, 0, 1, 5, 1\nBL, -1, 11, 1, 1\n"; },
         "A charge of zero was specified for a charge fraction component (Na )."},
        {"species in two lists",
         [](ParamParts& p) {
             // Both lists are valid by themselves; species 7, BL-Cu, is in the two of them. The
             // counts must announce two lists or the second record would be skipped as a
             // description.
             p.counts = "2, 4, 3, 0, 2";
             p.lists = "2, 4, 7\n2, 6, 7\n";
         },
         "The species BL-Cu appears in more than one linked list."},
        {"component code remainder",
         [](ParamParts& p) { p.components = "H, 1, 1, 2, 1\nCu, 2, 15, 2, 1\nNa, 1, 4, 2, 1\nBL, -1, 11, 1, 1\n"; },
         "The component Cu has the code 15; its last digit must be 1 to 4."},
        {"negative component code",
         [](ParamParts& p) { p.components = "H, 1, -1, 2, 1\nCu, 2, 1, 2, 1\nNa, 1, 4, 2, 1\nBL, -1, 11, 1, 1\n"; },
         "The component H has the code -1; its last digit must be 1 to 4."},
        {"list member out of range",
         [](ParamParts& p) {
             p.counts = "2, 4, 3, 0, 1";
             p.lists = "2, 4, 99\n";
         },
         "Linked list 1 names 99, which is no species number."},
        {"not a number",
         [](ParamParts& p) { p.components = "H, 1, 1, 2, 1\nCu, two, 1, 2, 1\nNa, 1, 4, 2, 1\nBL, -1, 11, 1, 1\n"; },
         "Number expected for the component charge, found \"two\"."},
        {"too many BL-metal lines",
         [](ParamParts& p) {
             // Eleven lines are one more than the table takes. Clearing the keywords first removes
             // the default [BL-Metal] line, which would otherwise count as well.
             p.keywords.clear();
             for (int i = 0; i < 11; ++i) p.keywords += "[BL-Metal] BL-Cu\n";
         },
         "The parameter file has more than 10 BL-Metal lines."},
        {"database file missing", [](ParamParts& p) { p.keywords = "[THERMO] humic.dbs\n[END]\n"; },
         "File humic.dbs not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamParts parts;
        c.change(parts);
        ChemicalSystem system;
        const Outcome result = DefineProblem(Write(Assemble(parts)), system);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, c.message);
    }
}

TEST_F(ParameterFileTest, ListHeadMustFitTheComponentTable) {
    // 4 components and 60 further species; a list headed by species 61 or later would keep its
    // number past the end of the component fields.
    ParamParts parts;
    // The 60 further species need 60 records, so the default ones are replaced by S5 to S64. The
    // default keywords still name BL-Cu, which no longer exists; the read accepts that, as names
    // are resolved later.
    parts.counts = "2, 4, 60, 0, 1";
    parts.species.clear();
    for (int s = 5; s <= 64; ++s) {
        // The only coefficient other than 0 is that of BL, the fourth component, so each species
        // has the charge -1, well within the allowed range.
        parts.species += "S" + std::to_string(s) + ", 10, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 298.15, 0\n";
    }
    struct Case {
        const char* list;
        const char* message;
    };
    const Case cases[] = {
        {"2, 60, 7\n", ""},
        {"2, 61, 7\n",
         "Linked list 1 starts with species 61 (S61); the first member of a list must be one of "
         "species 1 to 60."},
        {"1, 64\n",
         "Linked list 1 starts with species 64 (S64); the first member of a list must be one of "
         "species 1 to 60."},
        // Later members are species numbers of any size.
        {"2, 4, 64\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        parts.lists = c.list;
        const std::string path = Write(Assemble(parts));
        ChemicalSystem system;
        const Outcome result = DefineProblem(path, system);
        EXPECT_EQ(result.Message, c.message);
        if (!result.Ok) {
            EXPECT_EQ(result.Where(), "in " + path + ", line 79");
        }
    }
}

// Pairs values just outside a range with values at or inside its edge, for example charge 101 with
// 100 and 0 iterations with 1, so that a limit moved in either direction fails a case. The message
// must repeat the number as the file writes it, hence "1e30" and not a reformatted value.
TEST_F(ParameterFileTest, RefusesValuesOutOfTheirRangeNamingLineAndValue) {
    struct Case {
        const char* name;
        void (*change)(ParamParts&);
        std::string message;  // empty: the file is read
        const char* lineMark;  // text on the line that is named
    };
    // The tail shared by several messages; joining it to them is why Case holds its message as a
    // std::string.
    const std::string rangeOf32Bits = "within the range of a 32-bit number.";
    // The limits follow from the 32-bit float that keeps the constant: 10 to the 39 is above its
    // largest value of about 3.4e38, and 10 to the -46 rounds to 0. A log K of -39.98 is still
    // accepted, as its power is a small number above 0.
    const std::string logKRule = "from about -45 to 38, so that 10 to its power is a 32-bit number above 0.";
    const Case cases[] = {
        {"criterion 1e30", [](ParamParts& p) { p.control = ReplacedControl(8, "1e30"); },
         "The convergence criterion 1e30 is out of range; it must be above 0 and at most 0.1.", "changed"},
        {"criterion 0", [](ParamParts& p) { p.control = ReplacedControl(8, "0"); },
         "The convergence criterion 0 is out of range; it must be above 0 and at most 0.1.", "changed"},
        {"criterion -1e-4", [](ParamParts& p) { p.control = ReplacedControl(8, "-1e-4"); },
         "The convergence criterion -1e-4 is out of range; it must be above 0 and at most 0.1.", "changed"},
        {"criterion 0.1", [](ParamParts& p) { p.control = ReplacedControl(8, "0.1"); }, "", ""},
        {"no iterations", [](ParamParts& p) { p.control = ReplacedControl(9, "0"); },
         "The maximum number of iterations 0 is out of range; it must be at least 1.", "changed"},
        {"negative iterations", [](ParamParts& p) { p.control = ReplacedControl(9, "-5"); },
         "The maximum number of iterations -5 is out of range; it must be at least 1.", "changed"},
        {"one iteration", [](ParamParts& p) { p.control = ReplacedControl(9, "1"); }, "", ""},
        {"compartment amount -1", [](ParamParts& p) { p.compartments = "Water, -1, L\nBL, 0.0001, kg wet\n"; },
         "The amount -1 of mass compartment Water is out of range; it must be above 0.", "Water"},
        {"compartment amount 0", [](ParamParts& p) { p.compartments = "Water, 1, L\nBL, 0, kg wet\n"; },
         "The amount 0 of mass compartment BL is out of range; it must be above 0.", "BL, 0,"},
        {"compartment amount 1e39", [](ParamParts& p) { p.compartments = "Water, 1e39, L\nBL, 1, kg wet\n"; },
         "The compartment amount 1e39 is out of range; it must be " + rangeOf32Bits, "Water"},
        {"charge 101", [](ParamParts& p) { p.components.replace(p.components.find("Na, 1,"), 6, "Na, 101,"); },
         "The charge 101 of component Na is out of range; it must be finite and at most 100 in size.", "Na,"},
        {"charge 100", [](ParamParts& p) { p.components.replace(p.components.find("Na, 1,"), 6, "Na, 100,"); }, "", ""},
        {"species charge 119",
         [](ParamParts& p) {
             // Neither input is out of range by itself: a Cu charge of 60 is allowed, and so is a
             // coefficient of 2. The derived charge 2 * 60 - 1 = 119 is what exceeds 100, so the
             // check has to run on the computed value too.
             p.components.replace(p.components.find("Cu, 2,"), 6, "Cu, 60,");
             p.species.replace(p.species.find("CuOH, 0, 2, 0, 0, -1, 1,"), 24, "CuOH, 0, 2, 0, 0, -1, 2,");
         },
         "The charge 119 of species CuOH (from its components) is out of range; it must be finite and at most "
         "100 in size.",
         "CuOH"},
        {"coefficient 1e39",
         [](ParamParts& p) { p.species.replace(p.species.find("OH, 0, 2, 0, 0, -1,"), 19, "OH, 0, 2, 0, 0, 1e39,"); },
         "The coefficient 1e39 of H in species OH is out of range; it must be " + rangeOf32Bits, "OH, 0"},
        {"log K 50", [](ParamParts& p) { p.species.replace(p.species.find("-7.5"), 4, "50"); },
         "The log K 50 of species CuOH is out of range; it must be " + logKRule, "CuOH"},
        {"log K -46", [](ParamParts& p) { p.species.replace(p.species.find("-7.5"), 4, "-46"); },
         "The log K -46 of species CuOH is out of range; it must be " + logKRule, "CuOH"},
        {"log K -39.98", [](ParamParts& p) { p.species.replace(p.species.find("-7.5"), 4, "-39.98"); }, "", ""},
        {"reference temperature 0 with the temperature flag",
         [](ParamParts& p) {
             // Sets the third number of the record, the temperature flag, to 1 and the reference
             // temperature to 0. The next case has the same temperature with the flag at 0 and is
             // read, since the temperature is then not used to correct the constant.
             p.species.replace(p.species.find("CuOH, 0, 2, 0, 0, -1, 1, 0, 0, -7.5, 0, 0, 298.15"), 50,
                               "CuOH, 0, 2, 1, 0, -1, 1, 0, 0, -7.5, 0, 0, 0");
         },
         "The reference temperature 0 of species CuOH is out of range; it must be above 0 K when the constant "
         "is corrected for temperature.",
         "CuOH"},
        {"reference temperature 0 without it",
         [](ParamParts& p) {
             p.species.replace(p.species.find("CuOH, 0, 2, 0, 0, -1, 1, 0, 0, -7.5, 0, 0, 298.15"), 50,
                               "CuOH, 0, 2, 0, 0, -1, 1, 0, 0, -7.5, 0, 0, 0");
         },
         "", ""},
        {"phase log K 39",
         [](ParamParts& p) {
             // A phase record needs its count in the fourth place, or the line would pass as a
             // description. Its log K follows the same rule as that of a species.
             p.counts = "2, 4, 3, 1, 0";
             p.phases = "CuOH2(s), 1, 0, -2, 1, 0, 0, 39, 0, -56420, 298.15, 0\n";
         },
         "The log K 39 of phase CuOH2(s) is out of range; it must be " + logKRule, "CuOH2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamParts parts;
        c.change(parts);
        const std::string text = Assemble(parts);
        const std::string path = Write(text);
        ChemicalSystem system;
        const Outcome result = DefineProblem(path, system);
        EXPECT_EQ(result.Message, c.message);
        if (!c.message.empty()) {
            // The line that holds the value: the first that holds the mark after the title.
            const std::size_t at = text.find(c.lineMark, text.find('\n'));
            // A mark that is not in the text would give a meaningless line number, so the test
            // stops here instead of comparing with it.
            ASSERT_NE(at, std::string::npos);
            // Lines count from 1, so the number is one more than the line ends before the mark.
            // Counting in the text itself keeps the expectation right when a case changes the
            // sections.
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
            EXPECT_EQ(result.Where(), "in " + path + ", line " + std::to_string(line));
        }
    }
}

TEST_F(ParameterFileTest, NamesTheLineOfABadField) {
    ParamParts parts;
    parts.components = "H, 1, 1, 2, 1\nCu, two, 1, 2, 1\nNa, 1, 4, 2, 1\nBL, -1, 11, 1, 1\n";
    const std::string path = Write(Assemble(parts));
    const Outcome result = DefineProblem(path, system_);
    EXPECT_EQ(result.Where(), "in " + path + ", line 12");
}

// Covers a file with another title, an empty file and a folder. The first two can be read and fail
// on the title, so they share a message; the folder already fails as something that cannot be
// read.
TEST_F(ParameterFileTest, RejectsFilesThatAreNoParameterFile) {
    const std::string path = Write("Some other file\n1, 2, 3\n");
    Outcome result = DefineProblem(path, system_);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message, path + " is not a VESKA/COLUMN data file.");

    result = DefineProblem(Write(""), system_);
    EXPECT_EQ(result.Message, dir_.Path("p.dat") + " is not a VESKA/COLUMN data file.");

    const std::string folder = dir_.Folder().string();
    result = DefineProblem(folder, system_);
    EXPECT_EQ(result.Message, "The parameter file " + folder + " cannot be read.");
}

TEST_F(ParameterFileTest, RefusesAFileWithoutEndOrBeyondAnyParameterFile) {
    // A device never ends: read whole, it took all memory.
    if (fs::exists("/dev/zero")) {
        // The check must come before the content is read, since waiting for the end of this device
        // would never finish. The surrounding test skips the case on systems without it.
        EXPECT_EQ(DefineProblem("/dev/zero", system_).Message, "The parameter file /dev/zero is not a regular file.");
    }
    // A valid file with endless comment lines after [END]: one byte beyond the bound is refused.
    std::string text = Assemble(ParamParts{});
    // The limit is taken from the reader's own constant, while the message below spells out its
    // value, 16777216. Changing the constant therefore needs a change of that text as well.
    const std::size_t most = static_cast<std::size_t>(kMostDefinitionBytes);
    // Fills the file up to exactly the limit. The added lines come after [END], so they change the
    // size but not what is read.
    text.append(most - text.size(), '\n');
    const std::string atBound = Write(text, "at.dat");
    EXPECT_TRUE(DefineProblem(atBound, system_).Ok);
    const std::string beyond = Write(text + "\n", "beyond.dat");
    EXPECT_EQ(DefineProblem(beyond, system_).Message,
              "The parameter file " + beyond + " is larger than such a file can be (more than 16777216 bytes).");
}

TEST_F(ParameterFileTest, UnreadableFileIsNamed) {
    // Permission bits do not stop the root user, so the file would be read and the expected
    // failure would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = Write(Assemble(ParamParts{}));
    ::chmod(path.c_str(), 0);
    EXPECT_EQ(DefineProblem(path, system_).Message, "The parameter file " + path + " cannot be read.");
}

// Cuts the valid file after a given piece of text and expects the message to name the section
// being read there. The cut falls at the end of a record in most cases; "BL, 0.0001" ends within
// one, before the unit.
TEST_F(ParameterFileTest, FileEndingEarlyNamesTheSection) {
    const std::string full = Assemble(ParamParts{});
    struct Case {
        std::string cutAfter;
        const char* section;
    };
    const Case cases[] = {
        {"Column model parameter file, Ver 3.10\n", "the counts"},
        {"BL, 0.0001", "the mass compartments"},
        {"Na, 1, 4, 2, 1\n", "the components"},
        {"CuOH, 0, 2, 0, 0, -1, 1, 0, 0, -7.5, 0, 0, 298.15, 0\n", "the species"},
        {ControlLine("0.0001"), "the control block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutAfter);
        // The cut follows the first place where the text occurs, so cutAfter must not occur
        // earlier in the file. "BL, 0.0001" fits the compartment only, as the component BL goes on
        // with -1.
        const std::size_t end = full.find(c.cutAfter) + c.cutAfter.size();
        const Outcome result = DefineProblem(Write(full.substr(0, end)), system_);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, std::string("The parameter file ends before the keyword section "
                                              "(while reading ") +
                                      c.section + ").");
    }
    // Without "[END]" the keyword section ends with the file, with a warning naming the file.
    ParamParts parts;
    // The last line has no line end and must still be read in full, giving 57.
    parts.keywords = "[Metal] Cu\n[CRITICAL] 57";
    EXPECT_TRUE(Read(parts).Ok);
    EXPECT_EQ(system_.MetalName, "Cu");
    EXPECT_EQ(system_.CritBL, 57.0);
    EXPECT_EQ(system_.DefinitionWarnings, std::vector<std::string>{"Warning: the parameter file " + dir_.Path("p.dat") +
                                                                   " has no [END] line; it may have been cut short."});
    // With it there is nothing to warn of, also after a read that warned.
    parts.keywords += "0\n[END]\n";
    // Appending "0" to the open last line turns 57 into 570, which shows that the second file was
    // really read and that the values are not those of the first.
    EXPECT_TRUE(Read(parts).Ok);
    EXPECT_EQ(system_.CritBL, 570.0);
    // Warnings belong to one read: the one left in system_ by the read above has to be gone, not
    // kept or added to.
    EXPECT_TRUE(system_.DefinitionWarnings.empty());
}

TEST_F(ParameterFileTest, ControlBlockCountsOnlyLinesWithTextInTheFirst30Columns) {
    ParamParts parts;
    parts.control = DefaultControl();
    // A line whose text starts in column 31 is blank and does not count.
    const std::string hidden = std::string(30, ' ') + "99\n";
    parts.control.insert(0, "\n" + hidden);
    ASSERT_TRUE(Read(parts).Ok);
    EXPECT_EQ(system_.SimulationType, 1);
    EXPECT_EQ(system_.ConvCriterion, 0.0001f);
    EXPECT_EQ(system_.MaxIter, 500);
    EXPECT_EQ(system_.MetalName, "Cu");
}

// Each case replaces the whole keyword section and checks one rule through its own function. Most
// keys give the text from the second character after the bracket up to column 30: "[Metal] " takes
// 8 columns, which leaves 22 for the name, and "[Metal]Cu" loses its C to the place of the blank.
TEST_F(ParameterFileTest, KeywordLinesFollowTheirReadingRules) {
    struct Case {
        const char* name;
        const char* keywords;
        void (*check)(const ChemicalSystem&);
    };
    const Case cases[] = {
        {"value cut at column 30", "[Metal] Cu_with_a_very_long_name_indeed\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.MetalName, "Cu_with_a_very_long_na"); }},
        {"no blank after the bracket loses a character", "[Metal]Cu\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.MetalName, "u"); }},
        {"text only after column 30 hides the line", "                              [Metal] Zn\n[Metal] Cu\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.MetalName, "Cu"); }},
        {"BL-metal lines in file order with the /N marker", "[BL-Metal] BL-Cu\n[Gill-Metal] BL-CuOH /N\n",
         [](const ChemicalSystem& s) {
             // [Gill-Metal] is read like [BL-Metal] and adds to the same table, and the marker /N
             // is taken off the name before it is stored.
             ASSERT_EQ(s.NBoundMetals, 2);
             EXPECT_EQ(s.BoundMetalNames[1], "BL-Cu");
             EXPECT_EQ(s.BoundMetalFlag[1], -1);
             EXPECT_EQ(s.BoundMetalNames[2], "BL-CuOH");
             EXPECT_EQ(s.BoundMetalFlag[2], 0);
         }},
        {"the later of CRITICAL and LA50 wins", "[CRITICAL] 0.05\n[LA50] 0.07\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.CritBL, 0.07); }},
        {"Gill names the biotic ligand", "[Gill] BL\n", [](const ChemicalSystem& s) { EXPECT_EQ(s.BLName, "BL"); }},
        {"keys are case-sensitive", "[metal] Zn\n[Metal] Cu\n[METAL] Pb\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.MetalName, "Cu"); }},
        {"END ends the section", "[Metal] Cu\n[END]\n[Metal] Zn\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.MetalName, "Cu"); }},
        {"lines without a key are ignored", "[BL-Metal] BL-Cu\nBL-CuOH\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.NBoundMetals, 1); }},
        {"criteria constants",
         "[DISS_A] 1.5\n[DISS_B] 2\n[PART_A] 3\n[PART_B] 4\n[PART_H] 5\n[TARGET_R] 0.5\n"
         "[PART_HI] 7\n[PART_HM] 8\n[ACUTE_DIV] 2\n[CHRONIC_DIV] 3.22\n[Z_EF] 2.5\n"
         "[METAL_DL] 0.1 ug/L\n[DOC] DOC\n",
         [](const ChemicalSystem& s) {
             EXPECT_EQ(s.DISS_A, 1.5);
             EXPECT_EQ(s.DISS_B, 2.0);
             EXPECT_EQ(s.PART_A, 3.0);
             EXPECT_EQ(s.PART_B, 4.0);
             EXPECT_EQ(s.PART_H, 5.0);
             EXPECT_EQ(s.TARGET_R, 0.5);
             EXPECT_EQ(s.PART_HI, 7.0);
             EXPECT_EQ(s.PART_HM, 8.0);
             EXPECT_EQ(s.ACUTE_DIV, 2.0);
             EXPECT_EQ(s.CHRONIC_DIV, 3.22);
             EXPECT_EQ(s.DefaultZ_EF, 2.5);
             EXPECT_EQ(s.METAL_DL, "0.1 ug/L");
             EXPECT_EQ(s.DOCName, "DOC");
         }},
        {"linear LA50 adjustment on the ionic strength", "[LA50 ADJUST] IONICSTR, 1.5, -2, 0.25\n",
         [](const ChemicalSystem& s) {
             // Mode 1 is the linear form with three constants, mode 2 the logarithmic one, which
             // is given two here. The ionic strength is no species, so it gets a number past the
             // table: NSpecies + 2, which is 9 for this file.
             EXPECT_EQ(s.LA50AdjustMode, 1);
             EXPECT_EQ(s.LA50AdjustVar, s.NSpecies + 2);
             EXPECT_EQ(s.LA50AdjustA, 1.5);
             EXPECT_EQ(s.LA50AdjustB, -2.0);
             EXPECT_EQ(s.LA50AdjustC, 0.25);
         }},
        {"the adjustment list is read past column 30", "[LOG LA50 ADJUST] CuOH, 0.123456789, 0.987654321\n",
         [](const ChemicalSystem& s) {
             // Cut at column 30, the line would end within the first constant, after "0.1234". The
             // nine decimals compared here show that this key takes the rest of the line.
             EXPECT_EQ(s.LA50AdjustMode, 2);
             EXPECT_EQ(s.LA50AdjustVar, 6);
             EXPECT_EQ(s.LA50AdjustA, 0.123456789);
             EXPECT_EQ(s.LA50AdjustB, 0.987654321);
         }},
        {"a blank before the comma names no species", "[LA50 ADJUST] CuOH , 1, 2, 3\n",
         [](const ChemicalSystem& s) { EXPECT_EQ(s.LA50AdjustVar, 0); }},
        {"an indented adjustment line keeps the bracket in its first item", "  [LA50 ADJUST] CuOH, 1, 2, 3\n",
         [](const ChemicalSystem& s) {
             // The key is still recognised, as the mode shows, but the first item is not cleanly
             // cut from it because of the two leading blanks. It matches no species name, so the
             // variable stays 0.
             EXPECT_EQ(s.LA50AdjustMode, 1);
             EXPECT_EQ(s.LA50AdjustVar, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamParts parts;
        // Cases without an [END] line still give Ok, with a warning that is not checked here.
        parts.keywords = c.keywords;
        ChemicalSystem system;
        const Outcome result = DefineProblem(Write(Assemble(parts)), system);
        ASSERT_TRUE(result.Ok) << result.Message;
        c.check(system);
    }
}

// Adds one list and one phase to the default file, to check both the stored records and what is
// derived from them.
TEST_F(ParameterFileTest, ReadsListsAndPhases) {
    ParamParts parts;
    parts.counts = "2, 4, 3, 1, 1";
    parts.lists = "2, 4, 7\n";
    parts.phases = "CuOH2(s), 1, 0, -2, 1, 0, 0, 8.674, 0, -56420, 298.15, 0.001\n";
    const Outcome result = Read(parts);
    ASSERT_TRUE(result.Ok) << result.Message;
    // Row 0 holds the number of members and the rows after it the members themselves; the second
    // index is the list.
    EXPECT_EQ(system_.ListMembers[0][1], 2);
    EXPECT_EQ(system_.ListMembers[1][1], 4);
    EXPECT_EQ(system_.ListMembers[2][1], 7);
    // Each member points to the first member of its list, the head included, so 4 and 7 both give
    // 4. Species 6 is in no list and gives 0. ListOfHead leads back from the head to the list's
    // number.
    EXPECT_EQ(system_.ListHead[4], 4);
    EXPECT_EQ(system_.ListHead[7], 4);
    EXPECT_EQ(system_.ListHead[6], 0);
    EXPECT_EQ(system_.ListOfHead[4], 1);

    // The phase name is kept behind the species, in entry NSpecies + 1 = 8. FindSpecies must not
    // find it, because a phase has no place in the species tables.
    EXPECT_EQ(system_.SpeciesName[8], "CuOH2(s)");
    EXPECT_EQ(FindSpecies(system_, "CuOH2(s)"), 0);
    EXPECT_EQ(system_.PhaseTempCorrect[1], 1);
    EXPECT_EQ(system_.PhaseStoich[1][1], -2.0f);
    EXPECT_EQ(system_.PhaseStoich[2][1], 1.0f);
    EXPECT_EQ(system_.PhaseK[1], static_cast<float>(std::pow(10.0, 8.674)));
    EXPECT_EQ(system_.PhaseDeltaH[1], -56420.0f);
    EXPECT_EQ(system_.PhaseAmount[1], 0.001f);
    EXPECT_EQ(system_.PhaseStatus[1], PhasePresent);
    // H is a candidate too (mass balance); Cu has the smaller coefficient.
    EXPECT_EQ(system_.PhaseComp[1], 2);
    EXPECT_EQ(system_.CompPhase[2], 1);
    EXPECT_EQ(system_.ComponentType[2], CompPhaseControlled);
}

// Reads the same file twice into one system. List heads left from the first read would make
// species 4 and 7 look like members of two lists and fail the second read, and a bound metal count
// not reset would end at 2.
TEST_F(ParameterFileTest, SecondReadStartsItsListsAfresh) {
    ParamParts parts;
    parts.counts = "2, 4, 3, 0, 1";
    parts.lists = "2, 4, 7\n";
    const std::string path = Write(Assemble(parts));
    ASSERT_TRUE(DefineProblem(path, system_).Ok);
    const Outcome again = DefineProblem(path, system_);
    EXPECT_TRUE(again.Ok) << again.Message;
    EXPECT_EQ(system_.NBoundMetals, 1);
}

// The formation constants must be the bits of Pow(10, log K) rounded to 32 bits, over every log K
// of three decimals a file can give them and beyond, as well as the extremes.
TEST(FloatPowerOfTen, GivesTheFloatOfPow) {
    // The picked values lie around the places where the result changes its nature: 38.5318 still
    // gives a finite float and 38.5319 infinity, -37.9297 is close to the smallest normal float,
    // -44.85 to the smallest one above 0, and -45.6 gives 0. At 309 the double itself overflows.
    std::vector<double> logKs = {0.0,
                                 -0.0,
                                 1e-300,
                                 -1e-300,
                                 38.5318,
                                 38.5319,
                                 -37.9297,
                                 -44.85,
                                 -45.6,
                                 -46.0,
                                 308.0,
                                 309.0,
                                 -400.0,
                                 1e6,
                                 -1e6,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
    // Steps by integers and divides, so each value is the double nearest to its three decimals, as
    // a file's text would give. Adding 0.001 again and again would collect rounding errors.
    for (int i = -50000; i <= 40000; ++i) logKs.push_back(i / 1000.0);
    // Values of many digits too, from a fixed sequence.
    std::uint64_t state = 4711;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps around at 64 bits, which is defined, so the sequence is the
        // same on each platform and a failure can be repeated.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The shift leaves 53 bits, as many as a double holds exactly, and dividing by 2 to the 53
        // gives a fraction from 0 to below 1. The values thus spread from -50 up to 40, the range
        // of the loop above.
        logKs.push_back(-50.0 + 90.0 * static_cast<double>(state >> 11) / 9007199254740992.0);
    }
    for (const double logK : logKs) {
        SCOPED_TRACE(logK);
        const float expected = static_cast<float>(Pow(10.0, logK));
        // Bits are compared instead of values because a NaN is not equal to itself and would fail
        // even when both functions agree.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(FloatPowerOfTen(logK)), std::bit_cast<std::uint32_t>(expected));
    }
}

// The number reads give LeadingNumber's value of the field (tabs dropped) bit for bit and refuse
// what it does not read as a number, wherever the field stands: after blanks or a tab, before a
// comma, a blank, a line end or the text's end. Fields: tricky texts and every field of the
// bundled definition files.
TEST(FieldCursor, NumberFieldsReadAsLeadingNumberReadsThem) {
    // A set, so a field that occurs in many files is tested once. The entries with a zero byte
    // pass their length, as the constructor would otherwise stop at that byte, and "1\0" and "2"
    // are separate literals so that the digit does not become part of the escape.
    std::set<std::string> fields = {"",
                                    "0",
                                    "-0",
                                    "+0.0",
                                    "7",
                                    "-7",
                                    "+7",
                                    ".5",
                                    "-.5",
                                    "5.",
                                    "-5.",
                                    ".",
                                    "-",
                                    "+",
                                    "-.",
                                    "1e",
                                    "1e+",
                                    "1e-5",
                                    "1E5",
                                    "2.96E-9",
                                    "1.5e-3x",
                                    "0x10",
                                    "inf",
                                    "nan",
                                    "1e999",
                                    "-1e999",
                                    "1e-999",
                                    "1e-400",
                                    "123456789012345",
                                    "1234567890123456",
                                    "-999999999999999",
                                    "9999999999999999",
                                    "12345678901234567890123",
                                    "0.000000000000001",
                                    "0.0000000000000001",
                                    "000000000000000001",
                                    "123456789.012345",
                                    "1234567890.123456",
                                    "1.7976931348623157e308",
                                    "1.7976931348623159e308",
                                    "3.4028235e38",
                                    "4.9e-324",
                                    "2e-324",
                                    "1.2.3",
                                    "1-2",
                                    "--1",
                                    "+-1",
                                    "2:1",
                                    ":1",
                                    "1:",
                                    "2a",
                                    "a",
                                    "\"2\"",
                                    "1\t2",
                                    "\t3",
                                    "3\t",
                                    "-\t1",
                                    "298.15",
                                    "-13.997",
                                    "0.0001",
                                    "\xb5",
                                    "1\xc2\xb5",
                                    std::string("1\0"
                                                "2",
                                                3),
                                    std::string("\0", 1)};
    // TKX_SOURCE_DIR has to come from the build and point to the source tree. A folder missing
    // below it makes the directory iterator throw, which fails the test.
    const fs::path source(TKX_SOURCE_DIR);
    for (const char* folder : {"model", "scripts/bench", "fuzz/seeds", "engine/driver/testdata"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".dat" && extension != ".dbs") continue;
            // Binary mode keeps carriage returns as they are in the file, so they are met as
            // separators below on each platform.
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            std::string field;
            for (const char ch : text) {
                // Splits on comma, blank and line ends but not on tabs, which stay inside the
                // field so that dropping them is tested with real data. Two separators in a row
                // give the empty field.
                if (ch == ',' || ch == ' ' || ch == '\n' || ch == '\r') {
                    fields.insert(field);
                    field.clear();
                } else {
                    field += ch;
                }
            }
        }
    }
    // The texts listed above are far fewer than 500, so this fails when the folders were found but
    // gave no definition files, which would leave the test without its larger part.
    ASSERT_GT(fields.size(), 500u);
    for (const std::string& field : fields) {
        // The field without its tabs is what the cursor is expected to evaluate and to quote:
        // "1\t2" counts as 12, and "-\t1" as -1.
        std::string written;
        for (const char ch : field) {
            if (ch != '\t') written += ch;
        }
        bool found = false;
        const double expected = LeadingNumber(written, found);
        // An empty field is not refused although no number is found in it; it reads as the value
        // LeadingNumber gives for an empty text. Only text that does not start with a number is an
        // error.
        const bool refused = !written.empty() && !found;
        for (const char* before : {"", "  ", "\t"}) {
            // The 9 after the separator is a second field. Forms such as "  ,9" check that blanks
            // and the comma after them count as one separator and do not leave an empty field
            // between.
            for (const char* after : {",9", " 9", "\n9", "  ,9", " \t\n9", ""}) {
                // An empty field before a blank is no field: the blank goes with the next one.
                if (field.empty() && (after[0] == ' ' || after[0] == '\0')) continue;
                const std::string text = before + field + after;
                SCOPED_TRACE(testing::PrintToString(text));
                FieldCursor in(text, "The test text ends");
                try {
                    const double value = in.ReadNumber("test field");
                    // Reaching this line for a field that had to be refused is an error by itself,
                    // as the read should have thrown.
                    EXPECT_FALSE(refused);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected));
                    EXPECT_EQ(in.LastNumber(), written);
                    // The line reported is that of the field just read, so it stays 1 also when a
                    // line end follows directly.
                    EXPECT_EQ(in.Line(), 1);
                    if (after[0] != '\0') {
                        // Shows that the read stopped at the right place: a separator consumed too
                        // little or too much would give 0 or a failure instead of 9.
                        EXPECT_EQ(in.ReadNumber("next field"), 9.0);
                    }
                } catch (const ReadFailure& failure) {
                    // A failure of the second read also arrives here. Since `refused` is false
                    // then, it is reported as an error and not taken for an expected refusal.
                    EXPECT_TRUE(refused);
                    EXPECT_EQ(failure.message, "Number expected for the test field, found \"" + written + "\".");
                }
            }
        }
    }
}

}  // namespace
}  // namespace tkx
