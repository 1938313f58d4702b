// What a parameter study is: every combination of algorithm, speed, turn interval, bias and step
// model (the parameter sets), each swept over soak hours by the turning model's parameter (turn
// ranges for uniform turns; the cells), with the same number of trials in every cell and one
// seed for all their draws.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/engine/study_cell.h"
#include "study/models/movement_models.h"
#include "study/models/soak_time.h"
#include "study/models/window_walk.h"

namespace ostrane::study {

// A study that cannot run as given; what() names the values and why.
class StudyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of one parameter set as the settings window's rules leave them.
struct ParameterSet {
    TurnAlgorithm algo = TurnAlgorithm::AheadBias;
    float speed = 2;             // metres per second
    std::int32_t turnInt = 120;  // seconds
    std::int32_t compass = 45;   // degrees
    StepLengths steps;           // fixed: each leg speed x turn interval

    bool operator==(const ParameterSet&) const = default;
};

// The largest seed and trial count: every integer up to 2^53 - 1 reads exactly as a double, so
// R's read.csv and JavaScript read the CSV's seeds and counts as written.
inline constexpr std::int64_t kMostSeed = (std::int64_t{1} << 53) - 1;
inline constexpr std::int64_t kMostTrials = kMostSeed;

struct StudyDefinition {
    std::vector<ParameterSet> sets;   // algorithm x speed x turn interval x bias x steps, in order
    std::vector<SoakTime> soakHours;  // hours exactly as typed, each > 0
    TurnModel turns = TurnModel::Uniform;
    std::vector<std::int32_t> turnRanges;  // uniform turns: percent of a half turn, 0 to 100
    std::vector<double> turnParameters;    // other turns: kappa, rho or sigma
    std::int64_t trials = 100;             // tracks per cell, 2 to kMostTrials
    std::uint64_t seed = 0;                // drawn or given up to kMostSeed
    // A walk of behavioural states in every cell (null for none), in place of the sets' speeds and
    // step models and of the turn axis: its sets are the rules, turn intervals and biases, and its
    // one turn range 0. The file it came from, by its name as given and its POSIX cksum, where it
    // came from one.
    CellStates states;
    std::string statesFile;
    std::optional<std::uint32_t> statesChecksum;

    // The cells' turn axis: the turn ranges or the turning model's parameters.
    std::size_t TurnAxisSize() const {
        return turns == TurnModel::Uniform ? turnRanges.size() : turnParameters.size();
    }
    std::size_t CellsPerSet() const { return soakHours.size() * TurnAxisSize(); }
    std::size_t CellCount() const { return sets.size() * CellsPerSet(); }

    // The same study: its states compared by their values.
    bool operator==(const StudyDefinition& other) const;
};

// The sweep's own grid: soak hours 12, 14 and 16 by turn ranges 0 to 40.
std::vector<SoakTime> SweepSoakHours();
std::vector<std::int32_t> SweepTurnRanges();

// The parameters of cell `index` (set-major, then soak hours, then the turn axis); under
// continuous turns TurnRange is 0 and the cell's parameter is in its models. SoakHrs is the
// single nearest the cell's soak time, which CellSoak gives exactly.
RunParameters CellParameters(const StudyDefinition& study, std::size_t index);
const SoakTime& CellSoak(const StudyDefinition& study, std::size_t index);
CellModels CellModelsOf(const StudyDefinition& study, std::size_t index);

// The cell `index` of the study, ready to swim.
StudyCell MakeCell(const StudyDefinition& study, std::size_t index);

std::vector<StudyCell> MakeCells(const StudyDefinition& study);

// "random", "ahead" or "directional".
const char* AlgorithmName(TurnAlgorithm algo);

// "ahead, speed 0.3 m/s, turn interval 120 s", the values as typed ("ahead, states, turn interval
// 120 s" under behavioural states). The bias is named where the
// rule turns towards it ("directional, ..., bias 45 deg"), and as unused where the study has
// several biases, so that every set keeps a name of its own.
std::string SetName(const StudyDefinition& study, std::size_t set);

}  // namespace ostrane::study
