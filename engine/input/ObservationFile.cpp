#include "input/ObservationFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
    if (std::any_of(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }) &&
        !IsUtf8(line)) {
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

bool IsDelimiter(char ch, std::string_view delimiters) {
    return std::find(delimiters.begin(), delimiters.end(), ch) != delimiters.end();
}

// A data line split in one pass: its fields as views into it, split as FieldSplit splits (a
// run of delimiters is one split point, a quoted part keeps its delimiters and its quotes), of
// which the first fields.size() are stored; and the count CountFields gives.
struct SplitCounts {
    int Fields = 0;
    int Counted = 0;
};

template <std::size_t N>
SplitCounts SplitFields(std::string_view line, std::string_view delimiters, std::array<std::string_view, N>& fields) {
    SplitCounts counts;
    bool inQuotes = false;
    bool inDelimiters = false;
    std::size_t start = std::string_view::npos;
    auto endField = [&](std::size_t end) {
        if (static_cast<std::size_t>(counts.Fields) < N) {
            fields[static_cast<std::size_t>(counts.Fields)] = line.substr(start, end - start);
        }
        ++counts.Fields;
        start = std::string_view::npos;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '"') {
            if (inQuotes) ++counts.Counted;
            inQuotes = !inQuotes;
        } else if (!inQuotes && IsDelimiter(ch, delimiters)) {
            if (!inDelimiters) ++counts.Counted;
            inDelimiters = true;
            if (i + 1 == line.size()) --counts.Counted;
            if (start != std::string_view::npos) endField(i);
            continue;
        } else if (!inQuotes) {
            inDelimiters = false;
        }
        if (start == std::string_view::npos) start = i;
    }
    if (start != std::string_view::npos) endField(line.size());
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

Outcome CheckIndexFits(const ChemicalSystem& system, int16_t index) {
    if (index > MaxObsTotal) {
        return FailInDefinition(system, system.SpeciesName[index] + " is species " + std::to_string(index) +
                                            ", beyond the " + std::to_string(MaxObsTotal) + " observation totals.");
    }
    return {};
}

// Every entry of the observation totals that reading a line touches must exist.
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
    if (Outcome r = CheckIndexFits(system, names.MetalIndex); !r.Ok) return r;
    // The driver sets the biotic-ligand total, which may name a species beyond the components.
    if (Outcome r = CheckIndexFits(system, names.BLIndex); !r.Ok) return r;
    if (system.HumicModelOn) {
        if (Outcome r = CheckIndexFits(system, names.DOCIndex); !r.Ok) return r;
        for (int16_t i = 1; i <= NHumicSites; ++i) {
            if (Outcome r = CheckIndexFits(system, system.HumicSiteIndex[i]); !r.Ok) return r;
        }
    }
    return {};
}

Outcome ReadCount(ObservationFile& file, bool windowsInput, std::string* titleLine = nullptr);

}  // namespace

int CountFields(std::string_view line, std::string_view delimiters) {
    std::array<std::string_view, 0> none;
    return SplitFields(line, delimiters, none).Counted;
}

double FieldNumber(std::string_view field) {
    // The digits as a whole number w and a decimal scale: the value is w * 10^scale. When w is
    // at most 2^53 and |scale| at most 22, w and 10^|scale| are exact doubles and one product
    // or quotient rounds correctly, as the general parse does.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t kMostExact = uint64_t{1} << 53;
    constexpr int kMostDigits = 19;  // w stays within 64 bits
    const std::size_t n = field.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    auto isDigit = [&](std::size_t at) { return at < n && field[at] >= '0' && field[at] <= '9'; };
    uint64_t w = 0;
    int digits = 0;  // counted from the first one that is not a leading zero
    int scale = 0;
    bool any = false;
    auto take = [&](char ch) {
        any = true;
        const auto d = static_cast<uint64_t>(ch - '0');
        if (w == 0 && d == 0) return true;
        if (++digits > kMostDigits) return false;
        w = w * 10 + d;
        return true;
    };
    for (; isDigit(i); ++i) {
        if (!take(field[i])) return LeadingNumber(field);
    }
    if (i < n && field[i] == '.') {
        for (++i; isDigit(i); ++i) {
            if (!take(field[i])) return LeadingNumber(field);
            --scale;
        }
    }
    // No digits (a blank or tab first, a word, a lone sign or point): the general rule decides.
    if (!any) return LeadingNumber(field);
    if (i < n && (field[i] == 'e' || field[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (field[j] == '+' || field[j] == '-')) {
            negativeExponent = field[j] == '-';
            ++j;
        }
        int exponent = 0;
        int exponentDigits = 0;
        for (; isDigit(j); ++j) {
            if (++exponentDigits > 4) return LeadingNumber(field);
            exponent = exponent * 10 + (field[j] - '0');
        }
        // An "e" without digits is trailing text.
        if (exponentDigits > 0) scale += negativeExponent ? -exponent : exponent;
    }
    if (w > kMostExact || scale < -22 || scale > 22) return LeadingNumber(field);
    double value = 0.0;
    if (w != 0) {
        value = static_cast<double>(w);
        if (scale > 0) value *= kPowers[scale];
        if (scale < 0) value /= kPowers[-scale];
    }
    return negative ? -value : value;
}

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
    const SplitCounts split = SplitFields(line, kDelimiters, fields);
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
    auto number = [&](int i) { return FieldNumber(field(i)); };
    // The first value that no water can have makes the observation incomplete.
    obs.ValueProblem.clear();
    auto refuse = [&](int i, std::string_view what, const char* reason) {
        if (!obs.ValueProblem.empty()) return;
        obs.ValueProblem = "in " + file.name + ", line " + std::to_string(file.lineNumber) + ", field " +
                           std::to_string(i) + " (" + std::string(what) + "): " + std::string(field(i)) + " " + reason +
                           "; the observation is reported as Incomplete.";
    };
    auto checkFinite = [&](int i, std::string_view what, double stored) {
        if (!std::isfinite(stored)) refuse(i, what, "is beyond the range of numbers");
    };
    // A measured value that is missing ("NA", "n/a", no field at all) is no 0.
    auto checkNumber = [&](int i, std::string_view what) {
        if (i > n) {
            if (obs.ValueProblem.empty()) {
                obs.ValueProblem = "in " + file.name + ", line " + std::to_string(file.lineNumber) + ", field " +
                                   std::to_string(i) + " (" + std::string(what) +
                                   "): missing; the observation is reported as Incomplete.";
            }
        } else if (!StartsWithNumber(field(i))) {
            refuse(i, what, "holds no number");
        }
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
    checkNumber(next, "temperature");
    if (kKelvinOffset + number(next) <= 0.0) {
        refuse(next, "temperature", "deg C is at or below absolute zero");
    }
    obs.ObsTemperature = static_cast<float>(kKelvinOffset + number(next));
    checkFinite(next++, "temperature", obs.ObsTemperature);
    checkNumber(next, "humic share");
    obs.HAFraction = static_cast<float>(number(next) / 100.0);
    checkFinite(next++, "humic share", obs.HAFraction);

    const int componentCount = ComponentFieldCount(system, names);
    double pHField = 0.0;
    for (int c = 1; c <= componentCount; ++c) {
        const std::string_view what = c == 1 ? std::string_view("pH") : std::string_view(system.SpeciesName[c]);
        checkNumber(next, what);
        const double f = number(next);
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
        checkNumber(next, "LA50");
        obs.LA50Value = number(next);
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
        checkNumber(next, "DISS_A");
        obs.DissA = number(next);
        checkFinite(next++, "DISS_A", obs.DissA);
        checkNumber(next, "PART_HI");
        obs.PartHI = number(next);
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
    const SplitCounts counts = SplitFields(line, kDelimiters, first);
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
        const SplitCounts counts = SplitFields(line, kDelimiters, first);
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
                numbers.push_back(FieldNumber(first[i]));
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
