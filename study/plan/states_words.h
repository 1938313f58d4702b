// A walk of behavioural states as one line of words, every value exactly, and back: how a shard's
// partial file carries the model, and the file it came from, to the merge:
//
//   CKSUM FILE N  (STEPS MEAN SHAPE TURNS PARAMETER NAME) x N  P11 ... PNN  INITIAL
//
// Reals are hexadecimal floats; the file's name and each state's name the hexadecimal digits of
// their bytes ("-" for none), as names may hold spaces; CKSUM and FILE "-" where the states were
// given as values; INITIAL the N probabilities, or "-" for the stationary distribution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "study/models/behavioural_states.h"

namespace ostrane::study {

struct StatesOfStudy {
    StateModel model;
    std::string file;  // as named; empty where a binding gave the states
    std::optional<std::uint32_t> checksum;

    bool operator==(const StatesOfStudy&) const = default;
};

std::string StatesWords(const StatesOfStudy& states);

// Throws std::invalid_argument saying what is wrong, and for a model CheckStateModel refuses.
StatesOfStudy ReadStatesWords(std::string_view line);

}  // namespace ostrane::study
