/*
 * Turns the command line into BatchOptions and refuses any line that cannot run. ParseArguments
 * reads the arguments in one pass. A bare "merge" or "trap" changes the action, each option's
 * value comes after "=" or from the next argument, repeats are refused, and study and trap options
 * go to the study's own setters. After the loop it refuses trap options outside a trap study and
 * calls CheckCombination. CheckOutputs is separate and runs once a study is defined, because it
 * needs the study's parameter sets and models. HelpText and VersionText return fixed text.
 */
#include "batch_options.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/plan/shard_plan.h"

namespace ostrane::batch {

namespace {

using study::Quoted;
using study::WholeNumber;

// Splits "K/N" at the first slash. N is read first so that K's upper bound can be N - 1: "3/4"
// gives count 4 and index 3, "4/4" is refused because the index must be 0 to 3, and "3" with no
// slash is refused outright. Text after a second slash stays in N's part, for WholeNumber to
// judge.
study::Shard ShardOf(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == text.npos) {
        throw UsageError("--shard: " + Quoted(text) + " is not K/N (shard K of N, from 0)");
    }
    study::Shard shard;
    shard.count = WholeNumber("--shard", text.substr(slash + 1), 1, study::kMostShards);
    // count - 1 cannot go below 0, since count was read with a lower bound of 1.
    shard.index = WholeNumber("--shard", text.substr(0, slash), 0, shard.count - 1);
    return shard;
}

// Keeps the text as the path and refuses only the empty one, as "--csv=" gives. No other check is
// made here.
std::string PathOf(std::string_view option, std::string_view text) {
    if (text.empty()) {
        throw UsageError(std::string(option) + ": the path is empty");
    }
    return std::string(text);
}

// What only makes sense together, or not at all.
void CheckCombination(const BatchOptions& options) {
    // A merge takes its study from its partial files, so none of the study checks below apply.
    // Only the presence of at least one partial is checked.
    if (options.action == BatchOptions::Action::Merge) {
        if (options.partials.empty()) {
            throw UsageError("merge: no partial files given");
        }
        return;
    }
    // The results file holds a displacement study's DMG, so a trap study may not name one. Its
    // --csv and --plot are not checked here.
    if (options.action == BatchOptions::Action::Trap && options.output) {
        throw UsageError(
            "--output: the results file holds a displacement study's DMG; a trap study writes "
            "--csv and --plot");
    }
    // --shard and --partial come as a pair. The message names whichever of the two was given
    // without the other.
    if (options.shard.has_value() != options.partial.has_value()) {
        throw UsageError(options.shard ? "--shard: a shard needs --partial PATH for its results"
                                       : "--partial: only a shard (--shard K/N) writes one");
    }
    // Only Run and Trap reach this: Merge returned above, and Help and Version return from
    // ParseArguments before CheckCombination is called.
    study::CheckStudyOptions(options);
    if (options.shard) {
        // Every shard must swim the same study. An unseeded run draws its own seed (see Run in
        // batch_run.cpp), which would differ from shard to shard.
        if (!options.seed) {
            throw UsageError("--shard: a sharded study needs --seed, the same for every shard");
        }
        // A shard's cells are only part of the study. Tables, charts and results come from merging
        // the partials.
        if (options.output || options.csv || options.plot) {
            throw UsageError(
                "--shard: a shard writes only its partial file; merge the partials "
                "for the results, the table and the chart");
        }
    }
}

}  // namespace

// A one-set study of the windowed walk (no states file, uniform turns, every set with fixed steps)
// may use any output and returns at once. Any other study must not name --output and must name
// --csv. For example, three speeds make three sets: --output is refused naming 3, and without
// --csv the message asks for the table of 3 parameter sets. all_of is true over no sets, so a
// study with zero sets passes here.
void CheckOutputs(const BatchOptions& options, const study::StudyDefinition& study) {
    const std::size_t sets = study.sets.size();
    const bool windowsWalk =
        study.states == nullptr && study.turns == study::TurnModel::Uniform &&
        std::all_of(study.sets.begin(), study.sets.end(), [](const study::ParameterSet& set) {
            return set.steps.model == study::StepModel::Fixed;
        });
    if (sets <= 1 && windowsWalk) {
        return;
    }
    if (options.output) {
        // With several sets, the reason given is the count. With one set, the reason is that its
        // model is not the windowed walk.
        throw UsageError(sets > 1 ? "--output: the results file holds one parameter set, and this "
                                    "study has " +
                                        std::to_string(sets) + "; use --csv"
                                  : std::string("--output: the results file holds the windowed "
                                                "program's walk (fixed steps, uniform turns, no "
                                                "states); use --csv"));
    }
    if (!options.csv) {
        // With a single set, the message names the states file when there is one, and movement
        // models otherwise.
        throw UsageError(sets > 1
                             ? "a study of " + std::to_string(sets) +
                                   " parameter sets needs --csv PATH for its table"
                             : std::string(study.states != nullptr ? "a study of behavioural states"
                                                                   : "a study of movement models") +
                                   " needs --csv PATH for its table");
    }
}

// A bare word is a partial file once merging has begun. Otherwise "merge" or "trap" may switch the
// action, but only from Run, so "trap merge" is refused as an unknown option. Options before
// "merge" are checked when the switch happens, and options after it as they come. --help and
// --version return at once and skip every later check: "--help --bogus" shows help, while "--bogus
// --help" is refused at --bogus.
BatchOptions ParseArguments(std::span<const std::string_view> arguments) {
    BatchOptions options;
    // Names are kept without their "=value" part, so "--csv=a --csv b" counts as a repeat. The
    // views point into arguments and are used only within this call.
    std::vector<std::string_view> given;  // the options given, in order
    // Reads the action as it stands at each call, since the loop can change it partway through.
    const auto merge = [&] { return options.action == BatchOptions::Action::Merge; };
    // Study, trap and shard options describe a study, which a merge reads from its partials, so
    // any of them alongside merge is refused.
    const auto refuseInMerge = [](std::string_view name) {
        if (study::IsStudyOption(name) || study::IsTrapOption(name) || name == "--shard" ||
            name == "--partial") {
            throw UsageError(std::string(name) + ": merge takes the study from its partial files");
        }
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        // A value that value() consumed never reaches this point, because value() advances i past
        // it.
        if (!name.starts_with("--")) {
            if (merge()) {
                // In merge mode every bare word is a file name, a second "merge" or "trap"
                // included.
                options.partials.emplace_back(name);
                continue;
            }
            // "merge" may follow options that are not the study's: "--quiet merge ...".
            if (name == "merge" && options.action == BatchOptions::Action::Run) {
                options.action = BatchOptions::Action::Merge;
                // Checks the options given before "merge", which were accepted before the action
                // was known.
                std::for_each(given.begin(), given.end(), refuseInMerge);
                continue;
            }
            // A trap study's options may come before it too: "--seed 7 trap ...".
            if (name == "trap" && options.action == BatchOptions::Action::Run) {
                options.action = BatchOptions::Action::Trap;
                continue;
            }
            // Quotes the argument as typed.
            throw UsageError("unknown option " + Quoted(arguments[i]) + " (see --help)");
        }
        std::optional<std::string_view> inlineValue;
        // Splits at the first "=". "--csv=a=b" gives the name --csv and the value "a=b", and
        // "--csv=" gives an empty value.
        if (const std::size_t equals = name.find('='); equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // An inline value wins, even when empty. Otherwise the next argument is taken and i
        // advanced past it, unless there is none or it begins with "--": "--seed --quiet" is a
        // missing value. "-90" begins with a single dash, so a negative bias is still taken as a
        // value.
        const auto value = [&]() -> std::string_view {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 == arguments.size() || arguments[i + 1].starts_with("--")) {
                throw UsageError(std::string(name) + ": missing value");
            }
            return arguments[++i];
        };
        // Refuses any inline value on a flag, the empty one of "--quiet=" included.
        const auto flag = [&] {
            if (inlineValue) {
                throw UsageError(std::string(name) + " takes no value");
            }
        };
        if (merge()) {
            // Refuses study options after "merge" as they come, before the repeat check.
            refuseInMerge(name);
        }
        // Given twice, an option would silently take its last value: "--csv a --csv b" writes b.
        // A flag given twice says the same thing twice.
        const bool isFlag = name == "--quiet" || name == "--check";
        // --help and --version also pass through this check, but they return on their first
        // occurrence.
        if (!isFlag && std::find(given.begin(), given.end(), name) != given.end()) {
            throw UsageError(std::string(name) + ": given twice; give each option once");
        }
        given.push_back(name);
        if (study::IsStudyOption(name)) {
            // The study setter reads the value, so value() runs, and may consume the next
            // argument, only for a known option.
            study::SetStudyOption(options, name, value());
        } else if (study::IsTrapOption(name)) {
            study::SetTrapOption(options.trap, name, value());
        } else if (name == "--output") {
            options.output = PathOf(name, value());
        } else if (name == "--csv") {
            options.csv = PathOf(name, value());
        } else if (name == "--plot") {
            options.plot = PathOf(name, value());
        } else if (name == "--partial") {
            options.partial = PathOf(name, value());
        } else if (name == "--shard") {
            options.shard = ShardOf(value());
        } else if (name == "--quiet") {
            flag();
            options.quiet = true;
        } else if (name == "--check") {
            flag();
            options.checkOnly = true;
        } else if (name == "--help") {
            flag();
            options.action = BatchOptions::Action::Help;
            // Returns before the trap-option and combination checks, so a help request is never
            // refused for what else the line holds.
            return options;
        } else if (name == "--version") {
            flag();
            options.action = BatchOptions::Action::Version;
            return options;
        } else {
            // The message quotes the whole argument, "=value" included.
            throw UsageError("unknown option " + Quoted(arguments[i]) + " (see --help)");
        }
    }
    // Runs after the loop because "trap" may come after its options: "--trap-radius 2 trap" is
    // accepted, while "--trap-radius 2" alone is refused. In merge mode these options were already
    // refused.
    if (options.action != BatchOptions::Action::Trap) {
        for (const std::string_view name : given) {
            if (study::IsTrapOption(name)) {
                throw UsageError(std::string(name) +
                                 ": an option of a trap study (ostrane-batch trap)");
            }
        }
    }
    // Help and Version never get here, and a shard's seed is checked in CheckCombination.
    CheckCombination(options);
    return options;
}

// The text is a literal. The limits and defaults it states are enforced by other code, and the
// text does not follow changes to them.
std::string HelpText() {
    return "Usage: ostrane-batch [options]\n"
           "       ostrane-batch trap [options]\n"
           "       ostrane-batch [--quiet] [--check] merge PARTIAL... [--output PATH]\n"
           "                     [--csv PATH] [--plot PATH]\n"
           "\n"
           "Runs a study of the random-walk simulation without windows: every combination of\n"
           "the algorithms, speeds, turn intervals and biases given (the parameter sets), each\n"
           "swept over soak hours by turn ranges (the cells), as the Run button of the windowed\n"
           "program sweeps one set. Prints a table of the cells; writes the table as CSV and a\n"
           "chart where asked, and the results file of a study of one set where asked or where\n"
           "no other output is.\n"
           "\n"
           "DMG, a cell's result, is the mean net displacement of its tracks (the straight\n"
           "line from start to end) over the distance swum, soak hours x 3600 x speed: 1 for\n"
           "tracks that never turn, near 0 for tracks that end where they began.\n"
           "\n"
           "Headings, and so the bias direction, are measured in degrees from the +y axis\n"
           "towards the +x axis: 0 is +y, 90 is +x, 180 is -y and 270 is -x, as a compass\n"
           "bearing with +y as north.\n"
           "\n"
           "Lists are comma-separated, as in --speed 0.5,1,2, and name each value once; the\n"
           "decimal point is \".\". An option with a value is given once. A value out of its\n"
           "range is refused, with the range; the values in range are those the settings\n"
           "window would store, but soak hours, which are taken exactly as typed.\n"
           "\n"
           "The study:\n"
           "  --speed M_PER_S,...     swimming speeds in metres per second (default 2.0; 0.01\n"
           "                          or more, up to single precision's 3.4e38)\n"
           "  --turn-interval S,...   seconds between turns (default 120; 2 to 28800)\n"
           "  --bias DEG,...          bias directions in whole degrees, used by the\n"
           "                          directional rule (default 45; -2147483648 to 359: a\n"
           "                          negative bias turns the other way, -90 is 270's\n"
           "                          direction)\n"
           "  --algorithm NAME,...    random, ahead or directional (default ahead)\n"
           "  --soak-hours H,...      soak times in hours, taken exactly, each more than 0.01\n"
           "                          (default 12,14,16); a track swims soak seconds / turn\n"
           "                          interval legs, truncated: 1 to 2147483647\n"
           "  --turn-ranges P,...     turn ranges in percent of a half turn, 0 to 100\n"
           "                          (default 0,10,20,30,40)\n"
           "  --trials N              tracks per cell (default 100; 2 to 9007199254740991)\n"
           "  --seed N                make the study reproducible from N (0 to\n"
           "                          9007199254740991), whatever the number of threads\n"
           "                          (default: a seed is drawn and printed)\n"
           "\n"
           "Movement models (the default is the windowed program's walk):\n"
           "  --steps MODEL,...       step lengths, each model one more factor of the sets:\n"
           "                          fixed (default), exponential, gamma:SHAPE,\n"
           "                          weibull:SHAPE (shapes 0.01 to 1000000) or\n"
           "                          lognormal:SIGMA (0 to 10); every model's mean step is\n"
           "                          speed x turn interval\n"
           "  --turns MODEL           turning angles: uniform (default; the turn ranges),\n"
           "                          vonmises, wrapped-cauchy or wrapped-normal, whose\n"
           "                          parameters below take the turn ranges' place as the\n"
           "                          cells' turn axis; for the ahead bias the turn from the\n"
           "                          last heading, for the directional bias the deviation\n"
           "                          from the bias; the random rule has none\n"
           "  --kappas K,...          von Mises concentrations, 0 to 1000000\n"
           "  --rhos R,...            wrapped Cauchy mean resultant lengths, 0 to below 1\n"
           "  --sigmas S,...          wrapped normal sigmas in radians, 0 to 1000\n"
           "\n"
           "Behavioural states (walks that switch states, as hidden Markov models fit them):\n"
           "  --states PATH           a states file (TOML; see man ostrane-batch): 1 to 8\n"
           "                          states, each with its steps (mean in metres a leg)\n"
           "                          and turns, and the matrix of transitions between\n"
           "                          legs. Every cell swims it, in place of --speed,\n"
           "                          --steps, --turns and the turn axis, under the ahead or\n"
           "                          directional rule; DMG is over the expected path. The\n"
           "                          CSV names the file with its cksum and gives each\n"
           "                          state's expected share of the legs\n"
           "\n"
           "A study has at most 1000 soak times, 101 turn ranges or turn parameters, 100000\n"
           "parameter sets, 1000000 cells and 2^63 - 1 legs in all.\n"
           "\n"
           "Trap studies (ostrane-batch trap): of the animals around a baited trap, how\n"
           "many reach it by each soak time, and from how far. A trap study takes the\n"
           "options above: the soak hours are the times at which the catch is counted,\n"
           "along the same tracks, and the trials are the animals of each ring. And:\n"
           "  --trap-radius M,...     trap radii in metres, each one more factor of the sets:\n"
           "                          an animal is caught where its track passes within it\n"
           "                          (default 1; above 0, at most 1000000)\n"
           "  --attraction-radius M,...\n"
           "                          within it an animal heads for the trap, by the\n"
           "                          directional rule about its bearing to the trap (the\n"
           "                          random rule straight for it); a factor of the sets\n"
           "                          (default 0, none; at most 1000000)\n"
           "  --start-distances M,... edges of the rings around the trap, in metres, rising\n"
           "                          from at least the trap radius; each ring's animals\n"
           "                          start uniformly over it (default: each cell's own,\n"
           "                          out to where its animals cannot reach the trap)\n"
           "  --density N             animals a hectare: the table gives the catch it means\n"
           "A trap study writes --csv (one row per cell, soak time and ring) and --plot, no\n"
           "results file; its shards merge as a study's do.\n"
           "\n"
           "Outputs:\n"
           "  --output PATH           the results file, one line per cell, for a study of one\n"
           "                          parameter set (default DmgOut.txt in the current\n"
           "                          directory, when neither --csv nor --plot is given)\n"
           "  --csv PATH              the table as CSV, one row per cell; needed for a study\n"
           "                          of several parameter sets\n"
           "  --plot PATH             a chart, as SVG: per parameter set the RMS net\n"
           "                          displacement against turn range beside its theory, and\n"
           "                          DMG (at most 24 sets and 7 soak times)\n"
           "A PATH of \"-\" is standard output, and the table then goes to standard error.\n"
           "\n"
           "Running:\n"
           "  --threads N             threads to swim on (default: every core; 1 to 4096)\n"
           "  --shard K/N --partial PATH\n"
           "                          swim only shard K (from 0) of N (at most 1000000) and\n"
           "                          write its partial file; needs --seed. \"merge\" combines\n"
           "                          the partial files of all N shards into the outputs of\n"
           "                          the whole study\n"
           "  --check                 check the study and its outputs as a run would, say\n"
           "                          what it would swim, and swim nothing\n"
           "  --quiet                 no progress line\n"
           "  --help                  show this text\n"
           "  --version               show the version\n"
           "\n"
           "Reals in the results file and the CSV use \".\" as the decimal separator. Every\n"
           "output is checked before the study runs, and all of a study's outputs are\n"
           "replaced together once all are made, or none; a link is followed, a device, FIFO\n"
           "or descriptor (/dev/stdout, /dev/fd/N) written through. A study holds its files\n"
           "while it runs: another naming one of them is refused. Ctrl-C ends a study.\n"
           "Exit status: 0 done (or checked), 1 the study failed, 2 the command line or the\n"
           "study was refused, 130 interrupted.\n";
}

std::string VersionText() {
    return std::string("ostrane-batch ") + OSTRANE_VERSION + "\n";
}

}  // namespace ostrane::batch
