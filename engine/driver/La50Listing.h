#pragma once
// One line of the LA50 listing "tkx_la50.txt": the observation number and either the metal
// total of the search or the metal bound to the biotic ligand, optionally as logarithms or as
// the two aluminium target-effect values.

#include <cstdint>
#include <string>

#include "chemsys/ChemicalSystem.h"
#include "driver/Options.h"
#include "input/ObservationFile.h"

namespace tkx {

struct La50Row {
    int32_t ObsNumber = 0;
    bool RunFlag = false;
    bool AlTarget = false;
    /// Precipitated aluminium of the target-effect calculation, µg/L.
    double PartAmount = 0.0;
};

/// The listing line without its line end.
std::string La50Line(const La50Row& row, const ChemicalSystem& system, const ChemicalState& chem,
                     const NamedIndices& names, const Observation& obs, const RunSettings& settings);

}  // namespace tkx
