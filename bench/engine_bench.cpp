// The study engine per leg and rule on one thread, at every vector width the processor has, beside
// the floor (the same walk written only for speed); whole studies on one thread and on every core,
// from tracks of one leg to tracks of ten thousand. Repetitions are interleaved at random, so
// drift on a shared machine spreads over all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "floor_walk.h"
#include "study/engine/block_engine.h"
#include "study/engine/study_cell.h"
#include "study/models/behavioural_states.h"
#include "study/plan/study_definition.h"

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

benchmark::Counter PerItem(std::int64_t items) {
    return benchmark::Counter(static_cast<double>(items),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Swims block after block of the cell, each time a new one: new tracks, the same work.
void SwimBlocks(benchmark::State& state, const study::StudyCell& cell) {
    std::int64_t block = 0;
    std::int64_t legs = 0;
    for (auto _ : state) {
        const study::TrackSums sums = study::SwimBlock(cell, block++ % kBlocks);
        benchmark::DoNotOptimize(sums);
        legs += sums.count * cell.Legs();
    }
    state.counters["time/leg"] = PerItem(legs);
}

void KernelLeg(benchmark::State& state) {
    const auto algo = static_cast<TurnAlgorithm>(state.range(0));
    const auto width = static_cast<study::VectorWidth>(state.range(1));
    const std::vector<study::VectorWidth> widths = study::SupportedVectorWidths();
    if (std::find(widths.begin(), widths.end(), width) == widths.end()) {
        state.SkipWithError("this processor has no such vector unit");
        return;
    }
    study::UseVectorWidth(width);
    SwimBlocks(state, study::MakeStudyCell(DefaultCell(algo), 1));
    study::UseVectorWidth(std::nullopt);
    state.SetLabel(study::VectorWidthName(width));
}
BENCHMARK(KernelLeg)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"algo", "width"})
    ->Apply(AddStatistics);

// Every step model under every turning model, for the ahead and the directional bias (the random
// rule has no turns): the default cell's 360 legs, with von Mises kappa 2, wrapped Cauchy rho 0.6,
// wrapped normal sigma 0.9, against the uniform turn range of 20 of KernelLeg.
const study::StepLengths kStepModels[] = {
    {study::StepModel::Fixed, 0},   {study::StepModel::Exponential, 0},
    {study::StepModel::Gamma, 0.5}, {study::StepModel::Gamma, 3},
    {study::StepModel::Weibull, 2}, {study::StepModel::Lognormal, 0.8},
};
const std::pair<study::TurnModel, double> kTurnModels[] = {
    {study::TurnModel::Uniform, 0},
    {study::TurnModel::VonMises, 2},
    {study::TurnModel::WrappedCauchy, 0.6},
    {study::TurnModel::WrappedNormal, 0.9},
};

void ModelLeg(benchmark::State& state) {
    const auto algo = static_cast<TurnAlgorithm>(state.range(0));
    const study::StepLengths steps = kStepModels[state.range(1)];
    const auto [turns, parameter] = kTurnModels[state.range(2)];
    SwimBlocks(state, study::MakeStudyCell(DefaultCell(algo), 1, {steps, turns, parameter}));
    state.SetLabel(study::StepLengthsText(steps) + ", " + study::TurnModelName(turns));
}
BENCHMARK(ModelLeg)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}})
    ->ArgNames({"algo", "steps", "turns"})
    ->Apply(AddStatistics);

// Walks that switch between two behavioural states against each state alone (a one-state model,
// which swims as the walk without states), per leg of the default cell: the cost of the chain and
// of sampling each state's models for its own legs.
study::BehaviouralState StateOf(study::StepLengths steps, study::TurnModel turns,
                                double parameter) {
    return {"", {steps, 240}, turns, parameter};
}

const std::pair<study::BehaviouralState, study::BehaviouralState> kStatePairs[] = {
    {StateOf({study::StepModel::Gamma, 0.5}, study::TurnModel::VonMises, 0.5),
     StateOf({study::StepModel::Gamma, 3}, study::TurnModel::VonMises, 4)},
    {StateOf({study::StepModel::Lognormal, 0.8}, study::TurnModel::WrappedNormal, 0.9),
     StateOf({study::StepModel::Exponential, 0}, study::TurnModel::WrappedCauchy, 0.6)},
    {StateOf({study::StepModel::Fixed, 0}, study::TurnModel::Uniform, 20),
     StateOf({study::StepModel::Weibull, 2}, study::TurnModel::VonMises, 2)},
};

void StateLeg(benchmark::State& state) {
    const auto algo = static_cast<TurnAlgorithm>(state.range(0));
    const auto& [first, second] = kStatePairs[state.range(1)];
    const std::int64_t walk = state.range(2);  // 0 both states, 1 the first alone, 2 the second
    study::StateModel model;
    if (walk == 0) {
        model = {{first, second}, {{0.8, 0.2}, {0.3, 0.7}}, {}};
    } else {
        model = {{walk == 1 ? first : second}, {{1}}, {}};
    }
    SwimBlocks(state, study::MakeStudyCell(DefaultCell(algo), 1, {},
                                           std::make_shared<const study::StateModel>(model)));
    state.SetLabel(walk == 0 ? "two states" : walk == 1 ? "first alone" : "second alone");
}
BENCHMARK(StateLeg)
    ->ArgsProduct({{1, 2}, {0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"algo", "pair", "walk"})
    ->Apply(AddStatistics);

template <TurnAlgorithm Algo>
[[gnu::always_inline]] inline float FloorBlock(std::uint32_t seed) {
    float sum = 0;
    for (std::int64_t lanes = 0; lanes < study::kTrialsPerBlock;
         lanes += static_cast<std::int64_t>(bench::kFloorLanes)) {
        sum += bench::FloorWalk<Algo>(seed++, 360, 240, 0.785f, 20);
    }
    return sum;
}

template <TurnAlgorithm Algo>
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) float FloorBlockAvx512(
    std::uint32_t seed) {
    return FloorBlock<Algo>(seed);
}

// The floor of the default cell, 360 legs of 240 m, in the widest vector unit there is.
void FloorLeg(benchmark::State& state) {
    const auto algo = static_cast<TurnAlgorithm>(state.range(0));
    const bool avx512 = study::SupportedVectorWidths().back() == study::VectorWidth::Avx512;
    std::uint32_t seed = 1;
    std::int64_t legs = 0;
    for (auto _ : state) {
        float sum = 0;
        switch (algo) {
            case TurnAlgorithm::RandomTurn:
                sum = avx512 ? FloorBlockAvx512<TurnAlgorithm::RandomTurn>(seed)
                             : FloorBlock<TurnAlgorithm::RandomTurn>(seed);
                break;
            case TurnAlgorithm::AheadBias:
                sum = avx512 ? FloorBlockAvx512<TurnAlgorithm::AheadBias>(seed)
                             : FloorBlock<TurnAlgorithm::AheadBias>(seed);
                break;
            case TurnAlgorithm::DirectionalBias:
                sum = avx512 ? FloorBlockAvx512<TurnAlgorithm::DirectionalBias>(seed)
                             : FloorBlock<TurnAlgorithm::DirectionalBias>(seed);
                break;
        }
        benchmark::DoNotOptimize(sum);
        seed += 16;
        legs += study::kTrialsPerBlock * 360;
    }
    state.counters["time/leg"] = PerItem(legs);
}
BENCHMARK(FloorLeg)->Arg(0)->Arg(1)->Arg(2)->ArgName("algo")->Apply(AddStatistics);

// Counts the legs of the blocks it is handed.
class LegCount final : public study::BlockSink {
public:
    explicit LegCount(std::int32_t legsPerTrack) : legsPerTrack_(legsPerTrack) {}
    void BlockDone(std::size_t, std::int64_t, const study::TrackSums& sums) override {
        benchmark::DoNotOptimize(sums);
        legs += sums.count * legsPerTrack_;
        tracks += sums.count;
    }
    std::int64_t legs = 0;
    std::int64_t tracks = 0;

private:
    std::int32_t legsPerTrack_;
};

int EveryCore() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The default sweep of ahead bias with 2000 trials a cell (12.6 million legs), through the engine.
void Study(benchmark::State& state) {
    study::StudyDefinition definition;
    definition.sets = {{TurnAlgorithm::AheadBias, 2, 120, 45, {}}};
    definition.soakHours = study::SweepSoakHours();
    definition.turnRanges = study::SweepTurnRanges();
    definition.trials = 2000;
    definition.seed = 1;
    const std::vector<study::StudyCell> cells = study::MakeCells(definition);
    std::int64_t legs = 0;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        struct Sink final : study::BlockSink {
            void BlockDone(std::size_t cell, std::int64_t, const study::TrackSums& sums) override {
                legs += sums.count * (*cells)[cell].Legs();
            }
            const std::vector<study::StudyCell>* cells;
            std::int64_t legs = 0;
        } sink;
        sink.cells = &cells;
        study::SwimStudy(cells, {threads, {}, nullptr}, sink);
        legs += sink.legs;
    }
    state.counters["time/leg"] = PerItem(legs);
}
BENCHMARK(Study)
    ->Arg(1)
    ->Arg(EveryCore())
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(AddStatistics);

// One cell of ahead bias whose tracks swim `legs` legs each (turn interval 2 s), with about four
// million legs in all: where short tracks spend their time beside the legs.
void TrackLength(benchmark::State& state) {
    const std::int32_t legs = static_cast<std::int32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    study::StudyDefinition definition;
    definition.sets = {{TurnAlgorithm::AheadBias, 2, 2, 45, {}}};
    // Half a leg more than the legs, so the soak hours' rounding to single cannot take one away.
    definition.soakHours = {study::SoakTime::OfSingle(static_cast<float>((legs + 0.5) * 2 / 3600))};
    definition.turnRanges = {20};
    definition.trials = std::max<std::int32_t>(4096, (1 << 22) / legs);
    definition.seed = 1;
    const std::vector<study::StudyCell> cells = study::MakeCells(definition);
    LegCount sink(cells[0].Legs());
    for (auto _ : state) {
        study::SwimStudy(cells, {threads, {}, nullptr}, sink);
    }
    state.counters["time/track"] = PerItem(sink.tracks);
    state.counters["time/leg"] = PerItem(sink.legs);
}
BENCHMARK(TrackLength)
    ->ArgsProduct({{1, 10, 100, 1000, 10000}, {1, EveryCore()}})
    ->ArgNames({"legs", "threads"})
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
