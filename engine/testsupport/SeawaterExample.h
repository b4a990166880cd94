#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// The bundled sea-water example read and prepared sample by sample as a run does: the
// biotic-ligand sites from the last compartment, then per sample the totals, the starting
// concentrations and the temperature.

#include <string>

#include "chemsys/ChemicalSystem.h"
#include "input/ObservationFile.h"
#include "chemsys/ParameterFile.h"

namespace tkx::test {

struct SeawaterExample {
    ChemicalSystem system;
    NamedIndices names;
    ObservationFile file;
    Observation obs;
    InputOptions options;

    /// Reads the parameter file and opens a sample file of the model folder; "" when all went well.
    std::string Open(const std::string& samples) {
        const std::string model = TKX_MODEL_DIR;
        const ProblemResult problem =
            DefineProblem(model + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", system);
        if (problem.Status != 0) return problem.Message;
        names = ResolveNames(system);
        options.WindowsInput = samples.ends_with(".tkx");
        const ReadResult opened = InitData(model + "/" + samples, options.WindowsInput, names, system, file);
        if (opened.error) return opened.message;
        obs.ObsTotal[names.BLIndex] = system.CompartmentAmount[system.NMass] * 1.78e-5;
        return "";
    }

    /// Reads the next sample and sets up the system for its solve.
    std::string Next() {
        const ReadResult read = GetData2(file, options, names, system, obs);
        if (read.error) return read.message;
        system.Temperature = obs.ObsTemperature;
        for (int16_t c = 1; c <= system.NComp; ++c) {
            system.CompTotal[c] = obs.ObsTotal[c];
            system.SpeciesConc[c] =
                obs.ObsTotal[c] / system.CompartmentAmount[system.SpeciesType[c] + 1];
        }
        return "";
    }
};

}  // namespace tkx::test
