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

/// The values of the main table's row, in the order of SimTableColumns' columns (the same walk
/// over the columns, without titles, units or texts of their own): `cells` is cleared and its
/// storage reused. modelpH as for SimTableColumns.
void SimTableValues(const ReportInput& in, TableForm form, float& modelpH, std::vector<CellValue>& cells);

/// The values of the detail table's row, in the order of DetTableColumns' columns.
void DetTableValues(const ReportInput& in, TableForm form, std::vector<CellValue>& cells);

/// The values a description holds, in its column order (for renderers given a description).
void DescribedValues(const TableDescription& table, std::vector<CellValue>& cells);

/// What a table's columns are for a run: the titled description of the first row written with
/// the definition in force, kept and used for every later row's layout (titles, units, kinds,
/// widths, forms); its values are those of that row only. It is worked out again when the
/// definition, the names or the aluminium columns change (a column count that differs from the
/// row's values also tells).
struct TableLayout {
    TableDescription Table;
    const ChemicalSystem* System = nullptr;
    const NamedIndices* Names = nullptr;
    bool AlSolubility = false;
    bool Made = false;
};

/// The layout fits the input's definition and form.
bool LayoutFits(const TableLayout& layout, const ReportInput& in, TableForm form);

/// Makes the layout of the main (detail) table from this input's description, when it does not
/// fit. modelpH is left as it was.
const TableDescription& SimLayout(TableLayout& layout, const ReportInput& in, TableForm form, float modelpH);
const TableDescription& DetLayout(TableLayout& layout, const ReportInput& in, TableForm form);

/// Highest component number of the sheet form's "T." columns of the main table (the data form
/// has them all).
inline constexpr int16_t kSheetLastTotal = 12;

}  // namespace tkx
