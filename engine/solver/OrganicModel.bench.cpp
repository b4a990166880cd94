// Throughput with the organic-matter model on the bundled sea-water humic example: speciation
// solves of its samples, and whole toxicity searches (every sample in toxicity mode, the
// previous result as the next start, as a run with /L /M does it).

#include <benchmark/benchmark.h>

#include <vector>

#include "solver/OrganicModel.h"
#include "solver/SolidPhases.h"
#include "solver/Veska.h"
#include "testsupport/SeawaterExample.h"
#include "toxicity/ToxicitySearch.h"

namespace {

constexpr const char* kParam = "TKX_humic_M-edulis_seawater.dat";
constexpr const char* kSamples = "seawater_humic_samples.txt";

// The bundled samples as the run reads them.
struct Samples {
    tkx::test::SeawaterExample example;
    std::vector<tkx::Observation> obs;
    std::string error;

    Samples() {
        error = example.Open(kSamples, kParam, true);
        for (int32_t i = 1; error.empty() && i <= example.file.ObsCount; ++i) {
            error = example.Next();
            obs.push_back(example.obs);
        }
    }
};

tkx::OrganicSettings SettingsFor(const tkx::Observation& obs, const tkx::NamedIndices& names) {
    tkx::OrganicSettings settings;
    settings.HAFraction = obs.HAFraction;
    settings.DOCIndex = names.DOCIndex;
    return settings;
}

void BM_OrganicSpeciation(benchmark::State& bench) {
    Samples samples;
    if (!samples.error.empty()) {
        bench.SkipWithError(samples.error.c_str());
        return;
    }
    tkx::ChemicalSystem& system = samples.example.system;
    tkx::ChemicalState& chem = samples.example.chem;
    tkx::SolverState state;
    tkx::SSaturate(system, chem, state);
    std::vector<const tkx::Observation*> speciation;
    for (const tkx::Observation& obs : samples.obs) {
        if (!obs.ToxMode) speciation.push_back(&obs);
    }
    std::size_t next = 0;
    int64_t passes = 0, iterations = 0;
    for (auto _ : bench) {
        const tkx::Observation& obs = *speciation[next++ % speciation.size()];
        tkx::SetComponentTotals(system, chem, obs.ObsTotal);
        chem.Temperature = obs.ObsTemperature;
        const tkx::OrganicSettings settings = SettingsFor(obs, samples.example.names);
        tkx::SolverContext context;
        context.Organic = &settings;
        const tkx::Outcome result = tkx::VESKA(system, chem, state, context);
        if (!result.Ok) {
            bench.SkipWithError(result.Message.c_str());
            return;
        }
        passes += state.Organic.PassCount;
        iterations += static_cast<int64_t>(chem.SpeciesConc[0]);
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["model passes"] = benchmark::Counter(static_cast<double>(passes) / bench.iterations());
    bench.counters["Newton iterations"] = benchmark::Counter(static_cast<double>(iterations) / bench.iterations());
}
BENCHMARK(BM_OrganicSpeciation)->Unit(benchmark::kMicrosecond);

void BM_OrganicToxicity(benchmark::State& bench) {
    Samples samples;
    if (!samples.error.empty()) {
        bench.SkipWithError(samples.error.c_str());
        return;
    }
    tkx::ChemicalSystem& system = samples.example.system;
    tkx::ChemicalState& chem = samples.example.chem;
    const tkx::NamedIndices& names = samples.example.names;
    tkx::SolverState state;
    tkx::SSaturate(system, chem, state);
    tkx::SearchState search;
    std::size_t next = 0;
    double lastLC50 = 0.0;
    int64_t solves = 0, passes = 0, iterations = 0;
    for (auto _ : bench) {
        tkx::Observation obs = samples.obs[next++ % samples.obs.size()];
        obs.ObsTotal[names.MetalIndex] = lastLC50 > 0.0 ? lastLC50 : 1e-8;
        chem.Temperature = obs.ObsTemperature;
        const tkx::OrganicSettings settings = SettingsFor(obs, names);
        tkx::SolverContext context;
        context.Organic = &settings;
        tkx::PassInput input;
        input.ObsCritBL = obs.ObsTotal[names.BLIndex] * system.CritBL / 1000000.0;
        for (int16_t pass = 1;; ++pass) {
            tkx::SetComponentTotals(system, chem, obs.ObsTotal);
            const tkx::Outcome solved = tkx::VESKA(system, chem, state, context);
            ++solves;
            passes += state.Organic.PassCount;
            iterations += static_cast<int64_t>(chem.SpeciesConc[0]);
            input.Pass = pass;
            input.NotConverged = !solved.Ok;
            const tkx::PassResult result =
                tkx::EvaluatePass(system, chem, names, obs.ObsTotal, search, input, nullptr, nullptr);
            if (result.GaveUp || pass == 1000) {
                bench.SkipWithError("the search did not converge");
                return;
            }
            if (result.Done) break;
        }
        lastLC50 = obs.ObsTotal[names.MetalIndex];
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["solves"] = benchmark::Counter(static_cast<double>(solves) / bench.iterations());
    bench.counters["model passes"] = benchmark::Counter(static_cast<double>(passes) / solves);
    bench.counters["Newton iterations"] = benchmark::Counter(static_cast<double>(iterations) / solves);
}
BENCHMARK(BM_OrganicToxicity)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
