#include "sweep.h"

#include <string>

#include "cell_plan.h"
#include "float_checks.h"
#include "heading_rules.h"
#include "leg_kernel.h"
#include "number_text.h"

namespace ostrane {

namespace {

constexpr int kFirstPass = 6;
constexpr int kLastPass = 8;
constexpr int kCells = 5;

// The product of two singles is exact in double as in extended.
std::int32_t Pixel(float metres, float scale) {
    return TruncToInt(static_cast<double>(metres) * scale);
}

// Swims the cell's NofTrials tracks one after another, drawing serially in the defined order:
// each track's initial heading, then its legs.
CellResult SwimCell(const RunParameters& p, const PassPlan& pass, const SweepPorts& ports) {
    const LegKernel kernel(PlanLegs(p, pass));
    SerialDraws draws(ports.random);
    KernelCounts counts;
    const std::int32_t start = Pixel(pass.totalDist, pass.scale);
    // Kept in extended: a single stops growing once it holds about 2^24 displacements.
    long double displacementSum = 0;
    // Counted in 64 bits so that the largest NofTrials cannot overflow the counter.
    for (std::int64_t trial = 1; trial <= p.NofTrials; ++trial) {
        const float heading = HeadingOfDraw(draws.Below(kRandomHeadings));
        ports.plotter.StartTrack(start, start);
        const auto drawLeg = [&](float x, float y) {
            if (p.DisplayTracks) {
                ports.plotter.DrawLeg(Pixel(x, pass.scale), Pixel(y, pass.scale),
                                      static_cast<std::int32_t>(trial));
            }
        };
        const long double displacement = kernel.Swim(heading, draws, drawLeg, counts);
        if (ports.observer != nullptr) {
            ports.observer->TrackFinished(p, displacement);
        }
        displacementSum = displacement + displacementSum;
    }
    return FormCellResult(p, displacementSum);
}

// Leaves the results file to AbandonResults when a failure unwinds the run.
class AbandonOnFailure {
public:
    explicit AbandonOnFailure(ResultsSink& results) : results_(results) {}
    AbandonOnFailure(const AbandonOnFailure&) = delete;
    AbandonOnFailure& operator=(const AbandonOnFailure&) = delete;
    ~AbandonOnFailure() {
        if (armed_) {
            results_.AbandonResults();
        }
    }
    void Disarm() { armed_ = false; }

private:
    ResultsSink& results_;
    bool armed_ = true;
};

}  // namespace

void RunSweep(RunParameters& p, const SweepPorts& ports) {
    ports.results.OpenResults();
    AbandonOnFailure abandon(ports.results);
    int countdown = 6;
    for (int passIndex = kFirstPass; passIndex <= kLastPass; ++passIndex) {
        p.SoakHrs = static_cast<float>(2 * passIndex);
        const PassPlan pass = PlanPass(p);
        p.TotalDist = pass.totalDist;
        ports.random.Reseed();
        ports.status.ShowStatus("* Running * " + IntToText(countdown));
        for (int cell = 0; cell < kCells; ++cell) {
            p.TurnRange = 10 * cell;
            ports.results.WriteCell(SwimCell(p, pass, ports));
        }
        --countdown;
    }
    ports.status.ShowStatus(" FINISHED ");
    ports.results.CloseResults();
    abandon.Disarm();
}

}  // namespace ostrane
