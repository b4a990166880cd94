// One equilibrium solve of a bundled sea-water sample, set up as a run sets up each observation
// (totals and starting concentrations from the observation, damping state carried over).

#include <benchmark/benchmark.h>

#include "solver/Veska.h"
#include "testsupport/SeawaterExample.h"

namespace {

void BM_VeskaSeawaterSample(benchmark::State& bench) {
    tkx::test::SeawaterExample example;
    if (!example.Open("seawater_samples.txt").empty() || !example.Next().empty()) {
        bench.SkipWithError("cannot read the bundled example");
        return;
    }
    tkx::SolverState state;
    const tkx::ChemicalSystem start = example.system;
    tkx::ChemicalSystem system = start;
    tkx::VESKA(system, state, tkx::SolverContext{});  // warm damping state, as after an observation
    double iterations = 0;
    for (auto _ : bench) {
        // The run's per-observation set-up: totals and starting concentrations.
        for (int16_t c = 1; c <= start.NComp; ++c) {
            system.CompTotal[c] = start.CompTotal[c];
            system.SpeciesConc[c] = start.SpeciesConc[c];
        }
        const tkx::Outcome result = tkx::VESKA(system, state, tkx::SolverContext{});
        if (!result.Ok) {
            bench.SkipWithError(result.Message.c_str());
            return;
        }
        iterations = system.SpeciesConc[0];
    }
    bench.counters["iterations"] = iterations;
}
BENCHMARK(BM_VeskaSeawaterSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
