// Values as they were typed: the shortest text that reads back to the single or double, "0.3" and
// not the 0.300000011920929 it holds, with "." whatever the locale.
#pragma once

#include <charconv>
#include <string>

namespace ostrane::study {

inline std::string ShortestText(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

inline std::string ShortestText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace ostrane::study
