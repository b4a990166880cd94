// The observation reader on any bytes, in the layout TKX_WINDOWS_LAYOUT selects, with the
// bundled parameter file: every line is read until the count is reached or a line is refused.
// The first byte chooses the expert columns (LA50, parameter file, aluminium) as bits 0 to 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/ParameterFile.h"
#include "fuzz/FuzzFiles.h"
#include "input/ObservationFile.h"

namespace {

// The bundled system as a run has it before the observation file is opened.
const tkx::ChemicalSystem& Bundled() {
    static const tkx::ChemicalSystem system = [] {
        tkx::ChemicalSystem read;
        if (!tkx::DefineProblem(TKX_MODEL_DIR "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", read).Ok) std::abort();
        return read;
    }();
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    tkx::InputOptions options;
    options.WindowsInput = TKX_WINDOWS_LAYOUT != 0;
    options.ExtraLA50 = (data[0] & 1) != 0;
    options.ExtraParamFile = (data[0] & 2) != 0;
    options.ExtraAlColumns = (data[0] & 4) != 0;
    const std::string path = tkx::fuzz::WriteInput("obs.txt", data + 1, size - 1);

    tkx::ChemicalSystem system = Bundled();
    const tkx::NamedIndices names = tkx::ResolveNames(system);
    tkx::ObservationFile file;
    if (!tkx::InitData(path, options.WindowsInput, names, system, file).Ok) return 0;
    tkx::ChemicalState chem = tkx::StartState(system);
    tkx::Observation obs;
    obs.ObsTotal[names.BLIndex] = tkx::BioticLigandSites(system, false);
    // More lines than the input can hold are not worth reading.
    const int32_t lines = file.ObsCount < 100000 ? file.ObsCount : 100000;
    for (int32_t i = 1; i <= lines; ++i) {
        if (!tkx::GetData2(file, options, names, system, obs).Ok) break;
        tkx::SetComponentTotals(system, chem, obs.ObsTotal);
    }
    return 0;
}
