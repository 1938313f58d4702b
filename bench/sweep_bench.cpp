// The window's Run with drawing off: the default sweep for each turn rule, drawn serially from the
// program's generator through the leg kernel.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "simulation/random_source.h"
#include "simulation/sweep.h"

namespace {

using namespace ostrane;
using namespace ostrane::bench;

void DefaultRun(benchmark::State& state) {
    DerivedSeeds seeds(1);  // a new seed for every pass, as the time of day would give
    MersenneRandom random(seeds);
    NoTrackPlotter plotter;
    NoStatusDisplay status;
    KeptResults results;
    RunParameters p = DefaultParameters(static_cast<TurnAlgorithm>(state.range(0)), false);
    for (auto _ : state) {
        RunSweep(p, SweepPorts{plotter, status, results, random});
    }
    state.counters["legs/s"] = benchmark::Counter(
        static_cast<double>(kDefaultRunLegs * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DefaultRun)->Arg(0)->Arg(1)->Arg(2)->ArgName("algo")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
