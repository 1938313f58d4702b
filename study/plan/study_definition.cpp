/*
 * Maps a flat cell index of a StudyDefinition to that cell's run parameters, soak time and
 * movement models, builds the cells, and names algorithms and parameter sets. Indices run
 * set-major, then soak hours, then the turn axis. With 2 soak hours and 5 turn ranges, CellsPerSet
 * is 10, and index 23 is set 2, cell 3 of that set, soak hour 0 and turn range 3.
 */
#include "study/plan/study_definition.h"

#include <algorithm>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane::study {

std::vector<SoakTime> SweepSoakHours() {
    return {SoakTime::OfSingle(12), SoakTime::OfSingle(14), SoakTime::OfSingle(16)};
}

std::vector<std::int32_t> SweepTurnRanges() {
    return {0, 10, 20, 30, 40};
}

// index must be below CellCount(), and CellsPerSet() and TurnAxisSize() must be non-zero, since
// both are divisors here.
RunParameters CellParameters(const StudyDefinition& study, std::size_t index) {
    const ParameterSet& set = study.sets[index / study.CellsPerSet()];
    const std::size_t cell = index % study.CellsPerSet();
    RunParameters p;
    p.Algo = set.algo;
    p.Speed = set.speed;
    p.TurnInt = set.turnInt;
    p.Compass = set.compass;
    p.SoakHrs = CellSoak(study, index).Single();
    // Only uniform turns index turnRanges; under the other models TurnRange stays 0 and
    // CellModelsOf carries the parameter.
    p.TurnRange =
        study.turns == TurnModel::Uniform ? study.turnRanges[cell % study.TurnAxisSize()] : 0;
    p.NofTrials = study.trials;
    p.DisplayTracks = false;
    return p;
}

const SoakTime& CellSoak(const StudyDefinition& study, std::size_t index) {
    // The cell within its set, divided by the turn axis size: cell 3 with 5 turn ranges gives soak
    // hour 0, and cell 7 gives soak hour 1.
    return study.soakHours[index % study.CellsPerSet() / study.TurnAxisSize()];
}

CellModels CellModelsOf(const StudyDefinition& study, std::size_t index) {
    CellModels models;
    models.steps = study.sets[index / study.CellsPerSet()].steps;
    models.turns = study.turns;
    if (study.turns != TurnModel::Uniform) {
        // index % TurnAxisSize equals the within-set cell % TurnAxisSize, because CellsPerSet is a
        // multiple of TurnAxisSize.
        models.turnParameter = study.turnParameters[index % study.TurnAxisSize()];
    }
    return models;
}

bool StudyDefinition::operator==(const StudyDefinition& other) const {
    // If either side has no states, the two are equal only when both are null; otherwise the
    // models are compared by value, so two identical models held separately compare equal.
    const bool sameStates = states == nullptr || other.states == nullptr ? states == other.states
                                                                         : *states == *other.states;
    return sets == other.sets && soakHours == other.soakHours && turns == other.turns &&
           turnRanges == other.turnRanges && turnParameters == other.turnParameters &&
           trials == other.trials && seed == other.seed && sameStates &&
           statesFile == other.statesFile && statesChecksum == other.statesChecksum;
}

StudyCell MakeCell(const StudyDefinition& study, std::size_t index) {
    return MakeStudyCell(CellParameters(study, index), CellSoak(study, index), study.seed,
                         CellModelsOf(study, index), study.states);
}

std::vector<StudyCell> MakeCells(const StudyDefinition& study) {
    std::vector<StudyCell> cells;
    // The cells are made in index order, so cells[i] is cell i.
    cells.reserve(study.CellCount());
    for (std::size_t i = 0; i < study.CellCount(); ++i) {
        cells.push_back(MakeCell(study, i));
    }
    return cells;
}

const char* AlgorithmName(TurnAlgorithm algo) {
    switch (algo) {
        case TurnAlgorithm::RandomTurn:
            return "random";
        case TurnAlgorithm::AheadBias:
            return "ahead";
        case TurnAlgorithm::DirectionalBias:
            break;
    }
    // DirectionalBias, and any value the switch does not return for, is named "directional".
    return "directional";
}

std::string SetName(const StudyDefinition& study, std::size_t set) {
    const ParameterSet& p = study.sets[set];
    // Behavioural states have no speed of their own: each state its steps.
    std::string name =
        std::string(AlgorithmName(p.algo))
            .append(study.states != nullptr ? std::string(", states")
                                            : ", speed " + ShortestText(p.speed) + " m/s")
            .append(", turn interval ")
            .append(IntToText(p.turnInt))
            .append(" s");
    // The step model is named only when it is not Fixed, whose legs follow from speed and turn
    // interval.
    if (p.steps.model != StepModel::Fixed) {
        name.append(", steps ").append(StepLengthsText(p.steps));
    }
    const std::string bias = std::string("bias ").append(IntToText(p.compass)).append(" deg");
    if (p.algo == TurnAlgorithm::DirectionalBias) {
        return name.append(", ").append(bias);
    }
    // Sets that differ only in bias would otherwise share a name, so the bias is marked unused
    // whenever any set's bias differs from this one.
    const bool severalBiases =
        std::any_of(study.sets.begin(), study.sets.end(),
                    [&](const ParameterSet& other) { return other.compass != p.compass; });
    return severalBiases ? name.append(" (").append(bias).append(" unused)") : name;
}

}  // namespace ostrane::study
