#include "frontend/SimulationTable.h"

namespace tkx {

const std::array<Simulation, 8>& SimulationTable() {
    static const std::array<Simulation, 8> kTable = {{
        {"Speciation", "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", "Chemical Speciation", ResultKind::Speciation},
        {"Crassostrea gigas", "Cu_Crassostrea_gigas_EC50_2014-06-26.dat", "Crassostrea gigas", ResultKind::EC},
        {"Dendraster excentricus", "Cu_Dendraster_excentricus_EC50_2014-06-26.dat", "Dendraster excentricus",
         ResultKind::EC},
        {"Mytilus edulis", "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", "Mytilus edulis", ResultKind::EC},
        {"Mytilus galloprovincialis", "Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat", "Mytilus galloprovincialis",
         ResultKind::EC},
        {"Strongylocentrotus purpratus", "Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat", "S purpuratus",
         ResultKind::EC},
        {"ECL (M. edulis)", "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", "ECL", ResultKind::ECL},
        {"ORQ WQC", "Cu_Saltwater_ORQ_WQC_2016-06-29.dat", "WQC", ResultKind::Criteria},
    }};
    return kTable;
}

}  // namespace tkx
