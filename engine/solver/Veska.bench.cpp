// Equilibrium solves as a run sets them up (totals and starting concentrations from the
// observation, damping state carried over), and the parts of one Newton iteration.
//
//   build/engine/solver/solver_bench                      all of them
//   build/engine/solver/solver_bench --benchmark_filter=Solve
//
// BM_SolveSeawaterSample/<sample>/<start passes>: one of the bundled speciation samples (1 to 4
// and 6; 5 asks for a toxicity search) from the starting concentrations as the run sets them
// (0 passes) or from the balance-total start (RefineStart, up to 8 passes as a run does).
// BM_SolveSmallSeawater/<start passes>: the 8-component system of
// scripts/bench/small_seawater.dat, the same two ways.
// BM_Iteration*: Gauss (with the copy of its 16 x 16 system), the species, and the residuals with
// the Jacobian, at the first bundled sample's starting point.

#include <benchmark/benchmark.h>

#include <string>

#include "chemsys/ParameterFile.h"
#include "solver/Activity.h"
#include "solver/Equations.h"
#include "solver/SolidPhases.h"
#include "solver/Veska.h"
#include "testsupport/SeawaterExample.h"

namespace {

// The bundled example set up for its n-th sample.
bool SetUpSample(tkx::test::SeawaterExample& example, int64_t sample) {
    if (!example.Open("seawater_samples.txt").empty()) return false;
    for (int64_t k = 1; k <= sample; ++k) {
        if (!example.Next().empty()) return false;
    }
    return true;
}

void Solve(benchmark::State& bench, const tkx::ChemicalSystem& system, const tkx::ChemicalState& start,
           const tkx::SolverContext& context) {
    tkx::SolverState state;
    tkx::ChemicalState chem = start;
    tkx::VESKA(system, chem, state, context);  // warm damping state, as after an observation
    double iterations = 0;
    for (auto _ : bench) {
        // The run's per-observation set-up: totals and starting concentrations.
        for (int16_t c = 1; c <= system.NComp; ++c) {
            chem.CompTotal[c] = start.CompTotal[c];
            chem.SpeciesConc[c] = start.SpeciesConc[c];
        }
        const tkx::Outcome result = tkx::VESKA(system, chem, state, context);
        if (!result.Ok) {
            bench.SkipWithError(result.Message.c_str());
            return;
        }
        iterations = chem.SpeciesConc[0];
    }
    bench.counters["iterations"] = iterations;
}

void BM_SolveSeawaterSample(benchmark::State& bench) {
    tkx::test::SeawaterExample example;
    if (!SetUpSample(example, bench.range(0))) {
        bench.SkipWithError("cannot read the bundled example");
        return;
    }
    tkx::SolverContext context;
    context.StartPasses = static_cast<int16_t>(bench.range(1));
    Solve(bench, example.system, example.chem, context);
}
BENCHMARK(BM_SolveSeawaterSample)
    ->ArgsProduct({{1, 2, 3, 4, 6}, {0, 8}})
    ->ArgNames({"sample", "start_passes"})
    ->Unit(benchmark::kMicrosecond);

void BM_SolveSmallSeawater(benchmark::State& bench) {
    tkx::ChemicalSystem system;
    const tkx::Outcome read = tkx::DefineProblem(TKX_SCRIPTS_DIR "/bench/small_seawater.dat", system);
    if (!read.Ok) {
        bench.SkipWithError(read.Message.c_str());
        return;
    }
    for (int16_t s = 1; s <= system.NSpecies; ++s) system.CompartmentSize[s] = 1.0f;
    tkx::ChemicalState chem = tkx::StartState(system);
    // Salinity 30, pH 8.1, 2 ug/L copper, 15 degC.
    const double totals[] = {0.0, 7.943e-9, 3.147e-8, 8.589e-3, 4.413e-2, 0.3918, 0.456, 1.713e-3, 1.78e-5};
    for (int16_t c = 1; c <= system.NComp; ++c) tkx::SetComponentTotal(system, chem, c, totals[c]);
    chem.Temperature = 288.0f;
    tkx::SolverContext context;
    context.StartPasses = static_cast<int16_t>(bench.range(0));
    Solve(bench, system, chem, context);
}
BENCHMARK(BM_SolveSmallSeawater)->Arg(0)->Arg(8)->ArgName("start_passes")->Unit(benchmark::kMicrosecond);

// A bundled sample at its starting point, with the lists built and the species computed.
struct IterationSetUp {
    tkx::test::SeawaterExample example;
    tkx::SolverState state;
    double ionicStrength = 0.0;
    bool Ready() {
        if (!SetUpSample(example, 1)) return false;
        tkx::TempCorrection(example.system, example.chem);
        tkx::SSaturate(example.system, example.chem, state, tkx::ZeroTotalComponents(example.system, example.chem));
        if (!tkx::FirstGuess(example.system, example.chem, state, ionicStrength, tkx::SolverContext{}).Ok) return false;
        return tkx::CalcSpeciesConc(example.system, example.chem, state, ionicStrength, tkx::SolverContext{}).Ok;
    }
};

void BM_IterationSpecies(benchmark::State& bench) {
    IterationSetUp setUp;
    if (!setUp.Ready()) {
        bench.SkipWithError("cannot set up the bundled example");
        return;
    }
    for (auto _ : bench) {
        double ionicStrength = setUp.ionicStrength;
        benchmark::DoNotOptimize(tkx::CalcSpeciesConc(setUp.example.system, setUp.example.chem, setUp.state,
                                                      ionicStrength, tkx::SolverContext{}));
    }
}
BENCHMARK(BM_IterationSpecies);

void BM_IterationResidualAndJacobian(benchmark::State& bench) {
    IterationSetUp setUp;
    if (!setUp.Ready()) {
        bench.SkipWithError("cannot set up the bundled example");
        return;
    }
    float maxError = 0.0f;
    int16_t maxErrorComp = 0;
    for (auto _ : bench) {
        tkx::CalcResidualAndJacobian(setUp.example.system, setUp.example.chem, setUp.state, maxError, maxErrorComp,
                                     tkx::SolverContext{});
        benchmark::DoNotOptimize(maxError);
    }
}
BENCHMARK(BM_IterationResidualAndJacobian);

void BM_IterationGauss(benchmark::State& bench) {
    IterationSetUp setUp;
    if (!setUp.Ready()) {
        bench.SkipWithError("cannot set up the bundled example");
        return;
    }
    float maxError = 0.0f;
    int16_t maxErrorComp = 0;
    tkx::CalcResidualAndJacobian(setUp.example.system, setUp.example.chem, setUp.state, maxError, maxErrorComp,
                                 tkx::SolverContext{});
    const tkx::SolverState start = setUp.state;
    tkx::SolverState& state = setUp.state;
    const int16_t n = state.NUnknown;
    for (auto _ : bench) {
        for (int16_t i = 1; i <= n; ++i) {
            for (int16_t j = 1; j <= n; ++j) state.Jacobian[i][j] = start.Jacobian[i][j];
            state.Residual[i] = start.Residual[i];
        }
        benchmark::DoNotOptimize(
            tkx::Gauss(state.Jacobian, state.Residual, state.Delta, state.NUnknown, &state.JacobianNonZero));
    }
    bench.counters["unknowns"] = state.NUnknown;
}
BENCHMARK(BM_IterationGauss);

}  // namespace

BENCHMARK_MAIN();
