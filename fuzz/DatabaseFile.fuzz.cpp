// The thermodynamic database reader on any bytes: the bundled humic example's parameter file
// reads the input as its database file (the name it gives, beside it). The read must end with
// the humic/fulvic model set up or a message; a model it accepts is also set up for the solver.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/ParameterFile.h"
#include "fuzz/FuzzFiles.h"
#include "solver/SolidPhases.h"
#include "solver/SolverState.h"

namespace {

// The humic example's parameter file in the scratch folder, where it finds its database file.
const std::string& ParameterFile() {
    static const std::string path = [] {
        const std::filesystem::path copy = tkx::fuzz::ScratchFolder() / "humic.dat";
        std::filesystem::copy_file(TKX_MODEL_DIR "/TKX_humic_M-edulis_seawater.dat", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const tkx::ChemicalSystem kEmptySystem;
    static const tkx::SolverState kEmptySolver;
    const std::string& param = ParameterFile();
    tkx::fuzz::WriteInput("seawater_humic.dbs", data, size);
    tkx::ChemicalSystem system = kEmptySystem;
    if (tkx::DefineProblem(param, system).Ok) {
        tkx::SolverState solver = kEmptySolver;
        tkx::ChemicalState chem = tkx::StartState(system);
        tkx::SSaturate(system, chem, solver);
        (void)tkx::ResolveNames(system);
    }
    return 0;
}
