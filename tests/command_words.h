// Command lines for the tests of ostrane-batch, in process or as a process of its own.
#pragma once

#include <string>
#include <vector>

namespace ostrane::batch {

// A command line's words and more after them.
inline std::vector<std::string> With(std::vector<std::string> words,
                                     const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// "from,from+1,...,to": a list of as many values as a limit needs.
inline std::string Seq(int from, int to) {
    std::string list = std::to_string(from);
    for (int i = from + 1; i <= to; ++i) {
        list += ',';
        list += std::to_string(i);
    }
    return list;
}

}  // namespace ostrane::batch
