/*
 * Reads a states file from disk and turns its TOML into a checked StateModel, refusing anything
 * wrong with a StatesFileError that names the file and, where it can, the line. ReadStatesFile
 * loads the raw bytes up to a size limit. ParseStatesFile then rewrites them through AsciiText so
 * that toml++ never meets a character outside ASCII while every line stays in place, parses the
 * result, and hands the table to Reader::Model. Reader checks keys and types, passes each state's
 * steps and turns to StateStepsOf and SetStateTurns, and maps their StateValueError back to the
 * line of the key or value it is about. The checksum of the unaltered bytes is returned with the
 * model.
 */
#include "study/plan/states_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "study/plan/state_values.h"

// The implementation is compiled here, into this file alone, so that the R and Python packages,
// which compile the engine's sources themselves, need toml++'s headers and nothing else.
#define TOML_HEADER_ONLY 1
// Only parsing is used here, so toml++'s formatters are left out.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace ostrane::study {

namespace {

// Names a node's type for refusals such as "mean must be a number (it is a string)"; a node of no
// type reads as "nothing".
const char* TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return "a date or time";
        case toml::node_type::none:
            break;
    }
    return "nothing";
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// "a, b and c".
std::string Listed(const std::vector<const char*>& names) {
    std::string text;
    std::size_t k = 0;
    for (const char* name : names) {
        if (k > 0) {
            text += k + 1 == names.size() ? " and " : ", ";
        }
        text += name;
        ++k;
    }
    return text;
}

// "1 state", "2 states".
std::string StatesCount(std::size_t states) {
    return std::to_string(states) + (states == 1 ? " state" : " states");
}

// Holds the file's name for messages. Every Fail is [[noreturn]] and throws StatesFileError, so no
// code after a Fail runs, and a reading method may end in one without a return.
class Reader {
public:
    explicit Reader(std::string name) : name_(std::move(name)) {}

    [[noreturn]] void Fail(const toml::source_region& where, const std::string& message) const {
        // toml++'s line numbers are the file's own, because AsciiText keeps every newline where it
        // was.
        throw StatesFileError(name_ + ":" + std::to_string(where.begin.line) + ": " + message);
    }

    [[noreturn]] void Fail(std::size_t line, const std::string& message) const {
        throw StatesFileError(name_ + ":" + std::to_string(line) + ": " + message);
    }

    // For faults of the file as a whole, which have no line to point at.
    [[noreturn]] void Fail(const std::string& message) const {
        throw StatesFileError(name_ + ": " + message);
    }

    // Runs a model's check of a value, refusing what it refuses at the value's line.
    template <typename Check>
    void Checked(const toml::node& node, const std::string& prefix, Check check) const {
        try {
            check();
        } catch (const std::invalid_argument& e) {
            // The prefix goes before the check's message, such as "state 2: " before a refused
            // name.
            Fail(node.source(), prefix + e.what());
        }
    }

    double Number(const toml::node& node, const std::string& what) const {
        // Integers are taken as numbers, so `mean = 2` reads as 2.0.
        if (const auto* integer = node.as_integer()) {
            return static_cast<double>(integer->get());
        }
        if (const auto* real = node.as_floating_point()) {
            return real->get();
        }
        Fail(node.source(), what + " must be a number (it is " + TypeName(node) + ")");
    }

    const toml::table& Table(const toml::node& node, const std::string& what) const {
        if (const auto* table = node.as_table()) {
            return *table;
        }
        Fail(node.source(), what + " must be a table (it is " + TypeName(node) + ")");
    }

    const toml::array& Array(const toml::node& node, const std::string& what) const {
        if (const auto* array = node.as_array()) {
            return *array;
        }
        Fail(node.source(), what + " must be an array (it is " + TypeName(node) + ")");
    }

    std::string String(const toml::node& node, const std::string& what) const {
        if (const auto* text = node.as_string()) {
            return text->get();
        }
        Fail(node.source(), what + " must be a string (it is " + TypeName(node) + ")");
    }

    // Refuses any key of `table` not among `keys`, at its line; `what` names the table, empty for
    // the file's own.
    void OnlyKeys(const toml::table& table, const std::vector<const char*>& keys,
                  const std::string& what) const {
        // Fails at the first unknown key in the table's order. A repeated key never gets this far,
        // since TOML refuses it when the text is parsed.
        for (auto&& [key, value] : table) {
            bool known = false;
            for (const char* name : keys) {
                known = known || key.str() == name;
            }
            if (!known) {
                Fail(key.source(), (what.empty() ? "" : what + ": ") + "unknown key " +
                                       Quoted(key.str()) + " (the keys are " + Listed(keys) + ")");
            }
        }
    }

    const toml::node& Required(const toml::table& table, const char* key,
                               const std::string& what) const {
        if (const toml::node* node = table.get(key)) {
            return *node;
        }
        // A missing key has no line of its own, so it is refused at the line where its table
        // starts.
        Fail(table.source(), what + ": " + Quoted(key) + " is missing");
    }

    std::vector<double> Probabilities(const toml::node& node, std::size_t states,
                                      const std::string& what) const {
        const toml::array& array = Array(node, what);
        // The length is checked before the entries, giving messages such as "row 2 of the
        // transition matrix has 3 entries for 2 states".
        if (array.size() != states) {
            Fail(node.source(), what + " has " + std::to_string(array.size()) + " entries for " +
                                    StatesCount(states));
        }
        std::vector<double> values;
        for (const toml::node& entry : array) {
            // Each entry is read and range-checked at its own line, then the whole array is
            // checked at the array's line, as for its sum; that prefix is empty because
            // CheckProbabilities is given `what` itself.
            values.push_back(Number(entry, "an entry of " + what));
            Checked(entry, what + ": ", [&] { CheckProbability(values.back()); });
        }
        Checked(node, "", [&] { CheckProbabilities(values, what); });
        return values;
    }

    // The parameters of a state's steps or turns, each read as a number at its line.
    StateParameters Parameters(const toml::table& table) const {
        StateParameters parameters;
        // Names are kept in the table's order, leaving out "model".
        for (auto&& [key, value] : table) {
            if (key.str() != "model") {
                parameters.names.emplace_back(key.str());
            }
        }
        // The lambda refers to this Reader and to `table`, so the result is used only while both
        // live, as Steps and Turns do within one call. It dereferences the lookup directly, and is
        // only asked for names that are in the table.
        parameters.number = [this, &table](const std::string& name, const std::string& what) {
            return Number(*table.get(name), what);
        };
        return parameters;
    }

    // Refuses what StateValueError refuses at the line of the value it is about.
    [[noreturn]] void Fail(const toml::table& table, const StateValueError& e) const {
        // A refused name (unknown or repeated) is placed at its key's line, and the throw inside
        // the loop ends it.
        if (e.where() == StateValueError::Where::Name) {
            for (auto&& [key, value] : table) {
                if (key.str() == e.key()) {
                    Fail(key.source(), e.what());
                }
            }
        }
        // A refused value is placed at the value's line. A fault of the whole, or a key the table
        // lacks such as a missing 'shape', falls back to the table's line.
        const toml::node* value = table.get(e.key());
        Fail(e.where() == StateValueError::Where::Value && value ? value->source() : table.source(),
             e.what());
    }

    std::optional<std::string> ModelName(const toml::table& table, const std::string& what) const {
        // An absent model gives nullopt, so StateStepsOf or SetStateTurns reports it missing; a
        // model that is not a string is refused here, at its own line.
        if (const toml::node* model = table.get("model")) {
            return String(*model, what);
        }
        return std::nullopt;
    }

    StateSteps Steps(const toml::table& steps, const std::string& label) const {
        try {
            return StateStepsOf(label, ModelName(steps, label + ": the steps' model"),
                                Parameters(steps));
        } catch (const StateValueError& e) {
            Fail(steps, e);
        }
    }

    void Turns(const toml::table& turns, const std::string& label, BehaviouralState& state) const {
        try {
            SetStateTurns(label, ModelName(turns, label + ": the turns' model"), Parameters(turns),
                          state);
        } catch (const StateValueError& e) {
            Fail(turns, e);
        }
    }

    StateModel Model(const toml::table& root) const {
        // The file's own keys are refused first, with no table name in the message.
        OnlyKeys(root, {"transitions", "initial", "state"}, "");
        const toml::node* stateNode = root.get("state");
        if (!stateNode) {
            Fail("no [[state]] tables: a model has from 1 to 8 states");
        }
        const toml::array& states = Array(*stateNode, "state");
        // A plain `state = [...]` or an empty array is refused, so every entry below is a table.
        if (!states.is_array_of_tables() || states.empty()) {
            Fail(stateNode->source(), "the states must be [[state]] tables");
        }
        StateModel model;
        for (const toml::node& node : states) {
            const toml::table& table = *node.as_table();
            // The limit is checked as states are read, so the refusal comes at the first table
            // past kMostStates, while the message gives the total count.
            if (model.states.size() == kMostStates) {
                Fail(table.source(),
                     std::to_string(states.size()) + " states: a model has from 1 to 8 states");
            }
            BehaviouralState& state = model.states.emplace_back();
            const std::string number = "state " + std::to_string(model.states.size());
            // Keys are checked under "state k" because the label with the name cannot be built
            // until the name is read.
            OnlyKeys(table, {"name", "steps", "turns"}, number);
            if (const toml::node* name = table.get("name")) {
                state.name = String(*name, number + "'s name");
                Checked(*name, number + ": ", [&] { CheckStateName(state.name); });
            }
            // Built after the name is stored, so later messages carry the state's name.
            const std::string label = StateLabel(model, model.states.size() - 1);
            // Steps and turns are both required, and each must be a table.
            state.steps = Steps(Table(Required(table, "steps", label), label + ": steps"), label);
            Turns(Table(Required(table, "turns", label), label + ": turns"), label, state);
        }
        const std::size_t n = model.states.size();
        const toml::node* transitionsNode = root.get("transitions");
        // The matrix is read after the states, because its expected size comes from the number of
        // states.
        if (!transitionsNode) {
            Fail("no transitions: the file needs the transition matrix, one row for each state");
        }
        const toml::array& rows = Array(*transitionsNode, "transitions");
        if (rows.size() != n) {
            Fail(transitionsNode->source(), "the transition matrix has " +
                                                std::to_string(rows.size()) + " rows for " +
                                                StatesCount(n));
        }
        for (const toml::node& row : rows) {
            // Each row is checked as a distribution over n states and named by its 1-based
            // position.
            model.transitions.push_back(
                Probabilities(row, n,
                              "row " + std::to_string(model.transitions.size() + 1) +
                                  " of the transition matrix"));
        }
        // Without an initial distribution, model.initial keeps its default.
        if (const toml::node* initial = root.get("initial")) {
            model.initial = Probabilities(*initial, n, "the initial distribution");
        }
        // What is left to refuse is a chain without a single stationary distribution.
        Checked(*transitionsNode, "", [&] { CheckStateModel(model); });
        return model;
    }

private:
    std::string name_;
};

// The code point of the UTF-8 sequence at text[at], and its length; a length of 0 where the bytes
// are not UTF-8.
std::pair<char32_t, std::size_t> CodePointAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) -> unsigned {
        // A byte past the end reads as 0, which fails the continuation test, so a sequence cut
        // short by the end of the text is refused.
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
    };
    const unsigned lead = byte(0);
    // Lead bytes F0 to F4 begin four bytes, E0 to EF three, and C2 to DF two. Continuation bytes,
    // C0, C1 and F5 and above give 0, as do ASCII bytes, for which this is not called.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0) {
        return {0, 0};
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const unsigned second = byte(1);
    // The second byte's bounds tighten after E0 (at least A0), F0 (at least 90), ED (at most 9F)
    // and F4 (at most 8F), which rules out the forms named above.
    const unsigned least = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned most = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < least || second > most) {
        return {0, 0};
    }
    // The lead keeps 7 − length bits. For "é", C3 A9: C3 & 0x1F = 0x03, then (0x03 << 6) | (0xA9 &
    // 0x3F) = 0xE9.
    char32_t point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        // Each later byte must have the form 10xxxxxx and adds its low six bits.
        if ((byte(k) & 0xC0) != 0x80) {
            return {0, 0};
        }
        point = (point << 6) | (byte(k) & 0x3F);
    }
    return {point, length};
}

// The text with no byte outside ASCII, for toml++ to read. Debian's toml++ (3.3.0) reaches code
// it marks unreachable, which is undefined behaviour, when it asks whether some characters
// outside ASCII are whitespace, and it asks that where a file's text is not what it expects, so
// no such character may reach it: in a basic string ("...", """...""") each becomes its escape
// (\uXXXX, \UXXXXXXXX), which toml++ reads back as the same character; in a comment a "?". A
// literal string ('...') cannot hold an escape, and elsewhere TOML takes no such character: both
// are refused at their line, as is text that is not UTF-8. Lines stay where they are.
std::string AsciiText(std::string_view text, const Reader& reader) {
    enum class In { Code, Basic, Literal, MultiBasic, MultiLiteral, Comment };
    // Counts how many copies of `quote` run from `at`, including the one at `at`.
    const auto run = [&](std::size_t at, char quote) {
        std::size_t end = at;
        while (end < text.size() && text[end] == quote) {
            ++end;
        }
        return end - at;
    };
    const auto outsideAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    std::string ascii;
    ascii.reserve(text.size());
    In in = In::Code;
    std::size_t line = 1;
    // A UTF-8 byte order mark, as some editors write, is not text.
    for (std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < text.size();) {
        const char c = text[i];
        if (outsideAscii(c)) {
            const auto [point, length] = CodePointAt(text, i);
            if (length == 0) {
                reader.Fail(line, "not a TOML file: its text is not UTF-8");
            }
            switch (in) {
                case In::Basic:
                case In::MultiBasic: {
                    char escape[16];
                    std::snprintf(escape, sizeof escape, point > 0xFFFF ? "\\U%08X" : "\\u%04X",
                                  static_cast<unsigned>(point));
                    ascii += escape;
                    break;
                }
                case In::Comment:
                    // One "?" stands for the whole multi-byte character, and since no newline is
                    // added or removed, lines keep their numbers.
                    ascii += '?';
                    break;
                case In::Literal:
                case In::MultiLiteral:
                    reader.Fail(
                        line,
                        "a character outside ASCII in a literal string ('...'), which cannot "
                        "hold its escape: write the string in double quotes");
                case In::Code:
                    reader.Fail(
                        line,
                        "not a TOML file: a character outside ASCII outside a string or comment");
            }
            // Steps past every byte of the sequence, whose length CodePointAt has already checked.
            i += length;
            continue;
        }
        ascii += c;
        ++i;
        if (c == '\n') {
            ++line;
            // Strings of one line and comments end with it (a string left open is toml++'s error).
            in = in == In::Basic || in == In::Literal || in == In::Comment ? In::Code : in;
            continue;
        }
        switch (in) {
            case In::Code:
                if (c == '#') {
                    in = In::Comment;
                } else if (c == '"' || c == '\'') {
                    // i is already past the quote, so the run is counted from it. Three or more
                    // quotes open a multi-line string; `""` opens a basic string that the next
                    // quote closes at once.
                    const bool multi = run(i - 1, c) >= 3;
                    in = c == '"' ? (multi ? In::MultiBasic : In::Basic)
                                  : (multi ? In::MultiLiteral : In::Literal);
                    if (multi) {
                        // The other two opening quotes are copied and skipped so that they are not
                        // taken as closing the string.
                        ascii.append(2, c);
                        i += 2;
                    }
                }
                break;
            case In::Basic:
            case In::MultiBasic:
                if (c == '\\' && i < text.size()) {
                    // An escaped character is ASCII, or the escape is toml++'s error; a backslash
                    // that ends a line keeps the newline for the count of lines.
                    if (outsideAscii(text[i])) {
                        reader.Fail(
                            line, "not a TOML file: a backslash before a character outside ASCII");
                    }
                    // A newline after a backslash is left for the next pass, which counts it and
                    // keeps the multi-line state.
                    if (text[i] != '\n') {
                        ascii += text[i++];
                    }
                } else if (c == '"' && (in == In::Basic || run(i - 1, '"') >= 3)) {
                    // Up to two quotes before the closing three belong to the string.
                    const std::size_t quotes = in == In::Basic ? 0 : run(i - 1, '"') - 1;
                    ascii.append(quotes, '"');
                    i += quotes;
                    in = In::Code;
                }
                break;
            case In::Literal:
                in = c == '\'' ? In::Code : in;
                break;
            case In::MultiLiteral:
                // As in a multi-line basic string, quotes beyond the closing three belong to the
                // string.
                if (c == '\'' && run(i - 1, '\'') >= 3) {
                    const std::size_t quotes = run(i - 1, '\'') - 1;
                    ascii.append(quotes, '\'');
                    i += quotes;
                    in = In::Code;
                }
                break;
            case In::Comment:
                // A comment ends only at the newline, which is handled above.
                break;
        }
    }
    return ascii;
}

}  // namespace

StateModel ParseStatesFile(std::string_view text, const std::string& name) {
    const Reader reader(name);
    // The rewrite comes first, so toml++ only ever sees ASCII; its error lines still match the
    // file, because lines stay in place.
    const std::string ascii = AsciiText(text, reader);
    toml::table root;
    try {
        // The file's name is passed as the source path, so toml++'s error regions refer to it.
        root = toml::parse(ascii, name);
    } catch (const toml::parse_error& e) {
        reader.Fail(e.source(), "not a TOML file: " + std::string(e.description()));
    }
    return reader.Model(root);
}

std::uint32_t PosixChecksum(std::string_view bytes) {
    // Built once, on the first call. It holds the most-significant-bit-first CRC-32 with
    // polynomial 0x04C11DB7, without reflection.
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            }
            entries[i] = crc;
        }
        return entries;
    }();
    // Starts from 0 and adds each byte, then the length, as POSIX cksum does.
    std::uint32_t crc = 0;
    const auto add = [&](unsigned char byte) { crc = (crc << 8) ^ table[(crc >> 24) ^ byte]; };
    for (const char c : bytes) {
        add(static_cast<unsigned char>(c));
    }
    // The length's bytes follow, least significant first and only as many as it needs, so an empty
    // input adds none.
    for (std::uint64_t length = bytes.size(); length != 0; length >>= 8) {
        add(static_cast<unsigned char>(length & 0xFF));
    }
    // The final complement makes an empty input give 0xFFFFFFFF (4294967295), the value cksum
    // prints for an empty file.
    return ~crc;
}

StatesFile ReadStatesFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code error;
    // The error_code overload does not throw; a failed check reads as "not a folder", and fopen
    // then reports the error.
    if (std::filesystem::is_directory(path, error)) {
        throw StatesFileError(name + ": a folder, not a states file");
    }
    // The file is closed by fclose on every path out, including the throws below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw StatesFileError(name + ": cannot open it: " + std::strerror(errno));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, read);
        // Checked after each chunk, so at most one buffer is read past the limit before the
        // refusal.
        if (text.size() > kLargestStatesFile) {
            throw StatesFileError(name + ": larger than 1 MiB, which no states file is");
        }
        // A short read means the end of the file or an error; ferror below tells which.
        if (read < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        throw StatesFileError(name + ": cannot read it: " + std::strerror(errno));
    }
    // The checksum is taken over the raw bytes, including any byte order mark and text outside
    // ASCII, not over AsciiText's rewrite.
    return {ParseStatesFile(text, name), PosixChecksum(text)};
}

}  // namespace ostrane::study
