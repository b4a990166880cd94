// The parameter-file reader on any bytes: it must end with a definition or a message, never
// with a crash, a hang or a read or write outside a table. A definition it accepts is also set
// up for the solver and its names resolved, as a run does next.
#include <cstddef>
#include <cstdint>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/ParameterFile.h"
#include "fuzz/FuzzFiles.h"
#include "solver/SolidPhases.h"
#include "solver/SolverState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Copies of empty tables are much cheaper than making them anew under the instrumentation.
    static const tkx::ChemicalSystem kEmptySystem;
    static const tkx::SolverState kEmptySolver;
    const std::string path = tkx::fuzz::WriteInput("p.dat", data, size);
    tkx::ChemicalSystem system = kEmptySystem;
    const tkx::Outcome read = tkx::DefineProblem(path, system);
    if (read.Ok) {
        tkx::SolverState solver = kEmptySolver;
        tkx::ChemicalState chem = tkx::StartState(system);
        tkx::SSaturate(system, chem, solver);
        (void)tkx::ResolveNames(system);
    }
    return 0;
}
