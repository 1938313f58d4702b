// A default run drawn on the viewer against the same run with drawing off, on the offscreen
// platform: what drawing adds per leg, with the viewer's repaints included. Target: at most 25%.
//
// One figure from one pair of runs swings by tens of percent with the load of the shared machine,
// so the runs come in pairs, drawing off and on one right after the other, and both sides meet the
// same spells of load. The summary gives the minimum and the median of each side over the pairs,
// and what drawing adds by each: the minima are the least disturbed runs, the medians the usual.
//
//   viewer_bench [--pairs=N] [benchmark options]   N pairs, 15 unless given
//   viewer_bench --pairs=2 --benchmark_min_time=0.001   the whole benchmark once, briefly
#include <QApplication>
#include <QWindow>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "displayf/displayf.h"
#include "simulation/random_source.h"
#include "simulation/sweep.h"

namespace {

using namespace ostrane;
using namespace ostrane::bench;

constexpr int kDefaultPairs = 15;

// Shown and exposed, so that its repaints really paint.
TSeeForm& Viewer() {
    static TSeeForm* const viewer = [] {
        auto* shown = new TSeeForm;
        while (!shown->windowHandle()->isExposed()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return shown;
    }();
    return *viewer;
}

void DefaultRun(benchmark::State& state, bool drawing) {
    TSeeForm& viewer = Viewer();
    DerivedSeeds seeds(1);  // a new seed for every pass, as the time of day would give
    MersenneRandom random(seeds);
    NoStatusDisplay status;
    KeptResults results;
    RunParameters p = DefaultParameters(TurnAlgorithm::AheadBias, drawing);
    for (auto _ : state) {
        RunSweep(p, SweepPorts{viewer, status, results, random});
        viewer.ShowDrawn();
    }
    state.counters["per_leg"] =
        benchmark::Counter(static_cast<double>(kDefaultRunLegs * state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::string RunName(bool drawing, int pair) {
    return "DefaultRun/drawing:" + std::to_string(drawing ? 1 : 0) +
           "/pair:" + std::to_string(pair);
}

// Which run of a pair goes first alternates, so that neither always meets what the other left in
// the caches.
void RegisterPairs(int pairs) {
    for (int pair = 1; pair <= pairs; ++pair) {
        for (const bool drawing : {pair % 2 == 0, pair % 2 != 0}) {
            benchmark::RegisterBenchmark(RunName(drawing, pair).c_str(), DefaultRun, drawing)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

struct Spread {
    double min;
    double median;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values.front(), n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

// The console report, then the summary over the pairs, in CPU time like the per-leg counter: all
// of it is this thread's, and the machine's other load blurs it less than the wall clock.
class PairsReporter : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only, as the library's own console report.
    explicit PairsReporter(int pairs)
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular),
          pairs_(pairs) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                nanosecondsPerLeg_[run.benchmark_name()] =
                    run.cpu_accumulated_time * 1e9 /
                    static_cast<double>(run.iterations * kDefaultRunLegs);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<double> off;
        std::vector<double> on;
        for (int pair = 1; pair <= pairs_; ++pair) {
            const auto offRun = nanosecondsPerLeg_.find(RunName(false, pair));
            const auto onRun = nanosecondsPerLeg_.find(RunName(true, pair));
            if (offRun != nanosecondsPerLeg_.end() && onRun != nanosecondsPerLeg_.end()) {
                off.push_back(offRun->second);
                on.push_back(onRun->second);
            }
        }
        if (off.empty()) {
            return;
        }
        const Spread offLeg = SpreadOf(off);
        const Spread onLeg = SpreadOf(on);
        char summary[256];
        std::snprintf(summary, sizeof summary,
                      "per leg over %zu pairs, min and median: drawing off %.1f and %.1f ns, "
                      "drawing on %.1f and %.1f ns\n"
                      "drawing adds %.1f%% by the minima, %.1f%% by the medians (target: at most "
                      "25%%)\n",
                      off.size(), offLeg.min, offLeg.median, onLeg.min, onLeg.median,
                      100 * (onLeg.min / offLeg.min - 1), 100 * (onLeg.median / offLeg.median - 1));
        GetOutputStream() << summary << std::flush;
    }

private:
    int pairs_;
    std::map<std::string, double> nanosecondsPerLeg_;
};

// Takes --pairs=N out of the arguments; N is kDefaultPairs when it is not there.
int TakePairs(int& argc, char** argv) {
    constexpr char kFlag[] = "--pairs=";
    int pairs = kDefaultPairs;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
            pairs = std::atoi(argv[i] + sizeof kFlag - 1);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return pairs;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int pairs = TakePairs(argc, argv);
    if (pairs < 1) {
        std::fprintf(stderr, "%s: --pairs needs a whole number of at least 1\n", argv[0]);
        return 1;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RegisterPairs(pairs);
    PairsReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
