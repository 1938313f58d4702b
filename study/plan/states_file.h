// The states file: a model of behavioural states (study/models/behavioural_states.h) in TOML, as a
// person writes it by hand from a fitting package's print or a script writes it from the fitted
// model's object:
//
//   # Two states fitted to a track: gamma steps and von Mises turns.
//   transitions = [
//     [0.92, 0.08],
//     [0.14, 0.86],
//   ]
//   # initial = [0.5, 0.5]  # the first leg's state; the stationary distribution when absent
//
//   [[state]]
//   name = "encamped"
//   steps = { model = "gamma", mean = 25.3, sd = 22.1 }
//   turns = { model = "vonmises", kappa = 0.52 }
//
//   [[state]]
//   name = "exploratory"
//   steps = { model = "gamma", shape = 3.2, scale = 99.4 }
//   turns = { model = "vonmises", kappa = 2.8 }
//
// One [[state]] table for each state, 1 to 8, in the order of the matrix's rows and columns; its
// name is optional. Steps, in metres per leg, by their mean and shape or as fitting packages
// report them:
//   fixed: mean;  exponential: mean, or rate (per metre);
//   gamma: mean and shape, mean and sd, or shape and scale;
//   weibull: mean and shape, or shape and scale;
//   lognormal: mean and sigma (of the log), or location and scale (the mean and sd of the log).
// Turns: uniform with range (whole hundredths of a half turn, 0 to 100), vonmises with kappa,
// wrapped-cauchy with rho, wrapped-normal with sigma (radians). Row i of `transitions` holds the
// probabilities of moving from state i to each state at the next leg; each row, and `initial`,
// sums to 1 within 0.000001. Numbers may be written as integers. Every other key is refused. A
// name in double quotes and a comment may hold any text (UTF-8); a name in single quotes is ASCII.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "study/models/behavioural_states.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {

// A states file that cannot be read, is not TOML, or holds a value out of its range. what() is
// "NAME:LINE: message", naming the file as it was given, or "NAME: message" where no line applies.
class StatesFileError : public StudyRefused {
public:
    using StudyRefused::StudyRefused;
};

// A states file's model, and the file's POSIX cksum (the CRC that `cksum FILE` prints first), so
// that a study's outputs say which file made them.
struct StatesFile {
    StateModel model;
    std::uint32_t checksum = 0;
};

// The largest states file read: a model of 8 states is a few kilobytes.
inline constexpr std::uintmax_t kLargestStatesFile = 1 << 20;

// The model in the file at `path`, checked as CheckStateModel checks it. Throws StatesFileError.
StatesFile ReadStatesFile(const std::filesystem::path& path);

// The POSIX cksum of `bytes`: CRC-32 (polynomial 0x04C11DB7, most significant bit first) of the
// bytes and then of their length, least significant byte first and without its leading zeros,
// complemented.
std::uint32_t PosixChecksum(std::string_view bytes);

// The same from the file's text; `name` names it in the messages.
StateModel ParseStatesFile(std::string_view text, const std::string& name);

}  // namespace ostrane::study
