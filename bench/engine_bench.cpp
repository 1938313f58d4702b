// The study engine's leg kernel per leg and rule on one thread, beside the scalar extended path it
// replaced (x87 sine and cosine, a Mersenne Twister draw through the RandomSource port, leg by
// leg); how often the kernel falls back to extended; and a whole study on one thread and on every
// core. Repetitions are interleaved at random, so drift on a shared machine spreads over all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "simulation/cell_plan.h"
#include "simulation/heading_rules.h"
#include "simulation/leg_kernel.h"
#include "simulation/random_source.h"
#include "simulation/reference_track.h"
#include "study/block_engine.h"
#include "study/study_cell.h"
#include "study/study_definition.h"

namespace {

using namespace ostrane;

constexpr int kRepetitions = 10;
constexpr std::int64_t kBlocks = 1000;  // the kernel benchmark swims block after block of these

// The settings window's initial values at 12 hours and a turn range of 20: 360 legs of 240 m.
RunParameters DefaultCell(TurnAlgorithm algo) {
    RunParameters p;
    p.Algo = algo;
    p.Speed = 2;
    p.TurnInt = 120;
    p.Compass = 45;
    p.SoakHrs = 12;
    p.TurnRange = 20;
    p.NofTrials = static_cast<std::int32_t>(kBlocks * study::kTrialsPerBlock);
    return p;
}

void AddStatistics(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

void KernelLeg(benchmark::State& state) {
    const auto algo = static_cast<TurnAlgorithm>(state.range(0));
    const study::StudyCell cell = study::MakeStudyCell(DefaultCell(algo), 1);
    KernelCounts counts;
    std::int64_t block = 0;
    for (auto _ : state) {
        // A new block each time: new tracks, the same work.
        benchmark::DoNotOptimize(study::SwimBlock(cell, block++ % kBlocks, counts));
    }
    state.counters["time/leg"] =
        benchmark::Counter(static_cast<double>(counts.legs),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fallback/leg"] =
        static_cast<double>(counts.exactLegs) / static_cast<double>(counts.legs);
}
BENCHMARK(KernelLeg)->Arg(0)->Arg(1)->Arg(2)->ArgName("algo")->Apply(AddStatistics);

void ScalarLeg(benchmark::State& state) {
    const RunParameters p = DefaultCell(static_cast<TurnAlgorithm>(state.range(0)));
    const LegPlan plan = PlanLegs(p, PlanPass(p));
    DerivedSeeds seeds(1);
    MersenneRandom random(seeds);
    random.Reseed();
    SerialDraws draws(random);
    std::int64_t legs = 0;
    for (auto _ : state) {
        for (std::int64_t track = 0; track < study::kTrialsPerBlock; ++track) {
            const float heading = HeadingOfDraw(draws.Below(kRandomHeadings));
            benchmark::DoNotOptimize(SwimReferenceTrack(plan, heading, draws, [](float, float) {}));
        }
        legs += study::kTrialsPerBlock * plan.legCount;
    }
    state.counters["time/leg"] = benchmark::Counter(
        static_cast<double>(legs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScalarLeg)->Arg(0)->Arg(1)->Arg(2)->ArgName("algo")->Apply(AddStatistics);

// The default sweep of ahead bias with 2000 trials a cell (12.6 million legs), through the engine.
void Study(benchmark::State& state) {
    study::StudyDefinition definition;
    definition.sets = {{TurnAlgorithm::AheadBias, 2, 120, 45}};
    definition.soakHours = study::SweepSoakHours();
    definition.turnRanges = study::SweepTurnRanges();
    definition.trials = 2000;
    definition.seed = 1;
    const std::vector<study::StudyCell> cells = study::MakeCells(definition);
    struct Discard final : study::BlockSink {
        void BlockDone(std::size_t, std::int64_t, const study::TrackSums& sums,
                       const KernelCounts& counts) override {
            benchmark::DoNotOptimize(sums);
            legs += counts.legs;
        }
        std::int64_t legs = 0;
    } sink;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        study::SwimStudy(cells, {threads, {}, nullptr}, sink);
    }
    state.counters["time/leg"] = benchmark::Counter(
        static_cast<double>(sink.legs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Study)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(AddStatistics);

}  // namespace

int main(int argc, char** argv) {
    // Interleaved at random unless asked otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
