/*
 * Exercises the observation reader from its smallest steps up to whole files. The field splitter
 * is compared with a slow reference splitter and the number reader with LeadingNumber, over fixed
 * cases and repeatable pseudo-random ones. The file tests build a small ChemicalSystem and a text
 * in one of the two layouts, then drive both through a Session: Open writes the text to a scratch
 * file and calls InitData, and each Next reads one data line into the same Observation. Open must
 * come before Next, because it skips the header and sets the compartment sizes. Most expectations
 * compare the full message text through Describe.
 */
#include "input/ObservationFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Math.h"
#include "chemsys/Text.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

// A species has no number of its own here: its place in the lists given to MakeSystem decides it,
// so inserting an entry shifts the indices that the tests use for everything behind it.
struct SpeciesDef {
    std::string name;
    int16_t type = 0;  // 0 aqueous (water compartment), 1 surface (BL compartment)
};

// A current-format system with the water compartment (1 L) and a BL compartment of 0.5 kg.
ChemicalSystem MakeSystem(const std::vector<SpeciesDef>& components, const std::vector<SpeciesDef>& species = {}) {
    // Components are numbered from 1 and the further species follow directly. With 5 components
    // and 2 species, NComp is 5, FirstSpecies is 6 and NSpecies is 7.
    ChemicalSystem system;
    system.NComp = static_cast<int16_t>(components.size());
    system.FirstSpecies = static_cast<int16_t>(system.NComp + 1);
    system.NSpecies = static_cast<int16_t>(components.size() + species.size());
    // The counter is not reset between the two lists, which is what puts the first entry of
    // species at NComp + 1, the value stored in FirstSpecies.
    int16_t s = 1;
    for (const auto* list : {&components, &species}) {
        for (const SpeciesDef& def : *list) {
            system.SpeciesName[s] = def.name;
            system.SpeciesType[s] = def.type;
            ++s;
        }
    }
    // A species of type t belongs to compartment t + 1, so type 0 means Water with amount 1.0 and
    // type 1 means BL with 0.5. The uneven amounts let a test see whether a value was scaled by
    // its compartment.
    system.NMass = 2;
    system.CompartmentName[1] = "Water";
    system.CompartmentAmount[1] = 1.0;
    system.CompartmentUnit[1] = "L";
    system.CompartmentName[2] = "BL";
    system.CompartmentAmount[2] = 0.5;
    system.CompartmentUnit[2] = "kg wet";
    // Major 3 with minor 10 makes InitData take the compartment amounts as sizes; with an older
    // format every size would be 1 and the scaling tests would see no factor of 0.5.
    system.FormatMajor = 3;
    system.FormatMinor = 10;
    // ResolveNames finds the special entries by these names, so they have to equal species names
    // of the system for an index to be found. Tests that need another metal, ligand or DOC entry
    // change them before the Session is built.
    system.MetalName = "Cu";
    system.BLName = "BL";
    system.DOCName = "DOC";
    return system;
}

// Components 1..5: H, Cu, DOC, Ca, BL; a line reads the first four.
ChemicalSystem SmallSystem() {
    // With BL as component 5, a line supplies components 1 to 4. In the plain layout that is 1
    // label, temperature, humic share and 4 values, 7 fields in all; the zeros at the end of the
    // test lines only bring them to the minimum of 14.
    return MakeSystem({{"H"}, {"Cu"}, {"DOC"}, {"Ca"}, {"BL", 1}}, {{"CuOH"}, {"CuBL", 1}});
}

// The components in the front end's column order, the biotic ligand as component 18.
ChemicalSystem FrontEndSystem() {
    // The order of the names is the order of the value columns, so the list must stay in step with
    // the front end lines below. Component c is field c + 5 there: three labels, temperature and
    // humic share come first.
    std::vector<SpeciesDef> components;
    for (const char* name : {"H", "Cu", "DOC1", "DOC2", "DOC3", "DOC4", "Al", "FeIII", "Ca", "Mg", "Na", "K", "SO4",
                             "Cl", "CO3", "PO4", "BL2"}) {
        components.push_back({name});
    }
    // Being last, the biotic ligand leaves components 1 to 17 to be read from the line. BL2 is an
    // ordinary component, number 17, and takes the last value of the line.
    components.push_back({"BL", 1});
    ChemicalSystem system = MakeSystem(components);
    // This system has no component called DOC, so the name set by MakeSystem is replaced by that
    // of the first of the four DOC columns.
    system.DOCName = "DOC1";
    return system;
}

std::string PlainFile(const std::vector<std::string>& lines) {
    std::string text = std::to_string(lines.size()) + "\n";
    text += "Sample Temp HA pH Cu DOC Ca\n- C % - M mg/L M\n";
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The front end's layout: version line, 17 empty lines, comment marker, count, description,
// titles and units, the data lines and the closing lines, all ended by CR LF.
std::string WindowsFile(const std::vector<std::string>& lines) {
    std::string text = "3.0.0\r\n";
    for (int i = 0; i < 17; ++i) text += "\r\n";
    text += "/*\r\n" + std::to_string(lines.size()) + "\r\n";
    text += "Coastal survey\r\n";
    text += "T_F  Site                   Sample                        Temp.          HA\r\n";
    text += std::string(58, ' ') + "deg C          %\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "/*\r\n3,0,0\r\n";
}

// A system, the options, an observation file and the observation read from it.
struct Session {
    // Members are initialised in the order they are declared, not in the order of this list.
    // system has to stay declared before names, because ResolveNames reads the system that has
    // just been moved in.
    explicit Session(ChemicalSystem s, InputOptions o = {})
        : system(std::move(s)), options(o), names(ResolveNames(system)) {}
    // Each opening gets a file name of its own, samples1.inp, samples2.inp and so on. The path is
    // kept because the messages about values quote it.
    Outcome Open(const std::string& content) {
        path = dir.Write("samples" + std::to_string(++opened) + ".inp", content);
        return InitData(path, options.WindowsInput, names, system, file);
    }
    // Reads into the same obs each time, so whatever a line does not set is still there from the
    // line before. Several tests rely on this to check carry-over.
    Outcome Next() { return GetData2(file, options, names, system, obs); }

    ChemicalSystem system;
    InputOptions options;
    NamedIndices names;
    ObservationFile file;
    Observation obs;
    std::string path;
    test::ScratchDir dir;
    int opened = 0;
};

// What a driver would print after a failure.
std::string Describe(const Outcome& result) { return !result.Ok ? "error: " + result.Message : "ok"; }

// Two observation lines of the front end: a complete sample, and one whose temperature was
// invalid (written as -999 and flagged F).
const std::string kFrontEndValid =
    "\"T\",\"Site1               \",\"Sample1             \","
    "        15.0000        10.0000         8.1000 1.5736632E-008         2.0000         2.0000"
    "         2.0000         2.0000 1.0000000E-010 1.0000000E-010 1.0020000E-002 5.1480000E-002"
    "         0.4571 9.9510000E-003 2.7520000E-002         0.5320 1.9980000E-003 2.3300000E-003"
    " 1.7800000E-011";
// The line has the same 22 fields as the valid one but other values in nearly every column, so a
// reader that handed out the first line twice would be noticed. Its -999 becomes 273 - 999 = -726
// K.
const std::string kFrontEndBadTemperature =
    "\"F\",\"Site1               \",\"Sample2             \","
    "      -999.0000        10.0000         7.9000 7.8683159E-009         1.5000         1.5000"
    "         1.5000         1.5000 1.0000000E-010 1.0000000E-010 5.7257143E-003 2.9417143E-002"
    "         0.2612 5.6862857E-003 1.5725714E-002         0.3040 1.1417143E-003 1.3314286E-003"
    " 1.7800000E-011";

// The count is not the number of fields: it adds one for each closing quote and one for each
// delimiter run, and takes one back when the line ends in a delimiter. The expected values below
// follow from these three rules.
TEST(CountFields, CountsQuotedPartsAndDelimiterRuns) {
    struct Case {
        std::string line;
        int count;
    };
    // Two traces: in "a b ," the blank after a counts 1, the blank after b counts 2, and the final
    // comma takes one back, giving 1. The front end line gives 4 for its three quoted labels and
    // the first comma, plus 18 for the gaps between its 19 numbers, which is 22.
    const Case cases[] = {
        {"a b c", 2},
        {"a  b", 1},
        {"a , b", 1},
        {"a b ", 1},  // a final delimiter is taken back
        {"a b ,", 1},  // ... also when it did not count
        {",", 0},
        {" a", 1},
        {"", 0},
        {"\"x y\"", 1},  // a closing quote counts
        {"\"x, y\" 2", 2},  // delimiters inside quotes do not
        {"a\"b c\"d", 1},
        {"\"open", 0},
        {"\"\"\"\"", 2},
        // A quote leaves the delimiter run open: the comma after "S" does not count.
        {"\"T\",\"S\",\"P\", 1", 4},
        {"a,\"b\" ,c", 2},
        {kFrontEndValid, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CountFields(c.line, " ,"), c.count);
    }
    // With only the semicolon as delimiter the blank is ordinary text, so the single semicolon is
    // all that counts.
    EXPECT_EQ(CountFields("a;b c", ";"), 1);
}

// The splitter as it was written first, one character at a time with a search of the
// delimiters: the reference the reader's splitter must agree with.
struct ReferenceSplit {
    // The fields are views into the line passed in and live no longer than it does. Unlike the
    // reader's fixed array, the vector holds every field, so its size is the true number of
    // fields.
    std::vector<std::string_view> Fields;
    int Counted = 0;
};
// One pass with three pieces of state: inside quotes or not, inside a delimiter run or not, and
// where the open field began. Fields and count are kept apart, since a quote changes the count
// without ending a field.
ReferenceSplit SplitOneByOne(std::string_view line, std::string_view delimiters) {
    ReferenceSplit split;
    bool inQuotes = false;
    bool inDelimiters = false;
    // npos stands for no open field, which keeps a field that starts at position 0 distinct from
    // none.
    std::size_t start = std::string_view::npos;
    auto endField = [&](std::size_t end) {
        split.Fields.push_back(line.substr(start, end - start));
        start = std::string_view::npos;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        // A quote is tested before the delimiters and leaves inDelimiters as it is. In "T","S" the
        // first comma opens a run that the quoted S does not close, so a comma after S would add
        // nothing to the count.
        if (ch == '"') {
            if (inQuotes) ++split.Counted;
            inQuotes = !inQuotes;
        } else if (!inQuotes && delimiters.find(ch) != std::string_view::npos) {
            // Only the first character of a run counts, so "a , b" gives 1 for its three
            // delimiters.
            if (!inDelimiters) ++split.Counted;
            inDelimiters = true;
            // Applied to any delimiter in last place, even one that did not count itself because
            // its run was already open.
            if (i + 1 == line.size()) --split.Counted;
            if (start != std::string_view::npos) endField(i);
            // Skips the start of a field below, so a delimiter outside quotes never becomes part
            // of one.
            continue;
        } else if (!inQuotes) {
            // Text inside quotes does not get here, which is why a quoted part leaves the
            // delimiter run open.
            inDelimiters = false;
        }
        // Reached by quotes as well as by other text, so a field that begins with a quote keeps
        // it.
        if (start == std::string_view::npos) start = i;
    }
    // The last field has no delimiter behind it. This also closes a field whose quote was never
    // closed, which then reaches to the end of the line.
    if (start != std::string_view::npos) endField(line.size());
    return split;
}

// The reader's split, compared field by field (the same bytes of the line) with the reference.
void ExpectSplitAsOneByOne(std::string_view line) {
    // Printed with escapes, since the lines contain control bytes, NUL and bytes that are not
    // valid UTF-8.
    SCOPED_TRACE(::testing::PrintToString(std::string(line)));
    const ReferenceSplit expected = SplitOneByOne(line, " ,");
    std::array<std::string_view, MaxDataFields> fields;
    const LineCounts counts = SplitDataLine(line, fields);
    // Stops here on a mismatch, because comparing field by field makes sense only when both found
    // the same number. Fields may exceed the size of the array: it counts the fields found, not
    // those stored.
    ASSERT_EQ(counts.Fields, static_cast<int>(expected.Fields.size()));
    EXPECT_EQ(counts.Counted, expected.Counted);
    EXPECT_EQ(CountFields(line, " ,"), expected.Counted);
    // Bounded by the array as well, for lines with more fields than MaxDataFields.
    for (std::size_t i = 0; i < expected.Fields.size() && i < fields.size(); ++i) {
        // The pointers are compared, not the text: two equal fields at different places of the
        // line would pass a comparison of their characters.
        EXPECT_EQ(fields[i].data(), expected.Fields[i].data()) << "field " << i + 1;
        EXPECT_EQ(fields[i].size(), expected.Fields[i].size()) << "field " << i + 1;
    }
}

// The splitter takes lines in runs, eight bytes at a time where it can; every kind of byte at
// every place of a word must split as one character at a time does: delimiter runs of every
// length (blanks, commas, mixed, at either end), quotes open and closed, bytes below the comma
// that are no delimiters (tab, '+', '!'), bytes above 0x7F, and more fields than are stored.
TEST(SplitDataLine, SplitsAsOneCharacterAtATime) {
    // Lengths around 8 matter here: 12345678 fills a word exactly, 123456789 spills one byte over,
    // and 1234567 followed by a blank, comma or quote puts the special byte last in the word. The
    // string with NUL bytes needs its explicit length of 6, or it would end at the first one.
    const std::string lines[] = {
        "",
        " ",
        ",",
        "        ",
        "                 ",
        "a",
        "12345678",
        "123456789",
        "1234567 8",
        "12345678 9",
        "1234567,8",
        "1234567\"8\"",
        "a b c",
        "a  b",
        "a , b",
        "a b ",
        "a b ,",
        "a,,,,,,,,,,,,b",
        "a , , , , , , , , b , ",
        "a        b         c        ",
        "a         ,        b",
        "\"x y\"",
        "\"x, y\" 2",
        "a\"b c\"d",
        "\"open",
        "\"open and long, with blanks        and commas",
        "\"\"\"\"",
        "\"T\",\"S\",\"P\", 1",
        "a,\"b\" ,c",
        "\t1\t2 3\t,\t4",
        "1e+05+2!3#4'5(6)7*8 9",
        "S\xe9\xe8\xff\x80 \x7f\x01\x1f 1.5e-3,\xc3\xa9t\xc3\xa9",
        std::string("a\0b c\0", 6),
        kFrontEndValid,
        kFrontEndBadTemperature,
        "S0000001 20.26 10.0 8.103 1.19568e-07 2.34893e-03 1.20682e-02 1.07160e-01 1.24714e-01 4.68380e-04 0 0 0 0",
        "S000000         10.0   10.0   7.50  1.25893e-08   3.00   3.00   3.00   3.00  1.0e-10  1.0e-10",
    };
    for (const std::string& line : lines) ExpectSplitAsOneByOne(line);
    // More fields than are stored: the count goes on, the first MaxDataFields are kept.
    std::string many;
    // Multiples of 37 run from 2 to 4 digits, so the fields drift across word boundaries. Each
    // number is preceded by its separator, so the line starts with a blank and holds 60 fields, 25
    // more than are stored.
    for (int i = 1; i <= 60; ++i) many += (i % 3 == 0 ? ",  " : " ") + std::to_string(i * 37);
    ExpectSplitAsOneByOne(many);
    // The extra blank at the end has to be taken back from the count even though the fields there
    // are no longer stored.
    ExpectSplitAsOneByOne(many + " ");

    // Lines of random pieces, cut at random lengths so that every piece meets every place of a word.
    const char* const pieces[] = {" ",      "  ",  "        ", ",", " , ",   "\"",      "\"a b\"", "1.5e-3",
                                  "abcdefghij", "x", "\t",       "+", "-",      "!",       "\xe9",    "\xc3\xa9",
                                  "12345678", "0", ",,",       "'", "\x7f", "\"1,2\""};
    // A fixed seed gives the same lines on every run, so a failure can be repeated.
    uint64_t state = 7;
    auto next = [&](uint64_t below) {
        // Unsigned 64-bit arithmetic wraps around by definition, which is the modulus this
        // generator needs.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 bits are
        // used. below must not be 0.
        return (state >> 33) % below;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const std::size_t count = next(30);
        for (std::size_t k = 0; k < count; ++k) line += pieces[next(std::size(pieces))];
        ExpectSplitAsOneByOne(line);
        // A prefix of any length from 0 to the whole line; the + 1 also keeps the divisor above 0
        // for an empty line. The bytes behind the cut are still in memory, so a splitter that
        // looked past the end of its view would give a different result.
        ExpectSplitAsOneByOne(std::string_view(line).substr(0, next(line.size() + 1)));
        // One bad line is enough to find the cause; without the break a broken splitter could
        // report thousands.
        if (HasFailure()) break;
    }
}

// CountFields with other delimiters counts as the reference does; a quote among the delimiters
// still opens a quoted part.
TEST(CountFields, OtherDelimitersCountAsOneCharacterAtATime) {
    // The set with the quote in it checks that the quote still opens a quoted part, and the set
    // without characters leaves only closing quotes to count. The NUL delimiter needs the explicit
    // length.
    const std::string_view delimiters[] = {";", "\t", " ", ",\"", "", std::string_view("\0 ", 2), "\xe9"};
    const std::string lines[] = {"a;b c",   "a;;b;", ";a\"b;c\";d", "a\tb\t\tc\t", "a b\"c d",
                                 "\"a\",\"b\"", "x\xe9y\xe9",  std::string("a\0\0b ", 5), "", "\"\""};
    for (std::string_view delimiter : delimiters) {
        for (const std::string& line : lines) {
            SCOPED_TRACE(::testing::PrintToString(std::string(delimiter)) + " in " + ::testing::PrintToString(line));
            EXPECT_EQ(CountFields(line, delimiter), SplitOneByOne(line, delimiter).Counted);
        }
    }
}

// The fields' numbers are LeadingNumber's, bit for bit (a -0 included), for every form: short
// and long digit runs, leading zeros, points, exponents in and beyond the directly computed
// range, signs, and whatever text follows.
TEST(FieldNumber, GivesTheSameDoubleAsLeadingNumber) {
    // Fixed like the seed of the splitter test, so the 200000 texts are the same on every run.
    uint64_t state = 20261221;
    auto next = [&](uint64_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % below;
    };
    // Gives 0 to most digits, so an empty run is possible and texts such as "." or "-e5" arise.
    // One run in four starts with up to three zeros, which add length without adding to the value.
    auto digits = [&](std::size_t most) {
        std::string text;
        const std::size_t count = next(most + 1);
        const bool zeros = next(4) == 0;
        for (std::size_t k = 0; k < count; ++k) text += static_cast<char>('0' + (zeros && k < 3 ? 0 : next(10)));
        return text;
    };
    // The empty sign stands twice, so half of the numbers have none.
    const char* const signs[] = {"", "", "-", "+"};
    const char* const tails[] = {"", "", "", "x", "e", "E+", ".", "d3", "\t1", "e-", "..5", "mg/L", "\"", "-2"};
    // Compares the stored bits, because == takes -0 and 0 as equal and a NaN as unequal to itself.
    auto bits = [](double value) {
        uint64_t b = 0;
        std::memcpy(&b, &value, sizeof b);
        return b;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text = next(20) == 0 ? "\t" : "";
        text += signs[next(4)];
        // Up to 24 digits is more than a 64-bit integer can hold, which is at most 20. Two thirds
        // of the runs stay at 8 or fewer, where the direct computation applies.
        text += digits(next(3) == 0 ? 24 : 8);
        if (next(2) == 0) text += "." + digits(next(3) == 0 ? 24 : 8);
        if (next(2) == 0) {
            text += next(2) == 0 ? "e" : "E";
            text += signs[next(4)];
            // Mostly exponents from 0 to 39, on both sides of the limit of 22. One in eight is a
            // run of up to 6 digits, possibly empty, so that "1e" and exponents far beyond the
            // range of a double occur too.
            text += next(8) == 0 ? digits(6) : std::to_string(next(40));
        }
        // A tail can join what stands before it: after "12" the tail "e-" is an exponent without
        // digits, and "..5" a second point. The reader has to stop at the same character as
        // LeadingNumber.
        text += tails[next(std::size(tails))];
        // Stops at the first difference and prints the text, which is all that is needed to repeat
        // it.
        ASSERT_EQ(bits(FieldNumber(text)), bits(LeadingNumber(text))) << text;
        ASSERT_EQ(ReadFieldNumber(text).IsNumber, StartsWithNumber(text)) << text;
    }
    // These sit on the edges of the direct computation: 9007199254740992 is 2^53, and the next
    // integer has no double of its own. 1e22 is the largest power of ten that a double holds
    // exactly, 1e23 is not. A zero with a huge exponent has to stay zero and keep its sign.
    for (const char* text : {"9007199254740992", "9007199254740993", "9007199254740993e-3", "1e22", "1e23",
                             "123456789e-22", "1e-22", "0e500", "-0e-500", "0.0000000000000000000000001",
                             "00000000000000000000000000000000012", "4.9406564584124654e-324", "1e400"}) {
        EXPECT_EQ(bits(FieldNumber(text)), bits(LeadingNumber(text))) << text;
    }
}

// ReadFieldNumber gives, in one pass, LeadingNumber's double (bit for bit) and whether
// StartsWithNumber holds: for signs, points, exponents at the edge of the direct range and
// beyond it, mantissas of more than 19 digits (with and without leading zeros), values that
// only the correctly rounded parse gets right, and texts that are no numbers at all.
TEST(FieldNumber, ReadsTheNumberAndWhetherThereIsOneInOnePass) {
    // The long digit strings include 2^64 - 1 and 2^64, where a 64-bit mantissa would overflow.
    // The values near 1e-308, 1e-324 and 1e308 are the smallest normal, the smallest subnormal and
    // the largest double with close neighbours. The last literal is written in two parts so that
    // the digit 1 is not taken into the hexadecimal escape.
    const char* const texts[] = {"",
                                 "0",
                                 "-0",
                                 "+0.0e-0",
                                 "1.19568e-07",
                                 "2.34893e-03",
                                 "20.26",
                                 ".5",
                                 "5.",
                                 "-.5e+1",
                                 "+",
                                 "-",
                                 ".",
                                 "-.",
                                 "e5",
                                 ".e5",
                                 "1e",
                                 "1e+",
                                 "1E-",
                                 "1e9999",
                                 "1e10000",
                                 "1e-9999",
                                 "1e22",
                                 "1e23",
                                 "1e-22",
                                 "1e-23",
                                 "9007199254740992",
                                 "9007199254740993",
                                 "9007199254740993e-22",
                                 "9999999999999999999",
                                 "18446744073709551615",
                                 "18446744073709551616",
                                 "12345678901234567890123",
                                 "0.00000000000000000000000000000000001",
                                 "000000000000000000001.5",
                                 "1.0000000000000000000000000001",
                                 "0.1000000000000000055511151231257827",
                                 "2.2250738585072011e-308",
                                 "2.2250738585072014e-308",
                                 "4.9406564584124654e-324",
                                 "2.4703282292062327e-324",
                                 "1.7976931348623157e308",
                                 "1.7976931348623159e308",
                                 "8.100000000000000000000000000000001",
                                 "7.0038e-19",
                                 "123456.789e-30",
                                 "abc",
                                 "NA",
                                 "n/a",
                                 "inf",
                                 "-nan",
                                 "0x1p3",
                                 "++1",
                                 "+-1",
                                 "\t1.5",
                                 "\t",
                                 "\"2\"",
                                 "1.5mg/L",
                                 "1,5",
                                 "1e-3\"x\"",
                                 "\xe9" "1"};
    auto bits = [](double value) {
        uint64_t b = 0;
        std::memcpy(&b, &value, sizeof b);
        return b;
    };
    for (const char* text : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const FieldValue read = ReadFieldNumber(text);
        EXPECT_EQ(bits(read.Value), bits(LeadingNumber(text)));
        // Value alone cannot tell a text without a number from a real 0, so the flag is checked
        // for each text as well.
        EXPECT_EQ(read.IsNumber, StartsWithNumber(text));
        // Both entry points have to agree, or a value would depend on which of them the caller
        // uses.
        EXPECT_EQ(bits(FieldNumber(text)), bits(read.Value));
    }
}

// The two lines cover both ways of separating fields. The quoted label holds a blank and a comma
// and is still one field, and the double comma in the second line is one run, so 25 is the humic
// share and no empty field comes before it.
TEST(ObservationFile, ReadsThePlainLayout) {
    Session session(SmallSystem());
    session.obs.SiteLabel = "";
    ASSERT_EQ(Describe(session.Open(PlainFile({
                  "\"Bay 1, north\" 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
                  "S2,20,,25,7.5,3e-8,1.5,0.02,0,0,0,0,0,0,0",
              }))),
              "ok");
    EXPECT_EQ(session.file.ObsCount, 2);
    EXPECT_EQ(session.file.lineNumber, 3);

    ASSERT_EQ(Describe(session.Next()), "ok");
    // A reference, so the checks after the second Next see the values of the second line.
    const Observation& obs = session.obs;
    EXPECT_EQ(session.file.lineNumber, 4);
    EXPECT_TRUE(obs.RunFlag);
    EXPECT_EQ(obs.SiteLabel, "");
    EXPECT_EQ(obs.SampleLabel, "\"Bay 1, north\"");
    // 273 + 15 = 288, which a float holds exactly, so plain equality is right here.
    EXPECT_EQ(obs.ObsTemperature, 288.0f);
    EXPECT_EQ(obs.HAFraction, 0.1f);
    // The pH column becomes 10 to the power of minus the pH: 8 gives 1e-8.
    EXPECT_DOUBLE_EQ(obs.ObsTotal[1], 1e-8);
    EXPECT_DOUBLE_EQ(obs.ObsTotal[2], 2e-8);
    // The humic model is off in this system, so the DOC value is stored as written, without
    // conversion.
    EXPECT_DOUBLE_EQ(obs.ObsTotal[3], 2.0);
    EXPECT_DOUBLE_EQ(obs.ObsTotal[4], 0.01);
    EXPECT_FALSE(obs.ToxMode);

    ASSERT_EQ(Describe(session.Next()), "ok");
    EXPECT_EQ(session.file.lineNumber, 5);
    EXPECT_EQ(obs.SampleLabel, "S2");
    EXPECT_EQ(obs.ObsTemperature, 293.0f);
    EXPECT_EQ(obs.HAFraction, 0.25f);
    EXPECT_DOUBLE_EQ(obs.ObsTotal[1], std::pow(10.0, -7.5));
    EXPECT_DOUBLE_EQ(obs.ObsTotal[4], 0.02);
}

// Compares the stored observation with what FieldSplit and LeadingNumber give for the same line,
// so it covers the path from the line to the observation and not just the number reader.
TEST(ObservationFile, EveryNumberFormReadsAsTheLeadingNumberOfItsField) {
    // Each form stands in every value column of a line; what the reader stores must be, bit for
    // bit, what the leading number of the same field of the whole line's split gives.
    const char* const forms[] = {"0.01",
                                 "+0.01",
                                 "-0.01",
                                 ".5",
                                 "5.",
                                 "-.5",
                                 "+.5e1",
                                 "007",
                                 "1e-3",
                                 "1E+3",
                                 "2.5e3x",
                                 "1d-3",
                                 "1D3",
                                 "1e",
                                 "1e+",
                                 "1e-",
                                 "1.2.3",
                                 "1.5mg/L",
                                 "abc",
                                 "+",
                                 "-",
                                 ".",
                                 "++1",
                                 "+-1",
                                 "0x1p3",
                                 "inf",
                                 "nan",
                                 "-0",
                                 "1e400",
                                 "-1e400",
                                 "1e-400",
                                 "4.9406564584124654e-324",
                                 "2.2250738585072011e-308",
                                 "1.7976931348623157e308",
                                 "0.1000000000000000055511151231257827",
                                 "123456789012345678901234567890",
                                 "8.100000000000000000000000000000001",
                                 "\"2\"",
                                 "1_000",
                                 "1e-3,5",
                                 "7\t8",
                                 "\"a b\"3",
                                 "2\"x, y\""};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        std::string line = "S";
        // Six copies fill temperature, humic share, pH, Cu, DOC and Ca. Forms such as "1e-3,5"
        // split in two and shift the later columns, which is why the expected values come from the
        // split of the whole line and not from the form itself.
        for (int i = 0; i < 6; ++i) line += std::string(" ") + form;
        // With the label and six values these seven zeros make 14 fields, the fewest that a line
        // may hold.
        line += " 0 0 0 0 0 0 0";
        Session session(SmallSystem());
        ASSERT_EQ(Describe(session.Open(PlainFile({line}))), "ok");
        // The read succeeds even for forms that are no numbers: bad values are reported in
        // ValueProblem and do not make the Outcome fail.
        ASSERT_EQ(Describe(session.Next()), "ok");
        const std::vector<std::string> fields = FieldSplit(line, " ,");
        ASSERT_GE(fields.size(), 7u);
        auto value = [&](std::size_t i) { return LeadingNumber(fields[i]); };
        const Observation& obs = session.obs;
        EXPECT_EQ(obs.SampleLabel, fields[0]);
        EXPECT_EQ(obs.ObsTemperature, static_cast<float>(273.0 + value(1)));
        EXPECT_EQ(obs.HAFraction, static_cast<float>(value(2) / 100.0));
        // Uses the engine's Pow and not std::pow, because the comparison is exact and two
        // implementations may differ in the last bit.
        EXPECT_EQ(obs.ObsTotal[1], Pow(10.0, -value(3)));
        // At -990 or below the field is a toxicity request and the total is not the value written,
        // as for the form -1e400.
        if (value(4) > -990.0) {
            EXPECT_EQ(obs.ObsTotal[2], value(4));
        }
        EXPECT_EQ(obs.ObsTotal[3], value(5));
        EXPECT_EQ(obs.ObsTotal[4], value(6));
    }
}

// Uses lines as the front end writes them, with padded labels and numbers in fixed columns, and
// checks values from the start, the middle and the end of the line so that a shifted column shows.
TEST(ObservationFile, ReadsTheFrontEndsWindowsLayout) {
    Session session(FrontEndSystem(), {.WindowsInput = true});
    ASSERT_EQ(Describe(session.Open(WindowsFile({kFrontEndValid, kFrontEndBadTemperature}))), "ok");
    EXPECT_EQ(session.file.ObsCount, 2);

    ASSERT_EQ(Describe(session.Next()), "ok");
    const Observation& obs = session.obs;
    EXPECT_EQ(session.file.lineNumber, 24);
    EXPECT_TRUE(obs.RunFlag);
    // Both the quotes and the padding inside them are kept, so a label printed later looks as it
    // does in the file.
    EXPECT_EQ(obs.SiteLabel, "\"Site1               \"");
    EXPECT_EQ(obs.SampleLabel, "\"Sample1             \"");
    EXPECT_EQ(obs.ObsTemperature, 288.0f);
    EXPECT_EQ(obs.HAFraction, 0.1f);
    EXPECT_DOUBLE_EQ(obs.ObsTotal[1], std::pow(10.0, -8.1));
    EXPECT_DOUBLE_EQ(obs.ObsTotal[2], 1.5736632e-8);
    for (int c = 3; c <= 6; ++c) EXPECT_DOUBLE_EQ(obs.ObsTotal[c], 2.0) << "component " << c;
    EXPECT_DOUBLE_EQ(obs.ObsTotal[9], 0.01002);
    EXPECT_DOUBLE_EQ(obs.ObsTotal[11], 0.4571);
    // The last of the 22 fields, since component 17 is field 17 + 5. A wrong offset for the label
    // columns would show here first.
    EXPECT_DOUBLE_EQ(obs.ObsTotal[17], 1.78e-11);
    EXPECT_FALSE(obs.ToxMode);

    // An invalid temperature is read as -999 deg C; the F flag keeps it from being solved.
    ASSERT_EQ(Describe(session.Next()), "ok");
    EXPECT_EQ(session.file.lineNumber, 25);
    EXPECT_FALSE(obs.RunFlag);
    EXPECT_EQ(obs.SampleLabel, "\"Sample2             \"");
    // The temperature is converted even for a line that is not to be run: 273 - 999 = -726.
    EXPECT_EQ(obs.ObsTemperature, -726.0f);
    EXPECT_DOUBLE_EQ(obs.ObsTotal[1], std::pow(10.0, -7.9));
    EXPECT_DOUBLE_EQ(obs.ObsTotal[3], 1.5);
}

TEST(ObservationFile, LineEndsOfEveryKindReadAlike) {
    // The front end's file with its CR LF ends replaced by LF, by CR, and by LF and CR LF in turn
    // (a CR before the LF of an empty line would be one CR LF);
    // the third data line is cut short so that its line number shows.
    const std::string crlf = WindowsFile({kFrontEndValid, kFrontEndBadTemperature, "\"T\" 1 2"});
    // Cuts the text at each CR LF and puts in the end that nextEnd returns for the running number
    // of the line. The text finishes with CR LF, so no piece is lost after the last one found.
    auto withEnds = [&](auto nextEnd) {
        std::string text;
        int n = 0;
        for (std::size_t start = 0, end; (end = crlf.find("\r\n", start)) != std::string::npos; start = end + 2) {
            text += crlf.substr(start, end - start) + nextEnd(n++);
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
    };
    // The mixtures matter most: a line taken up to its LF can hold several CR line ends, and those
    // parts have to be handed out one after the other before more is read from the file.
    const Case cases[] = {
        {"CR LF", crlf},
        {"LF", withEnds([](int) { return "\n"; })},
        {"CR", withEnds([](int) { return "\r"; })},
        {"mixed", withEnds([](int n) { return n % 2 == 0 ? "\n" : "\r\n"; })},
        {"CR and CR LF", withEnds([](int n) { return n % 2 == 0 ? "\r" : "\r\n"; })},
        {"CR LF and runs of CR", withEnds([](int n) { return n % 4 == 3 ? "\r\n" : "\r"; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(FrontEndSystem(), {.WindowsInput = true});
        ASSERT_EQ(Describe(session.Open(c.text)), "ok");
        EXPECT_EQ(session.file.ObsCount, 3);
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.SampleLabel, "\"Sample1             \"");
        EXPECT_DOUBLE_EQ(session.obs.ObsTotal[17], 1.78e-11);
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.SampleLabel, "\"Sample2             \"");
        // The third line has only the fields "T", 1 and 2. A failure that depends on its own line
        // shows that the reader is really there and not on a neighbour.
        EXPECT_EQ(Describe(session.Next()), "error: Too few data fields in input file ( 3).");
        // 24 + 2 = 26: the number is right only if every line end before it, the 17 empty header
        // lines included, was counted exactly once.
        EXPECT_EQ(session.file.lineNumber, 26);
    }
}

// Every mixture of line ends reads as the engine's line reader splits it: each data line
// (or an empty line between them) where ReadTextLine finds it, with its line number.
TEST(ObservationFile, LinesSplitAsTheTextLineReaderSplitsThem) {
    // The last three hold two line ends each, so they put an empty line between two data lines.
    // "\r\r\n" is a CR followed by one CR LF, not three ends.
    const std::vector<std::string> ends = {"\r", "\n", "\r\n", "\r\r\n", "\n\r", "\r\r"};
    std::vector<std::string> lastEnds = ends;
    lastEnds.push_back("");  // the file ends without one
    // 6 ends after the first line, 6 after the second and 7 after the third give 252 files.
    for (const std::string& first : ends) {
        for (const std::string& second : ends) {
            for (const std::string& last : lastEnds) {
                // The header itself uses CR LF, LF and a lone CR, so the first data line already
                // follows a CR inside a line that was read up to a later LF.
                std::string text = "3\r\nSample Temp HA pH Cu DOC Ca\n- C % - M mg/L M\r";
                text += std::string("S1 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0") + first;
                text += std::string("S2 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0") + second;
                text += std::string("S3 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0") + last;
                SCOPED_TRACE(::testing::PrintToString(text.substr(text.size() - 90)));
                std::istringstream in(text);
                std::vector<std::string> expected;
                // Serves as the reference: the list includes the header lines and any empty lines
                // between the data.
                for (std::string line; ReadTextLine(in, line);) expected.push_back(line);
                Session session(SmallSystem());
                ASSERT_EQ(Describe(session.Open(text)), "ok");
                for (std::size_t i = 3; i <= expected.size(); ++i) {
                    const Outcome read = session.Next();
                    EXPECT_EQ(session.file.lineNumber, static_cast<int32_t>(i + 1));
                    // The end is tested first, so expected[i] is not touched when i is one past
                    // the last line. An empty line and an absent one give the same message.
                    if (i == expected.size() || expected[i].empty()) {
                        EXPECT_EQ(Describe(read), "error: Too few data fields in input file ( 0).");
                    } else {
                        ASSERT_EQ(Describe(read), "ok");
                        EXPECT_EQ(session.obs.SampleLabel, expected[i].substr(0, 2));
                    }
                }
            }
        }
    }
}

// Such a line is still read successfully; the checks set ValueProblem and clear RunFlag, so the
// run can go on and report this one observation.
TEST(ObservationFile, ValuesNoWaterCanHaveMakeTheObservationIncomplete) {
    struct Case {
        const char* line;
        std::string problem;  // after "in FILE, line 4, "; empty when the line is computed
    };
    const std::string incomplete = "; the observation is reported as Incomplete.";
    // The limits are met from both sides. With the offset of 273, -272.9 gives 0.1 K and passes
    // while -273 gives 0 K and does not; pH 0 and 14 pass and 14.01 does not; a total of 10 passes
    // and 10.5 does not. The temperature 1e308 fits a double but not the float it is stored in.
    const Case cases[] = {
        {"S 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0", ""},
        {"S -272.9 10 8 2e-8 2 0.01 0 0 0 0 0 0 0", ""},
        {"S 15 10 0 2e-8 2 0.01 0 0 0 0 0 0 0", ""},
        {"S 15 10 14 2e-8 2 0.01 0 0 0 0 0 0 0", ""},
        {"S 1e308 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
         "field 2 (temperature): 1e308 is beyond the range of numbers" + incomplete},
        {"S -273 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
         "field 2 (temperature): -273 deg C is at or below absolute zero" + incomplete},
        {"S -300 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
         "field 2 (temperature): -300 deg C is at or below absolute zero" + incomplete},
        {"S 15 1e309 8 2e-8 2 0.01 0 0 0 0 0 0 0",
         "field 3 (humic share): 1e309 is beyond the range of numbers" + incomplete},
        {"S 15 10 -5 2e-8 2 0.01 0 0 0 0 0 0 0", "field 4 (pH): -5 is outside 0 to 14" + incomplete},
        {"S 15 10 14.01 2e-8 2 0.01 0 0 0 0 0 0 0", "field 4 (pH): 14.01 is outside 0 to 14" + incomplete},
        {"S 15 10 8 1e309 2 0.01 0 0 0 0 0 0 0", "field 5 (Cu): 1e309 is beyond the range of numbers" + incomplete},
        // The first value that cannot be is named.
        {"S -300 10 -5 2e-8 2 0.01 0 0 0 0 0 0 0",
         "field 2 (temperature): -300 deg C is at or below absolute zero" + incomplete},
        // A missing value is no 0: pH "NA" is no pH 0, a temperature "NA" no 0 deg C.
        {"S NA 10 8 2e-8 2 0.01 0 0 0 0 0 0 0", "field 2 (temperature): NA holds no number" + incomplete},
        {"S 15 - 8 2e-8 2 0.01 0 0 0 0 0 0 0", "field 3 (humic share): - holds no number" + incomplete},
        {"S 15 10 NA 2e-8 2 0.01 0 0 0 0 0 0 0", "field 4 (pH): NA holds no number" + incomplete},
        {"S 15 10 8 2e-8 n/a 0.01 0 0 0 0 0 0 0", "field 6 (DOC): n/a holds no number" + incomplete},
        {"S 15 10 8 2e-8 2 \"\" 0 0 0 0 0 0 0", "field 7 (Ca): \"\" holds no number" + incomplete},
        {"S 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0 x", ""},  // beyond the components: not read
        {"S 15 10 8 2e-8 2 0.01x 0 0 0 0 0 0 0", ""},  // the leading number is the value
        // Totals no water can have: a value in the wrong unit or column.
        {"S 15 10 8 1e200 2 0.01 0 0 0 0 0 0 0",
         "field 5 (Cu): 1e200 is a total above 10 mol/L, more than any water holds" + incomplete},
        {"S 15 10 8 2e-8 2 10.5 0 0 0 0 0 0 0",
         "field 7 (Ca): 10.5 is a total above 10 mol/L, more than any water holds" + incomplete},
        {"S 15 10 8 2e-8 2 -11 0 0 0 0 0 0 0",
         "field 7 (Ca): -11 is a total above 10 mol/L, more than any water holds" + incomplete},
        {"S 15 10 8 2e-8 2 10 0 0 0 0 0 0 0", ""},
        {"S 15 10 8 -999 2 0.01 0 0 0 0 0 0 0", ""},  // a toxicity request
        {"S 15 10 8 -1e200 2 0.01 0 0 0 0 0 0 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Session session(SmallSystem());
        ASSERT_EQ(Describe(session.Open(PlainFile({c.line}))), "ok");
        ASSERT_EQ(Describe(session.Next()), "ok");
        // The whole message is compared, with path, line, field number and the value as written,
        // since this is what a user has to find the entry with.
        EXPECT_EQ(session.obs.ValueProblem, c.problem.empty() ? "" : "in " + session.path + ", line 4, " + c.problem);
        EXPECT_EQ(session.obs.RunFlag, c.problem.empty());
    }
    // The front end's layout, and the extra columns, alike.
    const Case windowsCases[] = {
        {"\"T\",\"Site\",\"S1\", NA 10 8 2e-8 2 0.01 0 0 0 0 0",
         "field 4 (temperature): NA holds no number" + incomplete},
        {"\"T\",\"Site\",\"S1\", 15 10 8 2e-8 NA 0.01 0 0 0 0 0", "field 8 (DOC): NA holds no number" + incomplete},
        {"\"T\",\"Site\",\"S1\", 15 10 8 2e-8 2 0.01 0 0 0 0 0", ""},
    };
    // The field numbers in these messages count from the start of the line. The two extra label
    // columns make the temperature field 4 here and not 2, and DOC field 8 and not 6.
    for (const Case& c : windowsCases) {
        SCOPED_TRACE(c.line);
        Session session(SmallSystem(), {.WindowsInput = true});
        ASSERT_EQ(Describe(session.Open(WindowsFile({c.line}))), "ok");
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.ValueProblem, c.problem.empty() ? "" : "in " + session.path + ", line 24, " + c.problem);
        EXPECT_EQ(session.obs.RunFlag, c.problem.empty());
    }
    // The seven fields up to Ca come first, so LA50 is field 8 and the aluminium columns are 9 and
    // 10. Without an LA50 column they would move forward by one.
    const Case expertCases[] = {
        {"S 15 10 8 2e-8 2 0.01 NA 1 2 0 0 0 0", "field 8 (LA50): NA holds no number" + incomplete},
        {"S 15 10 8 2e-8 2 0.01 5 NA 2 0 0 0 0", "field 9 (DISS_A): NA holds no number" + incomplete},
        {"S 15 10 8 2e-8 2 0.01 5 1 n/a 0 0 0 0", "field 10 (PART_HI): n/a holds no number" + incomplete},
    };
    for (const Case& c : expertCases) {
        SCOPED_TRACE(c.line);
        Session session(SmallSystem(), {.ExtraLA50 = true, .ExtraAlColumns = true});
        ASSERT_EQ(Describe(session.Open(PlainFile({c.line}))), "ok");
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.ValueProblem, "in " + session.path + ", line 4, " + c.problem);
        EXPECT_FALSE(session.obs.RunFlag);
    }
    // A line that asks not to be computed says nothing about its values.
    Session session(FrontEndSystem(), {.WindowsInput = true});
    // The temperature of -999 in this line would be a problem in a line flagged T; with the F flag
    // ValueProblem stays empty, so a sample that the front end has already excluded causes no
    // message.
    ASSERT_EQ(Describe(session.Open(WindowsFile({kFrontEndBadTemperature}))), "ok");
    ASSERT_EQ(Describe(session.Next()), "ok");
    EXPECT_FALSE(session.obs.RunFlag);
    EXPECT_EQ(session.obs.ValueProblem, "");
}

TEST(ObservationFile, RunFlagIsSetByACapitalTAnywhereInTheField) {
    struct Case {
        const char* flag;
        bool runFlag;
    };
    // The letter is searched for in the whole field, quotes and other characters included, and its
    // case matters: "xTx" runs and "true" does not.
    const Case cases[] = {
        {"\"T\"", true}, {"\"t\"", false}, {"\"xTx\"", true}, {"\"F\"", false}, {"T", true}, {"\"true\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Session session(SmallSystem(), {.WindowsInput = true});
        ASSERT_EQ(Describe(session.Open(
                      WindowsFile({std::string(c.flag) + ",\"Site\",\"S1\", 15 10 8 2e-8 2 0.01 0 0 0 0 0"}))),
                  "ok");
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.RunFlag, c.runFlag);
    }
}

TEST(ObservationFile, MetalValueOfMinus990OrLessRequestsAToxicitySearch) {
    struct Case {
        const char* metal;
        bool toxMode;
        double total;
    };
    // For a request the total is set to 1e-8 in place of the field's value. The limit itself
    // counts as a request: -990 starts a search, while -989.9 is stored as an ordinary number.
    const Case cases[] = {
        {"-999", true, 1e-8},  {"3e-8", false, 3e-8},  // clears the request of the line before
        {"-990", true, 1e-8},  {"-989.9", false, -989.9},
        {"-0.5", false, -0.5},  // below the detection limit: left to the criteria run
    };
    // All values go into one file and are read into one observation, so a ToxMode left over from
    // the line before would show in the second and fourth cases.
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        lines.push_back(std::string("S 15 10 8 ") + c.metal + " 2 0.01 0 0 0 0 0 0 0");
    }
    Session session(SmallSystem());
    ASSERT_EQ(Describe(session.Open(PlainFile(lines))), "ok");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metal);
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.ToxMode, c.toxMode);
        EXPECT_DOUBLE_EQ(session.obs.ObsTotal[2], c.total);
    }
}

TEST(ObservationFile, ComponentValuesAreScaledByTheirCompartmentExceptThePH) {
    ChemicalSystem system = SmallSystem();
    // The types have to be changed before Open, because InitData takes the compartment sizes from
    // them.
    system.SpeciesType[1] = 1;  // H and Ca in the BL compartment (0.5)
    system.SpeciesType[4] = 1;
    Session session(std::move(system));
    ASSERT_EQ(Describe(session.Open(PlainFile({"S 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0"}))), "ok");
    ASSERT_EQ(Describe(session.Next()), "ok");
    // The pH is an activity and not an amount, so 10^-8 stays as it is although H now lies in the
    // compartment of 0.5. Ca below becomes 0.01 * 0.5 = 0.005.
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[1], 1e-8);
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[2], 2e-8);
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[4], 0.005);
}

TEST(ObservationFile, MissingComponentFieldsMakeTheObservationIncomplete) {
    // 14 fields: the line ends after component 9 (Ca) of the 17 the system reads; the values it
    // lacks are not measured as 0.
    Session session(FrontEndSystem(), {.WindowsInput = true});
    // Filling the totals with 5 first tells an entry that was set to 0 from one that was never
    // touched.
    for (int c = 1; c <= 18; ++c) session.obs.ObsTotal[c] = 5.0;
    ASSERT_EQ(Describe(session.Open(WindowsFile({"\"T\",\"Site\",\"S1\", 15 10 8.1 1e-8 2 2 2 2 1e-10 1e-10 0.01"}))),
              "ok");
    ASSERT_EQ(Describe(session.Next()), "ok");
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[9], 0.01);
    // The totals that the line does not supply are set to 0 and do not keep the values of the
    // observation before.
    for (int c = 10; c <= 17; ++c) EXPECT_EQ(session.obs.ObsTotal[c], 0.0) << "component " << c;
    EXPECT_EQ(session.obs.ObsTotal[18], 5.0);  // the biotic ligand is never read
    EXPECT_FALSE(session.obs.RunFlag);
    // Component 10 is field 15, after three labels, temperature, humic share and nine components.
    // Only the first of the eight absent values is named.
    EXPECT_EQ(session.obs.ValueProblem,
              "in " + session.path + ", line 24, field 15 (Mg): missing; the observation is reported as Incomplete.");
}

TEST(ObservationFile, EntriesTheLineDoesNotSetCarryOver) {
    Session session(SmallSystem());
    // Set before the first read and expected unchanged after both, since entries from BLIndex on
    // are not read from the line. The site label below stays for another reason: the plain layout
    // has no column for it.
    session.obs.ObsTotal[5] = 1.78e-5;  // biotic-ligand total, set by the driver
    session.obs.SiteLabel = "Harbour";
    ASSERT_EQ(Describe(session.Open(PlainFile({
                  "S1 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
                  "S2 16 20 7 3e-8 1 0.02 0 0 0 0 0 0 0",
              }))),
              "ok");
    for (const char* sample : {"S1", "S2"}) {
        SCOPED_TRACE(sample);
        ASSERT_EQ(Describe(session.Next()), "ok");
        EXPECT_EQ(session.obs.SampleLabel, sample);
        EXPECT_EQ(session.obs.ObsTotal[5], 1.78e-5);
        EXPECT_EQ(session.obs.SiteLabel, "Harbour");
    }
}

TEST(ObservationFile, WithoutABioticLigandEveryComponentIsRead) {
    ChemicalSystem system = SmallSystem();
    // No species has this name, so BLIndex becomes 0. The reader must take that as no biotic
    // ligand and read all five components, not as an upper limit that leaves nothing to read.
    system.BLName = "NoSuchSite";
    Session session(std::move(system));
    ASSERT_EQ(session.names.BLIndex, 0);
    ASSERT_EQ(Describe(session.Open(PlainFile({"S 15 10 8 2e-8 2 0.01 3e-6 0 0 0 0 0 0"}))), "ok");
    ASSERT_EQ(Describe(session.Next()), "ok");
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[4], 0.01);
    // Component 5 is still of type 1 and so in the compartment of 0.5, which gives 1.5e-6.
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[5], 3e-6 * 0.5);
}

TEST(ObservationFile, HumicModelConvertsDocAndStartsTheSiteComponents) {
    // The 16 site components follow the components of the parameter file.
    std::vector<SpeciesDef> components = {{"H"}, {"Cu"}, {"DOC"}, {"Ca"}, {"BL", 1}};
    for (const char* site : {"HA1H", "HA2H", "HA3H", "HA4H", "HB1H", "HB2H", "HB3H", "HB4H", "FA1H", "FA2H", "FA3H",
                             "FA4H", "FB1H", "FB2H", "FB3H", "FB4H"}) {
        components.push_back({site});
    }
    ChemicalSystem system = MakeSystem(components);
    system.HumicModelOn = true;
    for (int16_t i = 1; i <= NHumicSites; ++i) {
        // The sites take components 6 to 21, straight after BL. They have to be set before the
        // system is moved into the Session.
        system.HumicSiteIndex[i] = static_cast<int16_t>(5 + i);
    }
    Session session(std::move(system));
    ASSERT_EQ(Describe(session.Open(PlainFile({"S 15 10 8 2e-8 2.5 0.01 0 0 0 0 0 0 0"}))), "ok");
    ASSERT_EQ(Describe(session.Next()), "ok");
    // The mg/L of carbon are divided by 1000 and doubled: 2.5 / 1000 * 2 = 0.005.
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[3], 0.005);  // 2.5 mg/L C -> 0.005 g/L organic matter
    // These entries lie beyond BLIndex, so no column supplies them. Without a starting value they
    // would keep what the observation held before.
    for (int c = 6; c <= 21; ++c) EXPECT_EQ(session.obs.ObsTotal[c], 1e-4) << "component " << c;
    EXPECT_DOUBLE_EQ(session.obs.ObsTotal[2], 2e-8);
}

TEST(ObservationFile, ReadsTheExpertColumns) {
    struct Case {
        const char* name;
        InputOptions options;
        char flag;
        const char* extra;  // the fields after the 17 components
        std::string result;
        double la50 = 0;
        const char* paramFile = "";
        double dissA = 0, partHI = 0;
    };
    const std::string noLA50Column = "error: Must include a valid LA50 column in the input file to run in expert mode.";
    const std::string noParamFile =
        "error: You must include a valid parameter file in the input file to run in expert2 mode.";
    const std::string noAlColumns =
        "error: Must include columns for DISS_A and PART_HI in the input file to run in expert "
        "mode 3.";
    // Extra columns stand in a fixed order: LA50, parameter file, then the two aluminium values.
    // With all three options on and one value short, the message is the one about the aluminium
    // columns. A negative LA50 is an error only when the line is to be run; flagged F it is stored
    // as it is.
    const Case cases[] = {
        {"LA50 of 0", {.ExtraLA50 = true}, 'T', " 0", "ok"},
        {"LA50", {.ExtraLA50 = true}, 'T', " 2.5", "ok", 2.5},
        {"negative LA50", {.ExtraLA50 = true}, 'T', " -1", "error: Must input valid LA50 to run in expert mode."},
        {"negative LA50, not run", {.ExtraLA50 = true}, 'F', " -1", "ok", -1},
        {"no LA50 column", {.ExtraLA50 = true}, 'T', "", noLA50Column},
        {"parameter file", {.ExtraParamFile = true}, 'T', " cu2.dat", "ok", 0, "cu2.dat"},
        {"two quotes as file name", {.ExtraParamFile = true}, 'T', " \"\"", "ok", 0, "\"\""},
        {"no parameter file", {.ExtraParamFile = true}, 'T', "", noParamFile},
        {"LA50 and file", {.ExtraLA50 = true, .ExtraParamFile = true}, 'T', " 3 cu2.dat", "ok", 3, "cu2.dat"},
        {"LA50 without file", {.ExtraLA50 = true, .ExtraParamFile = true}, 'T', " 3", noParamFile},
        {"aluminium", {.ExtraAlColumns = true}, 'T', " 1.5 0.25", "ok", 0, "", 1.5, 0.25},
        {"one aluminium column", {.ExtraAlColumns = true}, 'T', " 1.5", noAlColumns},
        {"all three",
         {.ExtraLA50 = true, .ExtraParamFile = true, .ExtraAlColumns = true},
         'T',
         " 4 p.dat 1.5 0.25",
         "ok",
         4,
         "p.dat",
         1.5,
         0.25},
        {"all three, one short",
         {.ExtraLA50 = true, .ExtraParamFile = true, .ExtraAlColumns = true},
         'T',
         " 4 p.dat 1.5",
         noAlColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the cases are constant and say only which extra columns are on.
        InputOptions options = c.options;
        options.WindowsInput = true;
        Session session(FrontEndSystem(), options);
        // The line ends after field 22, its 17th component, so the extra text begins with field
        // 23.
        std::string line = kFrontEndValid + c.extra;
        // Position 1 is the letter between the first pair of quotes, the run flag.
        line[1] = c.flag;
        ASSERT_EQ(Describe(session.Open(WindowsFile({line}))), "ok");
        const std::string result = Describe(session.Next());
        EXPECT_EQ(result, c.result);
        // After a failure the observation is not compared, because a line that was refused may
        // have left it partly filled.
        if (result != "ok") continue;
        EXPECT_EQ(session.obs.LA50Value, c.la50);
        EXPECT_EQ(session.obs.ParamFileName, c.paramFile);
        EXPECT_EQ(session.obs.DissA, c.dissA);
        EXPECT_EQ(session.obs.PartHI, c.partHI);
    }
}

// Two separate limits are tested: the number of fields, from 14 to 35, and the count of
// CountFields, at most 57 plus one for each extra column that is switched on.
TEST(ObservationFile, RejectsLinesWithTooManyOrTooFewFields) {
    const std::string base = "S 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0";  // 14 fields, counted 13
    // One field of k empty quoted parts: FieldSplit sees one field, the count rises by k + 1.
    auto withQuotes = [&](int k) {
        // The base counts 13, the blank added behind it 1 and each pair of quotes 1 for its
        // closing quote, so the count is 14 + k. With k = 43 that is 57, the highest allowed
        // without extra columns, while the line still has only 15 fields.
        std::string quotes;
        for (int i = 0; i < k; ++i) quotes += "\"\"";
        return base + " " + quotes;
    };
    std::string fields35 = base;
    // 14 fields in the base and 21 added ones make 35.
    for (int i = 15; i <= 35; ++i) fields35 += " 0";
    const std::string tooMany = "error: Too many data fields in input file.";
    struct Case {
        const char* name;
        std::string line;
        InputOptions options;
        std::string result;
    };
    // The line of 36 fields counts only 35, far below 57, so it is the field limit that refuses
    // it. The quoted lines do the opposite and reach only the count limit. Two aluminium columns
    // raise the limit to 59, and all four extra columns raise it to 61.
    const Case cases[] = {
        {"3 fields", "S 15 10", {}, "error: Too few data fields in input file ( 3)."},
        {"13 fields", "S 15 10 8 2e-8 2 0.01 0 0 0 0 0 0", {}, "error: Too few data fields in input file ( 13)."},
        {"empty line", "", {}, "error: Too few data fields in input file ( 0)."},
        {"only delimiters", " , ,", {}, "error: Too few data fields in input file ( 0)."},
        {"35 fields", fields35, {}, "ok"},
        {"36 fields", fields35 + " 0", {}, tooMany},
        {"counted 57", withQuotes(43), {}, "ok"},
        {"counted 58", withQuotes(44), {}, tooMany},
        {"counted 58, LA50 column", withQuotes(44), {.ExtraLA50 = true}, "ok"},
        {"counted 59, LA50 column", withQuotes(45), {.ExtraLA50 = true}, tooMany},
        {"counted 59, LA50 and file columns", withQuotes(45), {.ExtraLA50 = true, .ExtraParamFile = true}, "ok"},
        {"counted 59, aluminium columns", withQuotes(45), {.ExtraAlColumns = true}, "ok"},
        {"counted 60, aluminium columns", withQuotes(46), {.ExtraAlColumns = true}, tooMany},
        {"counted 61, all columns",
         withQuotes(47),
         {.ExtraLA50 = true, .ExtraParamFile = true, .ExtraAlColumns = true},
         "ok"},
        {"counted 62, all columns",
         withQuotes(48),
         {.ExtraLA50 = true, .ExtraParamFile = true, .ExtraAlColumns = true},
         tooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(SmallSystem(), c.options);
        ASSERT_EQ(Describe(session.Open(PlainFile({c.line}))), "ok");
        EXPECT_EQ(Describe(session.Next()), c.result);
        // The line is used up even when it is refused, so a caller that goes on would get the next
        // one.
        EXPECT_EQ(session.file.lineNumber, 4);
    }
}

TEST(ObservationFile, LinesTakenFirstAndParsedLaterReadAsGetData2ReadsThem) {
    // A reader that hands the lines on (a parallel run) parses them elsewhere, later: the same
    // observations, the same messages naming the same lines, a missing last line included.
    const std::vector<std::string> lines = {
        "S1 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
        "S2 15 10 -5 2e-8 2 0.01 0 0 0 0 0 0 0",
        "S3 15 10",
        "S4 NA 10 8 2e-8 2 0.01 0 0 0 0 0 0 0",
    };
    // The four lines cover a good one, one with a value problem, one that is too short and a
    // second value problem, so success, problem and failure are each met in turn.
    std::string text = PlainFile(lines);
    // Replaces the count of 4 by 5, so the file announces one observation more than it holds. This
    // works because the count is a single digit at the start of the text.
    text.replace(0, 1, "5");
    Session whole(SmallSystem());
    Session taken(SmallSystem());
    ASSERT_EQ(Describe(whole.Open(text)), "ok");
    ASSERT_EQ(Describe(taken.Open(text)), "ok");
    // The text and its number are both copied, since file.lineNumber moves on with each line
    // taken. ParseDataLine needs the number of its own line for its messages.
    std::vector<std::pair<std::string, int32_t>> raw;
    // Runs once more than there are lines: the absent fifth line is taken as an empty one without
    // failing, and only parsing it gives the message.
    for (std::size_t k = 0; k <= lines.size(); ++k) {
        std::string line;
        ASSERT_TRUE(NextDataLine(taken.file, line).Ok);
        raw.emplace_back(line, taken.file.lineNumber);
    }
    for (std::size_t k = 0; k < raw.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(raw[k].second));
        const Outcome expected = whole.Next();
        // Named as the other file, so that the messages compare.
        const Outcome parsed = ParseDataLine(raw[k].first, whole.file.name, raw[k].second, taken.options, taken.names,
                                             taken.system, taken.obs);
        EXPECT_EQ(Describe(parsed), Describe(expected));
        // The message and its place are kept separately in an Outcome, so file and line have to be
        // compared as well.
        EXPECT_EQ(parsed.Where(), expected.Where());
        if (!expected.Ok) continue;
        EXPECT_EQ(taken.obs.SampleLabel, whole.obs.SampleLabel);
        EXPECT_EQ(taken.obs.ValueProblem, whole.obs.ValueProblem);
        EXPECT_EQ(taken.obs.RunFlag, whole.obs.RunFlag);
        // All 40 entries are compared, including those that no column sets, so a difference in
        // what carries over would show.
        for (int16_t c = 1; c <= MaxObsTotal; ++c) EXPECT_EQ(taken.obs.ObsTotal[c], whole.obs.ObsTotal[c]) << c;
    }
    EXPECT_NE(whole.obs.ValueProblem.find("line 7, field 2"), std::string::npos) << whole.obs.ValueProblem;
}

TEST(ObservationFile, MissingDataLineGivesTheTooFewMessage) {
    Session session(SmallSystem());
    // The count says 2 and only one data line follows. Opening succeeds all the same, because the
    // count is not checked against the lines that are there.
    ASSERT_EQ(Describe(session.Open("2\ntitles\nunits\nS 15 10 8 2e-8 2 0.01 0 0 0 0 0 0 0\n")), "ok");
    ASSERT_EQ(Describe(session.Next()), "ok");
    EXPECT_EQ(Describe(session.Next()), "error: Too few data fields in input file ( 0).");
    EXPECT_EQ(session.file.lineNumber, 5);
}

TEST(InitData, SetsCompartmentSizesByFormatVersion) {
    struct Case {
        int16_t major, minor;
        bool current;
    };
    // Major and minor are tested separately. Of these cases the amounts are used for 3.10 and
    // 4.12; 4.5 has a high enough major but a minor below 10, and 2.10 the other way round, and
    // both get sizes of 1.
    const Case cases[] = {
        {3, 10, true}, {4, 12, true}, {3, 9, false}, {2, 10, false}, {4, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        ChemicalSystem system = SmallSystem();
        system.FormatMajor = c.major;
        system.FormatMinor = c.minor;
        Session session(std::move(system));
        // A file that announces no observations is valid, so the sizes can be checked without any
        // data line.
        ASSERT_EQ(Describe(session.Open(PlainFile({}))), "ok");
        const float bl = c.current ? 0.5f : 1.0f;
        // Only species 5 and 7, BL and CuBL, lie in the second compartment and change with the
        // format.
        const float expected[] = {1.0f, 1.0f, 1.0f, 1.0f, bl, 1.0f, bl};  // species 1..7
        for (int s = 1; s <= 7; ++s) {
            EXPECT_EQ(session.system.CompartmentSize[s], expected[s - 1]) << "species " << s;
        }
    }
}

TEST(InitData, ReadsTheObservationCount) {
    struct Case {
        const char* firstLine;
        int32_t count;
    };
    // Blanks, commas, tabs and a CR around the number are dropped. A form with a point or an
    // exponent is accepted as long as its value is whole, up to 2147483647, the largest 32-bit
    // count.
    const Case cases[] = {{"3", 3},
                          {"3.0", 3},
                          {" 7 ", 7},
                          {"7,,,", 7},
                          {"7\t", 7},
                          {"0", 0},
                          {"4\r", 4},
                          {"32768", 32768},
                          {"100000", 100000},
                          {"2147483647", 2147483647},
                          {"2.147483647e9", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        Session session(SmallSystem());
        ASSERT_EQ(Describe(session.Open(std::string(c.firstLine) + "\nt\nu\n")), "ok");
        EXPECT_EQ(session.file.ObsCount, c.count);
    }
}

TEST(InitData, RejectsFilesWithoutAUsableCount) {
    struct Case {
        const char* name;
        std::string content;
        bool windows;
        std::string result;
        // The line on which reading stopped. For a file that ends too early it is the line that
        // was due: 20 in the Windows layout, although that file has only four lines.
        int32_t lineNumber;
    };
    // A negative number is reported as negative even when it is also beyond 32 bits. Numbers that
    // a 64-bit integer cannot hold are printed as a double, and in quoted text control bytes and
    // bytes that are not valid text appear as question marks, so a binary file cannot disturb the
    // console.
    const Case cases[] = {
        {"empty file", "", false, "error: Input file ends before the number of observations.", 1},
        {"short Windows header", "3.0.0\r\n\r\n/*\r\n2\r\n", true,
         "error: Input file ends before the number of observations.", 20},
        {"negative count", "-3\nt\nu\n", false, "error: Number of observations in input file is negative (-3).", 1},
        {"count beyond 32 bits", "2147483648\nt\nu\n", false,
         "error: Number of observations in input file is greater than maximum (2147483648; at most "
         "2147483647).",
         1},
        {"count far beyond 32 bits", "1e10\nt\nu\n", false,
         "error: Number of observations in input file is greater than maximum (10000000000; at most "
         "2147483647).",
         1},
        {"count beyond 64 bits", "3e25\nt\nu\n", false,
         "error: Number of observations in input file is greater than maximum (3.0000000000000001e+25; "
         "at most 2147483647).",
         1},
        {"negative count beyond 32 bits", "-5000000000\nt\nu\n", false,
         "error: Number of observations in input file is negative (-5000000000).", 1},
        {"no number", "none\nt\nu\n", false,
         "error: Number of observations in input file is not a whole number: \"none\".", 1},
        {"not a whole number", "2.6\nt\nu\n", false,
         "error: Number of observations in input file is not a whole number: \"2.6\".", 1},
        // Trailing text is no count: the leading number would run 0, 2 or 7 observations.
        {"hexadecimal count", "0x14\nt\nu\n", false,
         "error: Number of observations in input file is not a whole number: \"0x14\".", 1},
        {"two numbers", "2 0\nt\nu\n", false,
         "error: Number of observations in input file is not a whole number: \"2 0\".", 1},
        {"a count and a word", " 7 samples\nt\nu\n", false,
         "error: Number of observations in input file is not a whole number: \"7 samples\".", 1},
        {"empty count line", "\nt\nu\n", false,
         "error: Number of observations in input file is not a whole number: \"\".", 1},
        {"bytes of another file", std::string("\x89PNG\x01\x02 \xff") + "\nt\n", false,
         "error: Number of observations in input file is not a whole number: \"?PNG?? ?\".", 1},
        {"Windows layout, count line holds text", std::string(19, '\n') + "Coastal survey\n", true,
         "error: Number of observations in input file is not a whole number: \"Coastal survey\".", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(SmallSystem(), {.WindowsInput = c.windows});
        // Not an assertion that stops, so the line number is still checked when the message
        // differs.
        EXPECT_EQ(Describe(session.Open(c.content)), c.result);
        EXPECT_EQ(session.file.lineNumber, c.lineNumber);
    }
}

TEST(InitData, RejectsAFileItCannotRead) {
    test::ScratchDir dir;
    const std::string folder = dir.Path("folder.inp");
    // A folder with the name of an input file: on some platforms a stream opens on a folder
    // without an error and fails only at the first read. The message has to be the same as for a
    // path that does not exist.
    std::filesystem::create_directories(folder);
    const std::string missing = dir.Path("no_such_file.inp");
    for (const std::string& path : {folder, missing}) {
        SCOPED_TRACE(path);
        ChemicalSystem system = SmallSystem();
        ObservationFile file;
        EXPECT_EQ(Describe(InitData(path, false, ResolveNames(system), system, file)),
                  "error: Cannot read input file " + path + ".");
    }
}

TEST(InitData, RejectsSystemsBeyondTheObservationTotals) {
    // H and Cu come first and X3, X4 and so on fill up to the wanted count, which has to be at
    // least 2.
    auto numbered = [](int count) {
        std::vector<SpeciesDef> components = {{"H"}, {"Cu"}};
        for (int c = 3; c <= count; ++c) components.push_back({"X" + std::to_string(c)});
        return components;
    };
    struct Case {
        const char* name;
        ChemicalSystem system;
        std::string result;
        // InitData checks every species, but a data line only those it uses. A fault in a species
        // that no column feeds is therefore found when opening and not when reading.
        bool lineChecksToo = true;  // the entry is one a data line touches
    };
    std::vector<Case> cases;
    {
        auto components = numbered(40);
        // Replaces X40, so the count stays at 40 and the biotic ligand sits in the last entry that
        // the totals have.
        components.back() = {"BL", 1};
        cases.push_back({"40 components", MakeSystem(components), "ok"});
    }
    cases.push_back({"41 components", MakeSystem(numbered(41)),
                     "error: Too many components for the observation totals: 41 (at most 40)."});
    cases.push_back({"40 components, no biotic ligand", MakeSystem(numbered(40)), "ok"});
    {
        // The biotic ligand named as a species beyond the components.
        std::vector<SpeciesDef> species;
        // Y41 to Y44 push BL to species 45. Reading runs up to BLIndex - 1, which here is 44 and
        // beyond the totals.
        for (int s = 41; s <= 44; ++s) species.push_back({"Y" + std::to_string(s)});
        species.push_back({"BL", 1});
        cases.push_back({"biotic ligand as species 45", MakeSystem(numbered(40), species),
                         "error: Too many component columns before the biotic ligand BL: 44 (at "
                         "most 40)."});
    }
    {
        // 40 component columns fit; the biotic-ligand total the driver sets would not.
        ChemicalSystem system = MakeSystem(numbered(40), {{"BL", 1}});
        // Here BLIndex - 1 is 40, so all the columns fit, and the separate check on the index of
        // the ligand has to refuse it.
        cases.push_back({"biotic ligand as species 41", std::move(system),
                         "error: BL is species 41, beyond the 40 observation totals."});
    }
    {
        std::vector<SpeciesDef> species;
        // Species 6 to 40 are fillers that put CuCl at 41. The system has just 5 components, so
        // only the index of the metal is out of range.
        for (int s = 6; s <= 40; ++s) species.push_back({"Y" + std::to_string(s)});
        species.push_back({"CuCl"});
        ChemicalSystem system = MakeSystem({{"H"}, {"Cu"}, {"DOC"}, {"Ca"}, {"BL", 1}}, species);
        system.MetalName = "CuCl";
        cases.push_back(
            {"metal as species 41", std::move(system), "error: CuCl is species 41, beyond the 40 observation totals."});
    }
    {
        ChemicalSystem system = SmallSystem();
        // Two compartments: a third one is not there even though the table could hold it.
        system.SpeciesType[4] = 2;
        cases.push_back({"component in compartment 3", std::move(system),
                         "error: Species Ca is in mass compartment 3, which does not exist."});
    }
    {
        ChemicalSystem system = SmallSystem();
        // Type -2 gives compartment -2 + 1 = -1. CuOH is species 6 and not a component of the
        // line, hence the false below.
        system.SpeciesType[6] = -2;
        cases.push_back({"species in compartment -1", std::move(system),
                         "error: Species CuOH is in mass compartment -1, which does not exist.", false});
    }
    // Not a constant reference, because each system gets its file name here and is then moved into
    // the Session. c.system must not be used after that.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault of the system is one of its parameter file, whatever line is read.
        c.system.DefinitionFile = "p.dat";
        // The expected place is the parameter file without a line, since no line of the
        // observation file is at fault.
        const std::string where = c.result == "ok" ? "" : "in p.dat";
        Session session(std::move(c.system));
        // With no data lines in the file, a failure can come only from the system.
        const Outcome opened = session.Open(PlainFile({}));
        EXPECT_EQ(Describe(opened), c.result);
        EXPECT_EQ(opened.Where(), where);
        // The data line checks the same, so that a caller that skipped InitData writes nothing.
        if (c.result != "ok" && c.lineChecksToo) {
            // Reads after the failed opening on purpose. The message about the system has to come
            // out and not one about an absent line, so the check must run before any total is
            // written.
            const Outcome read = session.Next();
            EXPECT_EQ(Describe(read), c.result);
            EXPECT_EQ(read.Where(), where);
        }
    }
}

}  // namespace
}  // namespace tkx
