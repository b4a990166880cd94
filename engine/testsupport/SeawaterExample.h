#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// The bundled sea-water example read and prepared sample by sample as a run does: the
// biotic-ligand sites from the last compartment, then per sample the totals, the starting
// concentrations and the temperature.

#include <string>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/ParameterFile.h"
#include "input/ObservationFile.h"

namespace tkx::test {

struct SeawaterExample {
    ChemicalSystem system;
    ChemicalState chem;
    NamedIndices names;
    ObservationFile file;
    Observation obs;
    InputOptions options;

    /// Reads a parameter file and opens a sample file of the model folder; "" when all went well.
    /// scaleSites: the biotic-ligand sites scaled down as with /M.
    std::string Open(const std::string& samples,
                     const std::string& paramFile = "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat",
                     bool scaleSites = false) {
        const std::string model = TKX_MODEL_DIR;
        const Outcome problem = DefineProblem(model + "/" + paramFile, system);
        if (!problem.Ok) return problem.Message;
        chem = StartState(system);
        names = ResolveNames(system);
        options.WindowsInput = samples.ends_with(".tkx");
        const Outcome opened = InitData(model + "/" + samples, options.WindowsInput, names, system, file);
        if (!opened.Ok) return opened.Message;
        obs.ObsTotal[names.BLIndex] = BioticLigandSites(system, scaleSites);
        return "";
    }

    /// Reads the next sample and sets up the system for its solve.
    std::string Next() {
        const Outcome read = GetData2(file, options, names, system, obs);
        if (!read.Ok) return read.Message;
        chem.Temperature = obs.ObsTemperature;
        SetComponentTotals(system, chem, obs.ObsTotal);
        return "";
    }
};

}  // namespace tkx::test
