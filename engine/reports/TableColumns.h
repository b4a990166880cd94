#pragma once
// The columns of the two result tables, described once from the solved state of an observation:
// per column its title, its unit, its value (or none, printed as NA) and the kind of cell. The
// main table (".sim": labels, mode, pH, the metal's dissolved, free, organic-bound and BL-bound
// amounts, DOC, humic share, component totals) and the detail table (".det": every species,
// organic-bound totals, solid phases, charge, ionic strength, temperature, sizes, iteration
// count, totals) each come in a text form and a sheet form, which differ in a few columns and
// values; the description of a form carries those differences, and the renderers (text tables,
// sheet cells, CSV) only draw what it holds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/OneBased.h"
#include "chemsys/ChemicalSystem.h"

namespace tkx {

/// What a table row needs of one observation, filled by the run driver.
struct ReportInput {
    const ChemicalSystem* System = nullptr;
    /// The observation's solved state.
    const ChemicalState* State = nullptr;
    /// MetalIndex, BLIndex, DOCIndex, BoundMetalIndex; 0 marks a name that was not found.
    const NamedIndices* Names = nullptr;
    /// The observation's labels as read; they must outlive the rows written from them.
    std::string_view SiteLabel, SampleLabel;
    /// Per-component totals of the observation, mol/L (DOC in mg/L); in toxicity mode the
    /// metal entry is the dissolved metal the search found.
    const Table1<double>* ObsTotal = nullptr;
    /// Humic share of the dissolved organic matter, 0..1.
    float HAFraction = 0;
    /// Temperature of the observation, K.
    float Temperature = 0;
    /// Computed solid amounts, per phase; nullptr prints NA.
    const Table1<double>* PhasePrecip = nullptr;
    /// Organic-bound part per species; nullptr = all 0 (no organic-matter model yet).
    const Table1<float>* OrgBound = nullptr;
    bool ToxMode = false, NotConverged = false, RunFlag = false, AlSolubility = false;
    /// Aluminium solubility results (/KSAL): dissolved effect fraction, precipitated
    /// aluminium (µg/L), particulate effect fraction.
    double DissEff = 0, PartAmount = 0, PartEff = 0;
    /// Water amount (L) and biotic-ligand mass (kg wet) of a file without mass compartments.
    float WaterAmount = 1.0f, BLMass = 1.0f;
};

/// The text form (fixed-width ".txt" tables), the sheet form (".xls" cells) or the data form
/// (CSV and workbooks: the sheet form's cells with every component total of the text form).
/// The sheet and data forms hold the labels without the observation file's quotes and padding.
enum class TableForm : uint8_t { Text, Sheet, Data };

/// How a data cell is drawn: a text, a number (or NA), or the pH (a fixed field in text).
enum class CellKind : uint8_t { Label, Number, PH };

/// One column of a table for one observation.
struct TableColumn {
    std::string Title;
    std::string Unit;
    /// The sheet's unit row has a cell here (the text unit row fills every column).
    bool UnitCell = true;
    CellKind Kind = CellKind::Number;
    /// The text of a label cell.
    std::string Text;
    /// The value of a number or pH cell; none prints NA. The text form of the main table holds
    /// every value already rounded to 32 bits, as it prints them.
    std::optional<double> Value;
    /// The value is a 32-bit quantity (a float, or printed through one): a decimal text of it
    /// needs only the float's shortest digits.
    bool Single = false;
    /// Width of the text cell, characters.
    int16_t Width = 0;
    /// The sheet's data cell uses the title font (the labels of the detail table).
    bool TitleFont = false;
};

/// The columns of one table row, in order, with what the form's title rows hold.
struct TableDescription {
    TableForm Form = TableForm::Text;
    /// The form has a unit row below the title row.
    bool UnitRow = true;
    std::vector<TableColumn> Columns;
};

/// The columns of the main table for one observation; empty when System, State or Names is missing.
/// modelpH is the shared pH variable, which the description updates and prints. Without titles
/// every Title and Unit is left empty (rows after the first need none).
TableDescription SimTableColumns(const ReportInput& in, TableForm form, float& modelpH, bool withTitles = true);

/// The columns of the detail table for one observation; empty when System, State or Names is missing.
/// Without titles every Title and Unit is left empty.
TableDescription DetTableColumns(const ReportInput& in, TableForm form, bool withTitles = true);

/// One cell of a row without what its column is: the text of a label cell, the value of a
/// number or pH cell (none prints NA). Label texts point into the ReportInput's labels.
struct CellValue {
    std::string_view Text;
    double Value = 0.0;
    bool Present = false;
};

/// Where a column's value comes from, found by the walk over a table's columns once per layout;
/// a row's values are then one step per column. The first ones read a table of the observation
/// at index A (NA beyond its end); the others need a few more steps (A and B their indices).
enum class ValueFrom : uint8_t {
    SpeciesConc,  // of species A
    ObsTotal,  // of component A
    RowValue,  // the observation's value A (RowValueIndex)
    CompartmentAmount,  // of compartment A
    // the end of the table reads
    None,  // no value: NA
    Text,  // the observation's text A: site label, sample label, mode word
    PH,  // updates the shared pH variable and prints it
    TotalOrFixed,  // of component A, or the solve's total of a fixed-activity component
    PhasePrecip,  // of phase A, NA beyond the table
    OrgMetal,  // organic-bound amount of component A, summed in 32 bits
    OrgTotal,  // organic-bound amount of component A, summed in 64 bits
    BoundPerMass,  // species A per biotic-ligand total of component B, nmol/gw; NA without sites
    DOC,  // total of component A, as mg/L of carbon
    PhaseAmount,  // of phase A
};

/// How many of the first sources read a table of the observation.
inline constexpr int kTableReads = static_cast<int>(ValueFrom::None);

/// The observation's values of ValueFrom::RowValue.
enum RowValueIndex : int16_t {
    kHAPercent,
    kDissEff,
    kPartMol,
    kPartEff,
    kTemperature,
    kWaterAmount,
    kBLMass,
    kRowValues
};

/// The observation's texts of ValueFrom::Text.
enum RowTextIndex : int16_t { kSiteText, kSampleText, kModeText, kRowTexts };

/// Which of the observation's flags a value needs to be printed (NA otherwise).
enum class ValueGate : uint8_t { Always, Available, RunFlag };

struct ValueStep {
    ValueFrom From = ValueFrom::None;
    ValueGate Gate = ValueGate::Always;
    /// The value is rounded to 32 bits (the text form of the main table).
    bool Round32 = false;
    int16_t A = 0, B = 0;
    /// A step that reads a table gives this many columns, from index A on.
    int16_t Count = 1;
};

/// The values of the main table's row, in the order of SimTableColumns' columns (the same walk
/// over the columns, without titles, units or texts of their own): `cells` holds them afterwards,
/// its storage reused. modelpH as for SimTableColumns.
void SimTableValues(const ReportInput& in, TableForm form, float& modelpH, std::vector<CellValue>& cells);

/// The values of the detail table's row, in the order of DetTableColumns' columns.
void DetTableValues(const ReportInput& in, TableForm form, std::vector<CellValue>& cells);

/// The values a description holds, in its column order (for renderers given a description).
void DescribedValues(const TableDescription& table, std::vector<CellValue>& cells);

/// The steps of a table's row, and what they read: per table the highest index (-1 for none,
/// the largest int16_t for one below 0, which is never read unchecked).
struct ValuePlan {
    std::vector<ValueStep> Steps;
    std::size_t Columns = 0;
    int16_t Highest[kTableReads] = {-1, -1, -1, -1};
};

/// What a table's columns are for a run: the titled description of the first row written with
/// the definition in force, kept and used for every later row's layout (titles, units, kinds,
/// widths, forms), with the steps that give a row's values; the description's values are those
/// of that row only. It is worked out again when the definition, the names, the aluminium
/// columns or the sizes of the definition's tables change. Cells holds the last row's values.
struct TableLayout {
    TableDescription Table;
    ValuePlan Plan;
    std::vector<CellValue> Cells;
    const ChemicalSystem* System = nullptr;
    const NamedIndices* Names = nullptr;
    bool AlSolubility = false;
    bool Made = false;
    /// The definition's sizes the steps were made for.
    int16_t NSpecies = 0, NComp = 0, NPhases = 0, NMass = 0, NBoundMetals = 0;
    bool HumicModelOn = false;
};

/// A row of a table: the layout's columns and the row's values, column for column.
struct TableRow {
    const TableDescription& Layout;
    std::span<const CellValue> Cells;
};

/// The layout fits the input's definition and form.
bool LayoutFits(const TableLayout& layout, const ReportInput& in, TableForm form);

/// Makes the layout of the main (detail) table from this input's description, when it does not
/// fit. modelpH is left as it was.
const TableDescription& SimLayout(TableLayout& layout, const ReportInput& in, TableForm form, float modelpH);
const TableDescription& DetLayout(TableLayout& layout, const ReportInput& in, TableForm form);

/// The row's values of the main (detail) table through the layout's steps, made first when the
/// layout does not fit, into the layout's Cells. modelpH as for SimTableValues.
TableRow SimRowValues(TableLayout& layout, const ReportInput& in, TableForm form, float& modelpH);
TableRow DetRowValues(TableLayout& layout, const ReportInput& in, TableForm form);

/// Highest component number of the sheet form's "T." columns of the main table (the data form
/// has them all).
inline constexpr int16_t kSheetLastTotal = 12;

}  // namespace tkx
