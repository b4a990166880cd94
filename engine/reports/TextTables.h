#pragma once
// The text forms of the two result tables, one row per observation appended to an open stream:
// the main table (".sim.txt": labels, mode, pH, the metal's dissolved, free, organic-bound and
// BL-bound amounts, DOC, humic share, component totals) and the detail table (".det.txt": every
// species, organic-bound totals, solid phases, charge, ionic strength, temperature, sizes,
// iteration count, totals). Rows are fixed-width cells without separators (labels 22
// characters, main-table cells 15, detail-table cells 17), for example
//                   Site 1              Sample 1     Speciation         8.1000      1.500E-08 ...
// Missing values print "NA". Open the stream in binary mode: rows end with CR LF themselves.

#include <cstdint>
#include <ostream>
#include <string>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/OneBased.h"

namespace tkx {

/// What a table row needs of one observation, filled by the run driver.
struct ReportInput {
    const ChemicalSystem* System = nullptr;
    /// MetalIndex, BLIndex, DOCIndex, BoundMetalIndex; 0 marks a name that was not found.
    const NamedIndices* Names = nullptr;
    std::string SiteLabel, SampleLabel;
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

/// Appends the title and unit rows (observation 1 only) and the observation's row; modelpH is
/// the shared pH variable, which the writer updates and prints. Writes nothing when System or
/// Names is missing.
void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH);

/// Appends the title row (observation 1 only) and the observation's row of the detail table.
/// Writes nothing when System or Names is missing.
void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in);

/// The line end of every text output of the engine.
inline constexpr const char* kLineEnd = "\r\n";

}  // namespace tkx
