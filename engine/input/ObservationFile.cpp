#include "input/ObservationFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <string>
#include <system_error>

#include "base/Math.h"
#include "chemsys/Text.h"
#include "formats/CodePage.h"

namespace tkx {

namespace {

constexpr std::string_view kDelimiters = " ,";
constexpr int kMinDataFields = 14;
constexpr int kMaxCountedFields = 57;
// Observation numbers are 32-bit; nothing on the reading path grows with the count.
constexpr int32_t kMaxObsCount = INT32_MAX;
// Lines before the count, and between the count and the first data line, per layout.
constexpr int kWindowsLinesBeforeCount = 19;
constexpr int kWindowsLinesAfterCount = 3;
constexpr int kPlainLinesAfterCount = 2;

constexpr double kToxicityRequest = -990.0;
// The observation temperature in kelvin is this plus the value in deg C.
constexpr double kKelvinOffset = 273.0;
// The pH values a water sample can have.
constexpr double kLowestPH = 0.0;
constexpr double kHighestPH = 14.0;
// More of a component than any water holds, mol per unit of its compartment: such a total is a
// value typed into the wrong column or unit, and a solve from it overflows.
constexpr double kMostTotal = 10.0;
// The DOC field of the organic-matter model in mg/L, as the organic matter in g/L it becomes.
constexpr double kOrganicMatterPerDOC = 0.001 * 2.0;
constexpr double kStartingMetalTotal = 1e-8;
constexpr double kStartingHumicSiteTotal = 1e-4;

Outcome Fail(std::string message) { return Failure(std::move(message), ObservationFileCode::Unreadable); }

// A failure of the chemical system rather than of the observation file: it names the parameter
// file the system was read from.
Outcome FailInDefinition(const ChemicalSystem& system, std::string message) {
    return FailureIn(std::move(message), system.DefinitionFile, 0, ParameterFileCode::Unfit);
}

// A failure of a data line: the file and the line's number.
struct LineSite {
    const std::string& name;
    int32_t lineNumber;
};
Outcome FailAt(const LineSite& file, std::string message) {
    return FailureIn(std::move(message), file.name, file.lineNumber, ObservationFileCode::Invalid);
}
// A failure of the line read last.
Outcome FailAt(const ObservationFile& file, std::string message) {
    return FailAt(LineSite{file.name, file.lineNumber}, std::move(message));
}

// The console line of a value that makes the observation incomplete: the file, the line, the
// field, what the field holds and what is wrong with it.
std::string ValueProblemText(const LineSite& file, int field, std::string_view what, std::string_view problem) {
    return "in " + file.name + ", line " + std::to_string(file.lineNumber) + ", field " + std::to_string(field) + " (" +
           std::string(what) + "): " + std::string(problem) + "; the observation is reported as Incomplete.";
}

// A line as a message may show it: its first 40 bytes, each character other than printable
// ASCII as one ? (the line is UTF-8).
std::string Shown(const std::string& line) {
    const std::string trimmed = Trim(line.substr(0, 40));
    std::string text;
    for (char ch : trimmed) {
        if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) continue;  // continues a character
        text += ch < ' ' || ch > '~' ? '?' : ch;
    }
    return text;
}

// A whole number as digits while it fits 64 bits, beyond that in exponent form.
std::string WholeNumberText(double value) {
    if (std::fabs(value) < 1e18) return std::to_string(static_cast<long long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string CannotRead(const std::string& name) { return "Cannot read input file " + name + "."; }

std::istream& Source(ObservationFile& file) {
    return file.inMemory ? static_cast<std::istream&>(file.text) : static_cast<std::istream&>(file.stream);
}

// Reads one line into `line` as UTF-8 without its line end (CR LF, LF or CR); the line number advances
// even at the end of the file, so that it names the line that was due. The stream is read up to
// each LF in one step; the rare line that holds a CR before its end is handed out in parts.
bool NextLine(ObservationFile& file, std::string& line) {
    ++file.lineNumber;
    if (file.pendingAt < file.pending.size()) {
        const std::string_view rest = std::string_view(file.pending).substr(file.pendingAt);
        const auto cr = rest.find('\r');
        line.assign(rest.substr(0, cr));
        file.pendingAt = cr == std::string_view::npos ? file.pending.size() : file.pendingAt + cr + 1;
        // A CR that was the last character before the LF ended its line with it (CR LF).
        if (file.pendingAt == file.pending.size()) {
            file.pending.clear();
            file.pendingAt = 0;
        }
        return true;
    }
    if (!std::getline(Source(file), line)) return false;
    // A line whose bytes are not UTF-8 was written in Windows-1252 (labels from Windows programs).
    if (!IsUtf8(line)) {
        line = Windows1252ToUtf8(line);
    }
    const auto cr = line.find('\r');
    if (cr == std::string::npos) return true;
    if (cr + 1 < line.size()) {
        file.pending.assign(line, cr + 1);
        file.pendingAt = 0;
    }
    line.resize(cr);
    return true;
}

// What a character is to the splitter of fields.
enum CharClass : uint8_t { kOrdinary = 0, kDelimiter = 1, kQuote = 2 };
using CharClasses = std::array<uint8_t, 256>;

constexpr CharClasses ClassesOf(std::string_view delimiters) {
    CharClasses classes{};
    for (char ch : delimiters) classes[static_cast<unsigned char>(ch)] = kDelimiter;
    // A double quote opens a quoted part even when it is listed among the delimiters.
    classes[static_cast<unsigned char>('"')] = kQuote;
    return classes;
}

constexpr CharClasses kReaderClasses = ClassesOf(kDelimiters);

// Eight bytes of a line as one word, the first byte lowest; the reader's delimiters are found a
// word at a time where words are little-endian.
constexpr bool kWordScan = std::endian::native == std::endian::little;
constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t WordAt(const char* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The position of the first byte at or after i that is a reader's delimiter or a quote (the
// line's size when none is). A word is searched for its first byte below '-', which the blank,
// the comma and the quote are: (x - 0x2D..) & ~x marks it exactly (the bytes above it may be
// marked by its borrow), and the table tells whether it ends the run.
std::size_t EndOfOrdinaryRun(const char* text, std::size_t i, std::size_t size) {
    constexpr uint64_t kBelowDash = kLowBits * static_cast<unsigned char>('-');
    while (size - i >= 8) {
        const uint64_t word = WordAt(text + i);
        const uint64_t low = (word - kBelowDash) & ~word & kHighBits;
        if (low == 0) {
            i += 8;
            continue;
        }
        i += static_cast<std::size_t>(std::countr_zero(low)) / 8;
        if (kReaderClasses[static_cast<unsigned char>(text[i])] != kOrdinary) return i;
        ++i;
    }
    while (i < size && kReaderClasses[static_cast<unsigned char>(text[i])] == kOrdinary) ++i;
    return i;
}

// The position of the first byte at or after i that is no reader's delimiter (the line's size
// when all are); eight blanks, the padding of aligned columns, at a time.
std::size_t EndOfDelimiterRun(const char* text, std::size_t i, std::size_t size) {
    constexpr uint64_t kBlanks = kLowBits * static_cast<unsigned char>(' ');
    while (size - i >= 8 && WordAt(text + i) == kBlanks) i += 8;
    while (i < size && kReaderClasses[static_cast<unsigned char>(text[i])] == kDelimiter) ++i;
    return i;
}

// A data line split in one pass: its fields as views into it, split as FieldSplit splits (a
// run of delimiters is one split point, a quoted part keeps its delimiters and its quotes), of
// which the first fields.size() are stored; and the count CountFields gives. That count grows
// at the first delimiter of a run and at each closing quote; a quote does not end a run, so a
// run that follows a field of quoted parts only does not count. A delimiter that ends the line
// is taken back. The line is taken in runs: a run of delimiters, a quoted part up to its
// closing quote, a run of other characters.
template <bool ReaderDelimiters, std::size_t N>
LineCounts SplitFields(std::string_view line, const CharClasses& classes, std::array<std::string_view, N>& fields) {
    constexpr bool kByWords = ReaderDelimiters && kWordScan;
    LineCounts counts;
    const char* const text = line.data();
    const std::size_t size = line.size();
    auto classAt = [&](std::size_t i) { return classes[static_cast<unsigned char>(text[i])]; };
    bool inDelimiters = false;
    bool inField = false;
    std::size_t start = 0;
    auto endField = [&](std::size_t end) {
        if (static_cast<std::size_t>(counts.Fields) < N) {
            fields[static_cast<std::size_t>(counts.Fields)] = std::string_view(text + start, end - start);
        }
        ++counts.Fields;
        inField = false;
    };
    std::size_t i = 0;
    while (i < size) {
        const uint8_t kind = classAt(i);
        if (kind == kDelimiter) {
            if (!inDelimiters) ++counts.Counted;
            inDelimiters = true;
            if (inField) endField(i);
            ++i;
            if (i < size && classAt(i) == kDelimiter) {
                if constexpr (kByWords) {
                    i = EndOfDelimiterRun(text, i + 1, size);
                } else {
                    do ++i;
                    while (i < size && classAt(i) == kDelimiter);
                }
            }
            if (i == size) --counts.Counted;
            continue;
        }
        if (!inField) {
            start = i;
            inField = true;
        }
        if (kind == kQuote) {
            const void* close = std::memchr(text + i + 1, '"', size - i - 1);
            // A quoted part left open runs to the end of the line.
            if (close == nullptr) break;
            ++counts.Counted;
            i = static_cast<std::size_t>(static_cast<const char*>(close) - text) + 1;
            continue;
        }
        inDelimiters = false;
        if constexpr (kByWords) {
            i = EndOfOrdinaryRun(text, i + 1, size);
        } else {
            do ++i;
            while (i < size && classAt(i) == kOrdinary);
        }
    }
    if (inField) endField(size);
    return counts;
}

// Components read from a data line: those before the biotic ligand, or all of them when the
// parameter file names no biotic-ligand component.
int ComponentFieldCount(const ChemicalSystem& system, const NamedIndices& names) {
    return names.BLIndex > 0 ? names.BLIndex - 1 : system.NComp;
}

// The compartment of species s, or 0 when its type points outside the compartment table.
int CompartmentOf(const ChemicalSystem& system, int s) {
    const int k = system.SpeciesType[s] + 1;
    return k >= 1 && k <= system.NMass ? k : 0;
}

std::string NoSuchCompartment(const ChemicalSystem& system, int s) {
    return "Species " + system.SpeciesName[s] + " is in mass compartment " + std::to_string(system.SpeciesType[s] + 1) +
           ", which does not exist.";
}

// The failure of a named entry beyond the observation totals.
Outcome IndexBeyondTotals(const ChemicalSystem& system, int16_t index) {
    return FailInDefinition(system, system.SpeciesName[index] + " is species " + std::to_string(index) + ", beyond the " +
                                        std::to_string(MaxObsTotal) + " observation totals.");
}

// Every entry of the observation totals that reading a line touches must exist. It runs for
// every line, so passing builds no outcome but the one returned.
Outcome CheckCapacity(const ChemicalSystem& system, const NamedIndices& names) {
    if (system.NComp > MaxObsTotal) {
        return FailInDefinition(
            system, "Too many components for the observation totals: " + std::to_string(system.NComp) + " (at most " +
                        std::to_string(MaxObsTotal) + ").");
    }
    const int count = ComponentFieldCount(system, names);
    if (count > MaxObsTotal) {
        return FailInDefinition(system, "Too many component columns before the biotic ligand " + system.BLName + ": " +
                                            std::to_string(count) + " (at most " + std::to_string(MaxObsTotal) + ").");
    }
    for (int c = 1; c <= count; ++c) {
        if (CompartmentOf(system, c) == 0) {
            return FailInDefinition(system, NoSuchCompartment(system, c));
        }
    }
    if (names.MetalIndex > MaxObsTotal) return IndexBeyondTotals(system, names.MetalIndex);
    // The driver sets the biotic-ligand total, which may name a species beyond the components.
    if (names.BLIndex > MaxObsTotal) return IndexBeyondTotals(system, names.BLIndex);
    if (system.HumicModelOn) {
        if (names.DOCIndex > MaxObsTotal) return IndexBeyondTotals(system, names.DOCIndex);
        for (int16_t i = 1; i <= NHumicSites; ++i) {
            const int16_t site = system.HumicSiteIndex[i];
            if (site > MaxObsTotal) return IndexBeyondTotals(system, site);
        }
    }
    return {};
}

Outcome ReadCount(ObservationFile& file, bool windowsInput, std::string* titleLine = nullptr);

}  // namespace

int CountFields(std::string_view line, std::string_view delimiters) {
    std::array<std::string_view, 0> none;
    const CharClasses classes = ClassesOf(delimiters);
    return SplitFields<false>(line, classes, none).Counted;
}

LineCounts SplitDataLine(std::string_view line, std::array<std::string_view, MaxDataFields>& fields) {
    return SplitFields<true>(line, kReaderClasses, fields);
}

namespace {

// The general parse, for the texts the direct one leaves to it.
FieldValue GeneralFieldValue(std::string_view field) { return {LeadingNumber(field), StartsWithNumber(field)}; }

inline FieldValue FieldValueOf(std::string_view field) {
    // The digits as a whole number w and a decimal scale: the value is w * 10^scale. When w is
    // at most 2^53 and |scale| at most 22, w and 10^|scale| are exact doubles and one product
    // or quotient rounds correctly, as the general parse does; any other text goes to it.
    constexpr uint64_t kMostExact = uint64_t{1} << 53;
    constexpr std::ptrdiff_t kMostDigits = 19;  // w stays within 64 bits
    constexpr std::ptrdiff_t kMostExponentDigits = 4;
    constexpr int kMostScale = 22;
    auto general = [field] { return GeneralFieldValue(field); };
    const char* p = field.data();
    const char* const end = p + field.size();
    // The digit a character stands for; 10 or more for any other character.
    auto digit = [](char ch) { return static_cast<unsigned>(static_cast<unsigned char>(ch)) - unsigned{'0'}; };
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t w = 0;
    const char* const whole = p;
    for (unsigned d = 0; p < end && (d = digit(*p)) < 10; ++p) w = w * 10 + d;
    std::ptrdiff_t digits = p - whole;
    std::ptrdiff_t scale = 0;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        for (unsigned d = 0; p < end && (d = digit(*p)) < 10; ++p) w = w * 10 + d;
        scale = fraction - p;
        digits += p - fraction;
    }
    // No digits (a blank or tab first, a word, a lone sign or point), or more than w holds.
    if (digits == 0 || digits > kMostDigits) return general();
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '+' || *q == '-')) {
            negativeExponent = *q == '-';
            ++q;
        }
        const char* const exponentDigits = q;
        std::ptrdiff_t exponent = 0;
        for (unsigned d = 0; q < end && (d = digit(*q)) < 10; ++q) {
            if (q - exponentDigits == kMostExponentDigits) return general();
            exponent = exponent * 10 + d;
        }
        // An "e" without digits is trailing text.
        scale += negativeExponent ? -exponent : exponent;
    }
    if (w > kMostExact || scale < -kMostScale || scale > kMostScale) return general();
    double value = 0.0;
    if (w != 0) {
        value = static_cast<double>(w);
        if (scale > 0) value *= kExactPowersOfTen[scale];
        if (scale < 0) value /= kExactPowersOfTen[-scale];
    }
    return {negative ? -value : value, true};
}

}  // namespace

FieldValue ReadFieldNumber(std::string_view field) { return FieldValueOf(field); }

double FieldNumber(std::string_view field) { return FieldValueOf(field).Value; }

namespace {

// What reading a file or a text of observations starts with: where reading stands reset, the
// system checked against the observation totals and its compartment sizes set.
Outcome StartReading(const std::string& name, const NamedIndices& names, ChemicalSystem& system,
                     ObservationFile& file) {
    file.name = name;
    file.lineNumber = 0;
    file.ObsCount = 0;
    file.pending.clear();
    file.pendingAt = 0;
    if (Outcome r = CheckCapacity(system, names); !r.Ok) return r;
    return SetCompartmentSizes(system);
}

}  // namespace

Outcome InitData(const std::string& inputFile, bool windowsInput, const NamedIndices& names, ChemicalSystem& system,
                 ObservationFile& file) {
    if (Outcome r = StartReading(inputFile, names, system, file); !r.Ok) return r;

    // A folder opens as a stream on some systems and only fails at the first read.
    std::error_code ec;
    if (std::filesystem::is_directory(inputFile, ec)) return Fail(CannotRead(inputFile));
    file.inMemory = false;
    file.stream.close();
    file.stream.clear();
    file.stream.open(inputFile, std::ios::in | std::ios::binary);
    if (!file.stream.is_open()) return Fail(CannotRead(inputFile));
    return ReadCount(file, windowsInput);
}

Outcome InitDataText(const std::string& name, std::string text, bool windowsInput, bool numberRows,
                     const NamedIndices& names, ChemicalSystem& system, ObservationFile& file) {
    if (Outcome r = StartReading(name, names, system, file); !r.Ok) return r;
    file.inMemory = true;
    file.text.clear();
    file.text.str(std::move(text));
    Outcome counted = ReadCount(file, windowsInput);
    if (counted.Ok && numberRows) file.lineNumber = 0;
    return counted;
}

namespace {

// The header of the layout and the observation count, from the start of the file; the plain
// layout's title line (the line after the count) goes to titleLine when one is given.
Outcome ReadCount(ObservationFile& file, bool windowsInput, std::string* titleLine) {
    const std::string& inputFile = file.name;
    std::string line;
    if (windowsInput) {
        for (int i = 0; i < kWindowsLinesBeforeCount; ++i) NextLine(file, line);
    }
    if (!NextLine(file, line)) {
        if (Source(file).bad()) return Fail(CannotRead(inputFile));
        return FailAt(file, "Input file ends before the number of observations.");
    }
    // The count must be a whole number alone on its line: a count line that is not one (a wrong
    // file, or the wrong line, "0x14", "2 0") would otherwise run the wrong number of observations
    // and look like success. Blanks, tabs and commas after it are what spreadsheets leave.
    const double written = LeadingNumber(line);
    if (!StartsWithNumber(line) || AfterLeadingNumber(line).find_first_not_of(" \t,") != std::string_view::npos ||
        written != std::nearbyint(written)) {
        return FailAt(file, "Number of observations in input file is not a whole number: \"" + Shown(line) + "\".");
    }
    // Compared before rounding to 32 bits, which would clamp a larger count to the maximum.
    if (written < 0) {
        return FailAt(file, "Number of observations in input file is negative (" + WholeNumberText(written) + ").");
    }
    if (written > kMaxObsCount) {
        return FailAt(file, "Number of observations in input file is greater than maximum (" +
                                WholeNumberText(written) + "; at most " + std::to_string(kMaxObsCount) + ").");
    }
    file.ObsCount = RoundToInt32(written);
    const int skip = windowsInput ? kWindowsLinesAfterCount : kPlainLinesAfterCount;
    for (int i = 0; i < skip; ++i) {
        NextLine(file, line);
        if (i == 0 && !windowsInput && titleLine != nullptr) *titleLine = line;
    }
    return {};
}

}  // namespace

Outcome SetCompartmentSizes(ChemicalSystem& system) {
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        if (CompartmentOf(system, s) == 0) {
            return FailInDefinition(system, NoSuchCompartment(system, s));
        }
    }
    // Old parameter files give every species a compartment size of 1.
    const bool current = IsCurrentFormat(system);
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        system.CompartmentSize[s] =
            current ? static_cast<float>(system.CompartmentAmount[CompartmentOf(system, s)]) : 1.0f;
    }
    return {};
}

Outcome NextDataLine(ObservationFile& file, std::string& line) {
    if (!NextLine(file, line)) {
        if (Source(file).bad()) return Fail(CannotRead(file.name));
        line.clear();  // A missing line reads as a line without fields.
    }
    return {};
}

Outcome GetData2(ObservationFile& file, const InputOptions& options, const NamedIndices& names,
                 const ChemicalSystem& system, Observation& obs) {
    if (Outcome r = NextDataLine(file, file.line); !r.Ok) return r;
    return ParseDataLine(file.line, file.name, file.lineNumber, options, names, system, obs);
}

Outcome ParseDataLine(std::string_view line, const std::string& fileName, int32_t lineNumber,
                      const InputOptions& options, const NamedIndices& names, const ChemicalSystem& system,
                      Observation& obs) {
    // Checked per line as well: under the parameter-file column the system may have been reread.
    if (Outcome r = CheckCapacity(system, names); !r.Ok) return r;
    const LineSite file{fileName, lineNumber};

    int maxCounted = kMaxCountedFields;
    if (options.ExtraLA50) maxCounted += 1;
    if (options.ExtraParamFile) maxCounted += 1;
    if (options.ExtraAlColumns) maxCounted += 2;
    std::array<std::string_view, MaxDataFields> fields;
    const LineCounts split = SplitFields<true>(line, kReaderClasses, fields);
    if (split.Counted > maxCounted) return FailAt(file, "Too many data fields in input file.");
    const int n = split.Fields;
    if (n > MaxDataFields) return FailAt(file, "Too many data fields in input file.");
    if (n < kMinDataFields) {
        return FailAt(file, "Too few data fields in input file ( " + std::to_string(n) + ").");
    }
    // Field i counted from 1; beyond the line it reads as empty.
    auto field = [&](int i) -> std::string_view {
        return i <= n ? fields[static_cast<std::size_t>(i - 1)] : std::string_view{};
    };
    // The first value that no water can have makes the observation incomplete.
    obs.ValueProblem.clear();
    auto refuse = [&](int i, std::string_view what, const char* reason) {
        if (obs.ValueProblem.empty()) {
            obs.ValueProblem = ValueProblemText(file, i, what, std::string(field(i)) + " " + reason);
        }
    };
    auto checkFinite = [&](int i, std::string_view what, double stored) {
        if (!std::isfinite(stored)) refuse(i, what, "is beyond the range of numbers");
    };
    // The number of field i. A measured value that is missing ("NA", "n/a", no field at all) is no 0.
    auto number = [&](int i, std::string_view what) {
        if (i > n) {
            if (obs.ValueProblem.empty()) obs.ValueProblem = ValueProblemText(file, i, what, "missing");
            return 0.0;
        }
        const FieldValue read = FieldValueOf(field(i));
        if (!read.IsNumber) refuse(i, what, "holds no number");
        return read.Value;
    };

    int next = 1;
    if (options.WindowsInput) {
        obs.RunFlag = field(1).find('T') != std::string_view::npos;
        obs.SiteLabel.assign(field(2));
        obs.SampleLabel.assign(field(3));
        next = 4;
    } else {
        obs.RunFlag = true;
        obs.SampleLabel.assign(field(1));
        next = 2;
    }
    // At or below absolute zero: -273.15 deg C, and as the kelvin value is 273 + the field,
    // -273 already gives 0 K.
    const double kelvin = kKelvinOffset + number(next, "temperature");
    if (kelvin <= 0.0) refuse(next, "temperature", "deg C is at or below absolute zero");
    obs.ObsTemperature = static_cast<float>(kelvin);
    checkFinite(next++, "temperature", obs.ObsTemperature);
    obs.HAFraction = static_cast<float>(number(next, "humic share") / 100.0);
    checkFinite(next++, "humic share", obs.HAFraction);

    const int componentCount = ComponentFieldCount(system, names);
    double pHField = 0.0;
    for (int c = 1; c <= componentCount; ++c) {
        const std::string_view what = c == 1 ? std::string_view("pH") : std::string_view(system.SpeciesName[c]);
        const double f = number(next, what);
        if (c == 1) {
            pHField = f;
            if (!(f >= kLowestPH && f <= kHighestPH)) refuse(next, "pH", "is outside 0 to 14");
        }
        obs.ObsTotal[c] = f * system.CompartmentAmount[CompartmentOf(system, c)];
        checkFinite(next, what, obs.ObsTotal[c]);
        if (c > 1) {
            // The moles the field stands for (a field of sites per mass, such as the DOC of
            // a ligand model, times the site density); the metal's negative values are requests
            // or detection limits.
            const float density = system.SiteDensity[c];
            double amount = f * (density > 0.0f ? static_cast<double>(density) : 1.0);
            if (system.HumicModelOn && c == names.DOCIndex) amount *= kOrganicMatterPerDOC;
            const bool tooMuch = c == names.MetalIndex ? amount > kMostTotal : std::fabs(amount) > kMostTotal;
            if (tooMuch) refuse(next, what, "is a total above 10 mol/L, more than any water holds");
        }
        ++next;
    }

    if (options.ExtraLA50) {
        if (next > n) {
            return FailAt(file, "Must include a valid LA50 column in the input file to run in expert mode.");
        }
        obs.LA50Value = number(next, "LA50");
        checkFinite(next++, "LA50", obs.LA50Value);
        if (obs.LA50Value < 0.0 && obs.RunFlag) {
            return FailAt(file, "Must input valid LA50 to run in expert mode.");
        }
    }
    if (options.ExtraParamFile) {
        if (next > n || field(next).empty()) {
            return FailAt(file,
                          "You must include a valid parameter file in the input file to run in expert2 "
                          "mode.");
        }
        obs.ParamFileName.assign(field(next++));
    }
    if (options.ExtraAlColumns) {
        if (next + 1 > n) {
            return FailAt(file,
                          "Must include columns for DISS_A and PART_HI in the input file to run in expert "
                          "mode 3.");
        }
        obs.DissA = number(next, "DISS_A");
        checkFinite(next++, "DISS_A", obs.DissA);
        obs.PartHI = number(next, "PART_HI");
        checkFinite(next++, "PART_HI", obs.PartHI);
    }

    // Component 1 is given as pH; the conversion uses the field itself, not the stored total.
    if (componentCount >= 1) {
        obs.ObsTotal[1] = Pow(10.0, -pHField);
    }

    obs.ToxMode = false;
    if (names.MetalIndex >= 1 && obs.ObsTotal[names.MetalIndex] <= kToxicityRequest) {
        obs.ToxMode = true;
        obs.ObsTotal[names.MetalIndex] = kStartingMetalTotal;
    }

    if (system.HumicModelOn) {
        // DOC in mg/L becomes organic matter in g/L (twice the carbon).
        if (names.DOCIndex >= 1) {
            obs.ObsTotal[names.DOCIndex] = kOrganicMatterPerDOC * obs.ObsTotal[names.DOCIndex];
        }
        for (int16_t i = 1; i <= NHumicSites; ++i) {
            const int16_t site = system.HumicSiteIndex[i];
            if (site >= 1) obs.ObsTotal[site] = kStartingHumicSiteTotal;
        }
    }
    // Only a line that asks to be computed is told why it cannot be.
    if (!obs.RunFlag) obs.ValueProblem.clear();
    if (!obs.ValueProblem.empty()) obs.RunFlag = false;
    return {};
}

bool HasFrontEndTitleLine(const std::string& fileName) {
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) return false;
    std::ifstream in(fileName, std::ios::binary);
    // The count line, the description and then the column titles.
    constexpr int kTitleLine = kWindowsLinesBeforeCount + 3;
    std::string line;
    for (int i = 1; i <= kTitleLine && ReadTextLine(in, line); ++i) {
        if (i == kTitleLine) return Trim(line).starts_with("T_F");
    }
    return false;
}

const std::vector<std::string>& FrontEndTitles() {
    static const std::vector<std::string> titles = {"T_F",  "Site", "Sample", "Temp.", "HA",    "pH", "Cu", "DOC1",
                                                    "DOC2", "DOC3", "DOC4",   "Al",    "FeIII", "Ca", "Mg", "Na",
                                                    "K",    "SO4",  "Cl",     "DIC",   "PO4",   "BL2"};
    return titles;
}

namespace {

// A label as the line holds it, without its quotes and outer blanks.
std::string UnquotedLabel(std::string_view field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    return Trim(std::string(field));
}

// Every field of a line, split as the reader splits it.
std::vector<std::string_view> AllFields(std::string_view line) {
    std::array<std::string_view, MaxDataFields> first;
    const LineCounts counts = SplitFields<true>(line, kReaderClasses, first);
    std::vector<std::string_view> fields(first.begin(), first.begin() + std::min(counts.Fields, MaxDataFields));
    return fields;
}

}  // namespace

Outcome ReadObservationTable(const std::string& inputFile, bool windowsInput, ObservationTable& table) {
    table = ObservationTable{};
    ObservationFile file;
    file.name = inputFile;
    std::error_code ec;
    if (std::filesystem::is_directory(inputFile, ec)) return Fail(CannotRead(inputFile));
    file.stream.open(inputFile, std::ios::in | std::ios::binary);
    if (!file.stream.is_open()) return Fail(CannotRead(inputFile));
    // The plain layout's titles are on the line after the count.
    std::string titleLine;
    if (const Outcome counted = ReadCount(file, windowsInput, &titleLine); !counted.Ok) return counted;
    const int32_t count = file.ObsCount;
    std::string line;
    table.LabelColumns = windowsInput ? 3 : 1;
    std::vector<std::string> titles;
    if (windowsInput) {
        titles = FrontEndTitles();
    } else {
        for (std::string_view title : AllFields(titleLine)) titles.push_back(UnquotedLabel(title));
    }

    std::size_t width = 0;
    for (int32_t r = 1; r <= count; ++r) {
        if (!NextLine(file, line)) {
            if (Source(file).bad()) return Fail(CannotRead(inputFile));
            line.clear();
        }
        std::array<std::string_view, MaxDataFields> first;
        const LineCounts counts = SplitFields<true>(line, kReaderClasses, first);
        if (counts.Counted > kMaxCountedFields || counts.Fields > MaxDataFields) {
            return FailAt(file, "Too many data fields in input file.");
        }
        if (counts.Fields < kMinDataFields) {
            return FailAt(file, "Too few data fields in input file ( " + std::to_string(counts.Fields) + ").");
        }
        const std::size_t n = static_cast<std::size_t>(counts.Fields);
        std::vector<std::string>& labels = table.Labels.emplace_back();
        std::vector<double>& numbers = table.Numbers.emplace_back();
        for (std::size_t i = 0; i < n; ++i) {
            if (static_cast<int>(i) < table.LabelColumns) {
                labels.push_back(UnquotedLabel(first[i]));
            } else {
                numbers.push_back(FieldValueOf(first[i]).Value);
            }
        }
        width = std::max(width, n);
    }
    const std::size_t numberColumns =
        width > static_cast<std::size_t>(table.LabelColumns) ? width - static_cast<std::size_t>(table.LabelColumns) : 0;
    for (std::vector<double>& numbers : table.Numbers) numbers.resize(numberColumns, std::nan(""));
    if (width < static_cast<std::size_t>(table.LabelColumns)) width = static_cast<std::size_t>(table.LabelColumns);
    // Titles for every column, each once.
    for (std::size_t i = 0; i < width; ++i) {
        std::string title = i < titles.size() && !titles[i].empty() ? titles[i] : "Field " + std::to_string(i + 1);
        std::string unique = title;
        for (int k = 1; std::find(table.Titles.begin(), table.Titles.end(), unique) != table.Titles.end(); ++k) {
            unique = title + "." + std::to_string(k);
        }
        table.Titles.push_back(unique);
    }
    return {};
}

}  // namespace tkx
