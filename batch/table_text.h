// The terminal tables' cells: numbers to a number of significant digits, padded to their column;
// and the line that names a study's behavioural states.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "study/plan/study_definition.h"

namespace ostrane::batch {

// Three significant digits are all a standard error can honestly claim; six show an RMS against
// its theory well past its standard error.
inline std::string Significant(long double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*Lg", digits, value);
    return text;
}

inline std::string Column(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// "States of FILE (cksum N): state 1 (resting), state 2" and a line's end, or nothing for a study
// without behavioural states.
inline std::string StatesLine(const study::StudyDefinition& study) {
    if (study.states == nullptr) {
        return {};
    }
    std::string line = "States";
    if (!study.statesFile.empty()) {
        line.append(" of ")
            .append(study.statesFile)
            .append(" (cksum ")
            .append(std::to_string(*study.statesChecksum))
            .append(")");
    }
    line.append(":");
    for (std::size_t s = 0; s < study.states->states.size(); ++s) {
        line.append(s == 0 ? " " : ", ").append(study::StateLabel(*study.states, s));
    }
    return line.append("\n");
}

}  // namespace ostrane::batch
