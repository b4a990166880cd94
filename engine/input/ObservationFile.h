#pragma once
// Reader of the observation input file: the water samples of one run, one data line each.
//
// Plain layout: line 1 the number of observations, lines 2 and 3 ignored, then one line per
// observation: sample label, temperature (deg C), humic share (%), then one value per component
// 1 .. BLIndex - 1 (component 1 is the pH), optionally followed by the expert columns; a data
// line holds 14 to 35 fields:
//   1
//   Sample Temp  HA pH  Cu    DOC1 DOC2 DOC3 DOC4 Al    FeIII Ca     Mg     ...
//   -      deg_C %  -   mol/L mg/L mg/L mg/L mg/L mol/L mol/L mol/L  mol/L  ...
//   S1     15    10 8.1 1e-8  2    2    2    2    1e-10 1e-10 0.0100 0.0515 ...
//
// Windows layout (written by the front end): lines 1-19 ignored, line 20 the count, lines 21-23
// ignored, then lines that start with the run flag and the site label:
//   "T","Site1               ","Sample1             ",       15.0000       10.0000 ...
//
// Fields are split at runs of blanks and commas; a quoted field keeps its quotes. Lines may end
// in CR LF, LF or CR; a line whose bytes are not UTF-8 is read as Windows-1252.

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/OneBased.h"
#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"

namespace tkx {

/// Entries 1..MaxObsTotal of the per-observation component totals.
inline constexpr int16_t MaxObsTotal = 40;
/// Most fields a data line may hold.
inline constexpr int MaxDataFields = 35;

/// The input-file options of a run.
struct InputOptions {
    /// Windows layout (the front end's file) instead of the plain layout.
    bool WindowsInput = false;
    /// An LA50 column follows the components.
    bool ExtraLA50 = false;
    /// A parameter-file column follows (after the LA50 column when both are on).
    bool ExtraParamFile = false;
    /// Two aluminium columns (DISS_A, PART_HI) come last.
    bool ExtraAlColumns = false;
};

/// Per-observation state. The driver keeps one across the run: entries a line does not set
/// (the biotic-ligand total, the components from BLIndex on) carry over to the next observation.
struct Observation {
    /// The observation may be computed.
    bool RunFlag = false;
    /// Labels as written in the file, quotes included.
    std::string SiteLabel;
    std::string SampleLabel;
    /// Temperature, K (273 + the value in deg C).
    float ObsTemperature = 0.0f;
    /// Humic share of the dissolved organic matter, as a fraction.
    float HAFraction = 0.0f;
    /// Component totals, entries 1..MaxObsTotal (mol per compartment; the DOC entry in g/L).
    Table1<double> ObsTotal{MaxObsTotal};
    /// A toxicity search was requested by the metal value (-990 or below).
    bool ToxMode = false;
    /// The LA50 column (ExtraLA50).
    double LA50Value = 0.0;
    /// The parameter-file column as written (ExtraParamFile).
    std::string ParamFileName;
    /// The aluminium columns (ExtraAlColumns).
    double DissA = 0.0;
    double PartHI = 0.0;
    /// Why the line's values cannot be computed although its run flag asks for it (a value
    /// that is not finite, a temperature at or below -273.15 deg C, a pH outside 0 to 14), as a
    /// console line naming the line and the field; empty when they can. RunFlag is then false.
    std::string ValueProblem;
};

/// The open observation file and where reading stands.
struct ObservationFile {
    std::ifstream stream;
    /// The lines of observations given in memory (InitDataText), read instead of stream.
    std::istringstream text;
    bool inMemory = false;
    std::string name;
    /// Number of the line read last (or, after the end of the file, of the line that was due).
    int32_t lineNumber = 0;
    /// Number of observations announced by the file.
    int32_t ObsCount = 0;
    /// The line read last, kept so that its room serves every line.
    std::string line;
    /// Lines read from the file with a line that ended in LF but held CR line ends as well:
    /// what follows its first CR, handed out from pendingAt on.
    std::string pending;
    std::size_t pendingAt = 0;
};

/// Opens the file, skips the header of the layout, reads ObsCount and sets CompartmentSize of
/// every species (1 for old-format parameter files). Rejects systems whose components or named
/// entries do not fit the observation totals. A failure of a line names the file and the line.
Outcome InitData(const std::string& inputFile, bool windowsInput, const NamedIndices& names, ChemicalSystem& system,
                 ObservationFile& file);

/// InitData on observation lines held in memory, in the layout of a file; name stands for the
/// file in messages. The line numbers of messages count from the first data line when
/// numberRows (line n is observation n).
Outcome InitDataText(const std::string& name, std::string text, bool windowsInput, bool numberRows,
                     const NamedIndices& names, ChemicalSystem& system, ObservationFile& file);

/// An observation file as a table: per data line its fields, labels without their quotes and
/// outer blanks, numbers as the reader reads them.
struct ObservationTable {
    /// Column titles: the title line's words (plain layout) or the front end's titles (Windows
    /// layout), "Field n" beyond them; a repeated title gets ".1", ".2", ... appended.
    std::vector<std::string> Titles;
    /// Number of label columns at the start (plain layout 1, Windows layout 3: run flag, site, sample).
    int LabelColumns = 0;
    /// Per row, the label columns' texts and the other columns' numbers (NaN where a line is shorter).
    std::vector<std::vector<std::string>> Labels;
    std::vector<std::vector<double>> Numbers;
};

/// Reads the whole file as a table; a line the reader would refuse (too few or too many
/// fields, a missing line) fails with its message, file and line.
Outcome ReadObservationTable(const std::string& inputFile, bool windowsInput, ObservationTable& table);

/// The titles of the front end's observation file, in field order.
const std::vector<std::string>& FrontEndTitles();

/// Sets CompartmentSize of every species from its compartment (1 for old-format parameter
/// files); fails, naming the parameter file, when a species is in no compartment of the file.
Outcome SetCompartmentSizes(ChemicalSystem& system);

/// Reads the next data line into obs; ObsTotal[1] is the hydrogen total, the first guess of its
/// activity. A line whose values no water can have is read, with RunFlag false and ValueProblem set.
Outcome GetData2(ObservationFile& file, const InputOptions& options, const NamedIndices& names,
                 const ChemicalSystem& system, Observation& obs);

/// The two steps of GetData2, for a reader that hands lines on to be parsed elsewhere: the next
/// data line as read (a missing line reads as an empty one; fails only when the file cannot be
/// read), its number then file.lineNumber ...
Outcome NextDataLine(ObservationFile& file, std::string& line);
/// ... and that line parsed into obs, its messages naming the file and the line number.
Outcome ParseDataLine(std::string_view line, const std::string& fileName, int32_t lineNumber,
                      const InputOptions& options, const NamedIndices& names, const ChemicalSystem& system,
                      Observation& obs);

/// A data line split into fields: how many it holds and CountFields's count.
struct LineCounts {
    int Fields = 0;
    int Counted = 0;
};

/// The fields of a data line as views into it, split at runs of blanks and commas, a quoted part
/// kept whole with its quotes; the first MaxDataFields are stored.
LineCounts SplitDataLine(std::string_view line, std::array<std::string_view, MaxDataFields>& fields);

/// The field count of the too-many test: quoted parts and delimiter runs counted, a delimiter
/// at the very end taken back. For fields split by single blanks it is one less than the fields.
int CountFields(std::string_view line, std::string_view delimiters);

/// The number at the start of a field, the same double as LeadingNumber gives; the usual forms
/// (up to 2^53 as digits, a decimal exponent within 22) are computed directly, which is exact
/// for them, and every other text goes through LeadingNumber.
double FieldNumber(std::string_view field);

/// A field's number and whether the field starts with one (StartsWithNumber), read in one pass.
struct FieldValue {
    double Value = 0.0;
    bool IsNumber = false;
};
FieldValue ReadFieldNumber(std::string_view field);

/// True when the file has the title line of the front end's layout (first field "T_F") where
/// that layout has it; for the hint to add /W when the file is read in the plain layout.
bool HasFrontEndTitleLine(const std::string& fileName);

}  // namespace tkx
