#include "Run.h"

#include <string>

#include "ChemicalSystem.h"
#include "ObservationFile.h"
#include "Options.h"
#include "ParameterFile.h"
#include "SolidPhases.h"
#include "SolverState.h"

namespace tkx {

namespace {

constexpr int kExitError = 1;

// A failure ends the run: an empty line, the message, and where it happened on its own line.
int Stop(Console& console, const std::string& message, const std::string& where) {
    console.PrintLine("");
    if (!message.empty()) console.PrintLine(message);
    if (!where.empty()) console.PrintLine(where);
    return kExitError;
}

std::string InputLine(const ObservationFile& file) {
    return "in " + file.name + ", line " + std::to_string(file.lineNumber);
}

}  // namespace

int RunEngine(const std::vector<std::string>& args, Console& console) {
    OptionsResult options = ReadOptions(args, console);
    if (options.error) {
        if (options.informational) {
            console.PrintLine("");
            if (!options.errorText.empty()) console.PrintLine(options.errorText);
            return 0;
        }
        return Stop(console, options.errorText, "");
    }
    RunSettings& settings = options.settings;

    ChemicalSystem system;
    const ProblemResult problem = DefineProblem(settings.ParamFile, system);
    if (problem.Status != 0) return Stop(console, problem.Message, problem.Where);
    // The file's z value applies only when no option has set one.
    if (!(settings.Z_EF > 0)) settings.Z_EF = system.DefaultZ_EF;
    // The solver's view of the problem: working stoichiometry and balance lists.
    SolverState solver;
    SSaturate(system, solver);

    const NamedIndices names = ResolveNames(system);

    ObservationFile input;
    const ReadResult opened = InitData(settings.InputFile, settings.WindowsInput, names, system, input);
    if (opened.error) return Stop(console, opened.message, InputLine(input));

    const InputOptions inputOptions{settings.WindowsInput, settings.ExtraLA50,
                                    settings.ExtraParamFile, settings.ExtraAlColumns};
    Observation observation;
    int32_t toxic = 0;
    int32_t incomplete = 0;
    for (int32_t obs = 1; obs <= input.ObsCount; ++obs) {
        const ReadResult read = GetData2(input, inputOptions, names, system, observation);
        if (read.error) return Stop(console, read.message, InputLine(input));
        if (observation.ToxMode || settings.ForceToxicity) ++toxic;
        if (!observation.RunFlag || settings.InputOnly) ++incomplete;
    }

    console.PrintLine("Parameter file: " + settings.ParamFile);
    console.PrintLine("  " + std::to_string(system.NComp) + " components, " +
                      std::to_string(system.NSpecies) + " species (components included), " +
                      std::to_string(system.NPhases) + " phases, " +
                      std::to_string(system.NLists) + " lists, " +
                      std::to_string(system.NMass) + " mass compartments");
    console.PrintLine("Observation file: " + settings.InputFile);
    console.PrintLine("  " + std::to_string(input.ObsCount) + " observations read, " +
                      std::to_string(toxic) + " for a toxicity search, " +
                      std::to_string(incomplete) + " incomplete");
    return 0;
}

}  // namespace tkx
