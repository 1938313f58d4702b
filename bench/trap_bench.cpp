// The trap study beside the displacement study of the same walk: what a leg swum costs in each,
// on one thread at the default vector width, block after block of one cell's rings; how many of
// the legs the reach test leaves unswum; and whole trap studies on one thread and on every core.
// Repetitions are interleaved at random, so drift on a shared machine spreads over all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "study/engine/study_cell.h"
#include "study/engine/trap_engine.h"
#include "study/models/behavioural_states.h"
#include "study/plan/trap_definition.h"

namespace {

using namespace ostrane;

constexpr int kRepetitions = 10;

void AddStatistics(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

benchmark::Counter PerItem(std::int64_t items) {
    return benchmark::Counter(static_cast<double>(items),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The worked example's walk: 0.2 m/s, a turn every 2 minutes, 24 hours (720 legs of 24 m), a
// trap of 1 m, the rings each cell chooses, 2560 animals a ring.
study::TrapDefinition Example(TurnAlgorithm algo, std::int32_t turnRange, double attraction) {
    study::TrapDefinition definition;
    definition.walks.sets = {{algo, 0.2f, 120, 45, {}}};
    definition.walks.soakHours = {study::SoakTime::OfSingle(6), study::SoakTime::OfSingle(12),
                                  study::SoakTime::OfSingle(18), study::SoakTime::OfSingle(24)};
    definition.walks.turnRanges = {turnRange};
    definition.walks.trials = 2560;
    definition.walks.seed = 1;
    definition.trapRadii = {1};
    definition.attractionRadii = {attraction};
    return definition;
}

// The algorithm, turn range and attraction radius of each case.
struct Case {
    TurnAlgorithm algo;
    std::int32_t turnRange;
    double attraction;
};
const Case kCases[] = {
    {TurnAlgorithm::RandomTurn, 0, 0},
    {TurnAlgorithm::AheadBias, 60, 0},
    {TurnAlgorithm::DirectionalBias, 60, 0},
    {TurnAlgorithm::AheadBias, 60, 20},
};

std::string Label(const Case& c) {
    return std::string(study::AlgorithmName(c.algo)) + " " + std::to_string(c.turnRange) +
           (c.attraction > 0 ? ", attraction 20 m" : "");
}

// Every block of a cell's rings, over and over: time per leg swum (the legs the animals needed,
// to their catch, the end of the soak, or the reach test), and the share of legs skipped.
void TrapLeg(benchmark::State& state) {
    const Case c = kCases[state.range(0)];
    const std::vector<study::TrapUnit> units =
        study::MakeTrapUnits(Example(c.algo, c.turnRange, c.attraction));
    std::int64_t swum = 0;
    std::int64_t skipped = 0;
    std::size_t unit = 0;
    std::int64_t block = 0;
    for (auto _ : state) {
        const study::TrapSums sums = study::SwimTrapBlock(units[unit], block);
        benchmark::DoNotOptimize(sums);
        swum += sums.legsSwum;
        skipped += sums.legsSkipped;
        if (++block == units[unit].blocks) {
            block = 0;
            unit = (unit + 1) % units.size();
        }
    }
    state.counters["time/leg"] = PerItem(swum);
    state.counters["skipped"] = static_cast<double>(skipped) / static_cast<double>(swum + skipped);
    state.SetLabel(Label(c));
}
BENCHMARK(TrapLeg)->DenseRange(0, 3)->ArgName("walk")->Apply(AddStatistics);

// The displacement study's blocks of the same walk, cell and seed: every leg of the soak.
void DisplacementLeg(benchmark::State& state) {
    const Case c = kCases[state.range(0)];
    const study::TrapDefinition definition = Example(c.algo, c.turnRange, 0);
    const study::StudyCell cell = study::TrapCellOf(definition, 0).walk;
    std::int64_t legs = 0;
    std::int64_t block = 0;
    for (auto _ : state) {
        const study::TrackSums sums = study::SwimBlock(cell, block);
        benchmark::DoNotOptimize(sums);
        legs += sums.count * cell.Legs();
        block = (block + 1) % cell.blocks;
    }
    state.counters["time/leg"] = PerItem(legs);
    state.SetLabel(Label(c));
}
BENCHMARK(DisplacementLeg)->DenseRange(0, 2)->ArgName("walk")->Apply(AddStatistics);

// A fitted two-state walk under the ahead bias (resting: gamma steps of mean 4 m, shape 1.5, von
// Mises turns of kappa 0.5; travelling: mean 30 m, shape 3, kappa 3), and each of its states
// alone as a walk of one state, in the worked example's trap and rings.
study::BehaviouralState FittedState(int which) {
    return which == 0 ? study::BehaviouralState{"resting",
                                                {{study::StepModel::Gamma, 1.5}, 4},
                                                study::TurnModel::VonMises,
                                                0.5}
                      : study::BehaviouralState{"travelling",
                                                {{study::StepModel::Gamma, 3}, 30},
                                                study::TurnModel::VonMises,
                                                3};
}

study::CellStates StatesCase(std::int64_t which) {
    study::StateModel model;
    if (which == 0) {
        model = {{FittedState(0), FittedState(1)}, {{0.8, 0.2}, {0.15, 0.85}}, {}};
    } else {
        model = {{FittedState(static_cast<int>(which) - 1)}, {{1}}, {}};
    }
    return std::make_shared<const study::StateModel>(std::move(model));
}

// Every block of the cell's rings, as TrapLeg: the two states (walk 0) beside each alone.
void TrapStatesLeg(benchmark::State& state) {
    study::TrapDefinition definition = Example(TurnAlgorithm::AheadBias, 0, 0);
    definition.walks.states = StatesCase(state.range(0));
    const std::vector<study::TrapUnit> units = study::MakeTrapUnits(definition);
    std::int64_t swum = 0;
    std::size_t unit = 0;
    std::int64_t block = 0;
    for (auto _ : state) {
        const study::TrapSums sums = study::SwimTrapBlock(units[unit], block);
        benchmark::DoNotOptimize(sums);
        swum += sums.legsSwum;
        if (++block == units[unit].blocks) {
            block = 0;
            unit = (unit + 1) % units.size();
        }
    }
    state.counters["time/leg"] = PerItem(swum);
    state.SetLabel(state.range(0) == 0 ? "two states"
                                       : FittedState(state.range(0) == 1 ? 0 : 1).name + " alone");
}
BENCHMARK(TrapStatesLeg)->DenseRange(0, 2)->ArgName("states")->Apply(AddStatistics);

int EveryCore() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// A whole trap study, the worked example without attraction, through the engine.
void TrapStudy(benchmark::State& state) {
    study::TrapDefinition definition = Example(TurnAlgorithm::AheadBias, 60, 0);
    definition.attractionRadii = {0, 20};
    const std::vector<study::TrapUnit> units = study::MakeTrapUnits(definition);
    struct Sink final : study::TrapSink {
        void BlockDone(std::size_t, std::int64_t, const study::TrapSums& sums) override {
            legs += sums.legsSwum;
        }
        std::int64_t legs = 0;
    } sink;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        study::SwimTrapStudy(units, {threads, 0, nullptr}, sink);
    }
    state.counters["time/leg"] = PerItem(sink.legs);
}
BENCHMARK(TrapStudy)
    ->Arg(1)
    ->Arg(EveryCore())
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
