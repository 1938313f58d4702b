/*
 * Writes a StatesOfStudy as one line of single-space-separated words and reads such a line back.
 * StatesWords appends the checksum or "-", the file name as hex bytes, the state count, six words
 * per state, the N×N transition probabilities row by row, and then either the N initial
 * probabilities or one "-". ReadStatesWords moves a Words cursor through the same order. It fails
 * with std::invalid_argument on any missing, extra or malformed word, and passes the model to
 * CheckStateModel only once every word has been read. Reals travel as hexadecimal floats, so each
 * double reads back exactly.
 */
#include "study/plan/states_words.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ostrane::study {

namespace {

// to_chars in hex format writes no prefix (1.5 becomes "1.8p+0"), so "0x" is added here, and Real
// requires it.
std::string Hex(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::hex);
    return std::string("0x").append(text, result.ptr);
}

// Writes two lowercase digits per byte, high nibble first: "a b" becomes "612062". The result
// holds no space, so a name that contains spaces stays one word. An empty text becomes "-", which
// Text reads back as empty.
std::string HexBytes(std::string_view text) {
    if (text.empty()) {
        return "-";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
    }
    return hex;
}

// A cursor over a line's words, in order; each read either returns a value or throws.
class Words {
public:
    // Splits at every single space, with the loop running while start <= size. So "a b" gives
    // "a","b", a trailing space gives a final empty word, and an empty line gives one empty word.
    explicit Words(std::string_view line) {
        for (std::size_t start = 0; start <= line.size();) {
            const std::size_t space = std::min(line.find(' ', start), line.size());
            words_.push_back(line.substr(start, space - start));
            start = space + 1;
        }
    }

    [[noreturn]] static void Fail(const std::string& what) {
        throw std::invalid_argument("the behavioural states: " + what);
    }

    std::string_view Next() {
        if (next_ == words_.size()) {
            Fail("too few values");
        }
        return words_[next_++];
    }

    bool AtEnd() const { return next_ == words_.size(); }

    // from_chars in hex format takes no "0x", so the prefix is checked and stripped first. The
    // rest must be consumed whole and be finite: "0x1p+0" gives 1, while "1p+0", "0x" and
    // "0x1p+0z" fail.
    double Real() {
        std::string_view word = Next();
        double value = 0;
        const bool hex = word.starts_with("0x");
        word.remove_prefix(hex ? 2 : 0);
        const auto [end, error] =
            std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::hex);
        if (!hex || word.empty() || error != std::errc() || end != word.data() + word.size() ||
            !std::isfinite(value)) {
            Fail("expected a hexadecimal real");
        }
        return value;
    }

    template <typename T>
    static T WholeOf(std::string_view word) {
        T value{};
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
            Fail("expected a whole number");
        }
        return value;
    }

    template <typename T>
    T Whole() {
        return WholeOf<T>(Next());
    }

    // "-" is the empty text. Otherwise each pair of hex digits, in either case, gives one byte, so
    // an odd length or a pair such as "g0" fails.
    std::string Text() {
        const std::string_view hex = Next();
        if (hex == "-") {
            return {};
        }
        if (hex.size() % 2 != 0) {
            Fail("expected a text as the hexadecimal digits of its bytes");
        }
        std::string text;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            unsigned byte = 0;
            const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
            if (error != std::errc() || end != hex.data() + i + 2) {
                Fail("expected a text as the hexadecimal digits of its bytes");
            }
            text.push_back(static_cast<char>(byte));
        }
        return text;
    }

private:
    // Views into the constructor's line, which must outlive this object.
    std::vector<std::string_view> words_;
    std::size_t next_ = 0;
};

}  // namespace

// The line holds 3 + 6N + N² words plus N initial words or one "-". For example, two states with
// an initial distribution give 3 + 12 + 4 + 2 = 21 words.
std::string StatesWords(const StatesOfStudy& states) {
    const StateModel& model = states.model;
    std::string words = (states.checksum ? std::to_string(*states.checksum) : "-") + " " +
                        HexBytes(states.file) + " " + std::to_string(model.states.size());
    for (const BehaviouralState& state : model.states) {
        words.append(" ")
            .append(StepModelName(state.steps.lengths.model))
            .append(" ")
            .append(Hex(state.steps.mean))
            .append(" ")
            .append(Hex(state.steps.lengths.shape))
            .append(" ")
            .append(TurnModelName(state.turns))
            .append(" ")
            .append(Hex(state.turnParameter))
            .append(" ")
            .append(HexBytes(state.name));
    }
    for (const std::vector<double>& row : model.transitions) {
        for (const double p : row) {
            words.append(" ").append(Hex(p));
        }
    }
    for (const double p : model.initial) {
        words.append(" ").append(Hex(p));
    }
    // Only an empty initial adds the " -" marker; otherwise its N words end the line.
    return words.append(model.initial.empty() ? " -" : "");
}

StatesOfStudy ReadStatesWords(std::string_view line) {
    Words words(line);
    StatesOfStudy states;
    // Read as a raw word because "-" stands for no checksum.
    if (const std::string_view checksum = words.Next(); checksum != "-") {
        states.checksum = Words::WholeOf<std::uint32_t>(checksum);
    }
    states.file = words.Text();
    // A file name and a checksum come together or not at all: a name without a checksum, or a
    // checksum with "-" for the name, fails.
    if (states.file.empty() != !states.checksum) {
        Words::Fail("a states file has a name and a cksum, and states given as values neither");
    }
    const auto count = words.Whole<std::size_t>();
    if (count < 1 || count > kMostStates) {
        Words::Fail("a model has from 1 to 8 states");
    }
    for (std::size_t s = 0; s < count; ++s) {
        BehaviouralState& state = states.model.states.emplace_back();
        const std::string_view steps = words.Next();
        const auto stepModel = StepModelNamed(steps);
        if (!stepModel) {
            Words::Fail("unknown step model \"" + std::string(steps) + "\"");
        }
        state.steps.lengths.model = *stepModel;
        state.steps.mean = words.Real();
        state.steps.lengths.shape = words.Real();
        const std::string_view turns = words.Next();
        const auto turnModel = TurnModelNamed(turns);
        if (!turnModel) {
            Words::Fail("unknown turning model \"" + std::string(turns) + "\"");
        }
        state.turns = *turnModel;
        state.turnParameter = words.Real();
        state.name = words.Text();
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<double>& row = states.model.transitions.emplace_back();
        for (std::size_t j = 0; j < count; ++j) {
            row.push_back(words.Real());
        }
    }
    // Looks ahead on a copy. If the word is "-", the copy, which has consumed it, replaces words;
    // otherwise words still stands at the first initial probability. With no word left, the
    // look-ahead fails with "too few values".
    Words initial = words;
    if (initial.Next() == "-") {
        words = initial;
    } else {
        for (std::size_t j = 0; j < count; ++j) {
            states.model.initial.push_back(words.Real());
        }
    }
    // Leftover words fail, so a line with extra values is refused rather than partly read.
    if (!words.AtEnd()) {
        Words::Fail("too many values");
    }
    CheckStateModel(states.model);
    return states;
}

}  // namespace ostrane::study
