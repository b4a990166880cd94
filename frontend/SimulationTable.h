#pragma once

#include <array>
#include <string>

namespace tkx {

/// How the results of a simulation choice are imported into the output grid.
enum class ResultKind {
    Speciation,  ///< one value of the main table copied (free metal)
    EC,  ///< EC50, EC20 and EC10 from the dissolved metal
    ECL,  ///< ECL from the dissolved metal
    Criteria  ///< FAV, CMC and CCC from the criteria sheet
};

/// One entry of the simulation list: what it runs and how its results come back.
struct Simulation {
    std::string ListItem;  ///< the text in the simulation list
    std::string ParameterFile;  ///< the parameter file in the model folder
    std::string Name;  ///< the simulation name ("WQC" for the criteria run)
    ResultKind Results;
};

/// The eight simulation choices in list order; index 7 ("ORQ WQC") is the one the window uses.
const std::array<Simulation, 8>& SimulationTable();
/// Index of the criteria simulation in the table.
inline constexpr int kCriteriaChoice = 7;

}  // namespace tkx
