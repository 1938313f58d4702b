#include "study/api/front_end.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "study/engine/block_engine.h"
#include "study/output/csv_table.h"
#include "study/plan/shard_plan.h"

namespace ostrane::study {

namespace {

// The one cell of the study, for what is made of a single cell: `what` says so in the refusal.
StudyCell OnlyCell(const StudyDefinition& study, const char* what) {
    if (study.CellCount() != 1) {
        throw StudyRefused("the options give " + std::to_string(study.CellCount()) +
                           " cells, and " + what +
                           ": give each list one value, --soak-hours and --turn-ranges too");
    }
    return MakeCell(study, 0);
}

}  // namespace

std::string NumberText(double value) {
    char text[64];
    const double size = std::fabs(value);
    const auto result =
        value == 0 || (size >= 1e-4 && size < 1e16)
            ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
            : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

StudyOptions OptionsOf(std::span<const OptionValues> given) {
    StudyOptions options;
    for (const OptionValues& option : given) {
        std::string list;
        for (const std::string& item : option.items) {
            list.append(&item == option.items.data() ? "" : ",").append(item);
        }
        SetStudyOption(options, option.name, list);
    }
    CheckStudyOptions(options);
    return options;
}

StudyDefinition CheckedStudy(const StudyOptions& options) {
    StudyDefinition study = DefineStudy(options, options.seed ? *options.seed : DrawSeed());
    CheckStudyLimits(study, 1);
    return study;
}

BackgroundStudy::BackgroundStudy(std::span<const OptionValues> given)
    : BackgroundStudy(OptionsOf(given)) {}

BackgroundStudy::BackgroundStudy(const StudyOptions& options)
    : study_(CheckedStudy(options)),
      cells_(MakeCells(study_)),
      progress_(progressText_, cells_.size(), TotalLegs(cells_)),
      swimmer_(&BackgroundStudy::Swim, this, options.Threads()) {}

BackgroundStudy::~BackgroundStudy() {
    Stop();
    swimmer_.join();
}

void BackgroundStudy::Swim(int threads) {
    try {
        CellCollector collector(cells_, *this);
        SwimStudy(cells_, EngineOptions{threads, 0, &stop_}, collector);
    } catch (...) {
        failure_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    done_ = true;
    ended_.notify_all();
}

void BackgroundStudy::Progress(std::size_t cell, std::int64_t legsDone) {
    cell_.store(cell);
    legsDone_.store(legsDone);
}

void BackgroundStudy::CellDone(std::size_t, const CellSummary& summary) {
    summaries_.push_back(summary);
}

bool BackgroundStudy::WaitFor(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, period, [&] { return done_; });
}

std::string BackgroundStudy::TakeProgress() {
    if (WaitFor(std::chrono::milliseconds(0))) {
        progress_.Clear();
    } else {
        progress_.Update(cell_.load(), legsDone_.load());
    }
    std::string text = progressText_.str();
    progressText_.str("");
    return text;
}

std::vector<std::vector<std::string>> BackgroundStudy::Table() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return done_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    std::vector<std::vector<std::string>> rows;
    for (const CellSummary& summary : summaries_) {
        rows.push_back(CsvFields(study_, summary));
    }
    return rows;
}

std::vector<TrackPoint> CellTracks(std::span<const OptionValues> given, std::string_view count) {
    const StudyCell cell = OnlyCell(CheckedStudy(OptionsOf(given)), "tracks come from one");
    const std::int64_t tracks = WholeNumber("n", count, 1, kMostTrackPoints);
    if (tracks * (cell.Legs() + std::int64_t{1}) > kMostTrackPoints) {
        throw StudyRefused(std::to_string(tracks) + " tracks of " + std::to_string(cell.Legs()) +
                           " legs are more than " + std::to_string(kMostTrackPoints) +
                           " positions");
    }
    std::vector<TrackPoint> points;
    points.reserve(static_cast<std::size_t>(tracks * (cell.Legs() + 1)));
    SwimTracks(cell, 1, tracks, [&](std::int64_t track, std::int32_t leg, double x, double y) {
        if (leg == 1) {
            points.push_back({track, 0, 0, 0});
        }
        points.push_back({track, leg, x, y});
    });
    return points;
}

std::vector<double> RmsTheories(std::span<const OptionValues> given) {
    const auto longest = std::max_element(given.begin(), given.end(),
                                          [](const OptionValues& a, const OptionValues& b) {
                                              return a.items.size() < b.items.size();
                                          });
    const std::size_t cells = longest == given.end() ? 1 : longest->items.size();
    for (const OptionValues& option : given) {
        if (option.items.size() != 1 && option.items.size() != cells) {
            throw StudyRefused(option.name + ": " + std::to_string(option.items.size()) +
                               " values, and " + longest->name + " has " + std::to_string(cells) +
                               "; give each option one value, or as many as the longest");
        }
    }
    std::vector<double> theories;
    for (std::size_t i = 0; i < cells; ++i) {
        std::vector<OptionValues> cell;
        for (const OptionValues& option : given) {
            cell.push_back({option.name, {option.items[i % option.items.size()]}});
        }
        const StudyOptions options = OptionsOf(cell);
        theories.push_back(static_cast<double>(
            RmsTheory(OnlyCell(DefineStudy(options, 0), "a theory is of one"))));
    }
    return theories;
}

}  // namespace ostrane::study
