// The terminal tables' cells: numbers to a number of significant digits, padded to their column.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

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

}  // namespace ostrane::batch
