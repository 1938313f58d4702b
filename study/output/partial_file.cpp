/*
 * Writes, reads and merges the partial files of sharded studies, in one format for displacement
 * studies and one for trap studies. A writer puts out a header that names the study and the shard,
 * then one text line per finished block, then an end line with the block count and an FNV-1a hash
 * of every byte before it. Reals are written in hexadecimal so they read back bit for bit. Each
 * reader rebuilds the study and the shard's run of blocks from the header, checks every block line
 * for place, size and range, and checks the end line for count, checksum and trailing bytes. A
 * merge reads every file once to check it and order it by shard; Replay reads them all again in
 * shard order and hands each block to a sink, so inputs must be regular files opened through
 * PartialInput.
 */
#include "study/output/partial_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <istream>
#include <map>
#include <optional>
#include <streambuf>
#include <string_view>

#include "study/output/output_file.h"
#include "study/plan/states_words.h"

namespace ostrane::study {

namespace {

// A reader refuses any other first line, and the message it gives tells apart CR LF lines, trap
// partials and other versions of this format.
constexpr std::string_view kMagic = "ostrane-batch partial 3";
// Every version's first line starts with this, so a file of another version gets its own message
// rather than "not a partial file"; the trap reader also uses it to recognise a displacement
// partial.
constexpr std::string_view kAnyVersion = "ostrane-batch partial ";
// The longest line a partial file of this version writes is its soak hours, 1000 decimal texts;
// a longer one is not read.
constexpr std::size_t kLongestLine = 1 << 20;

// Every checksum starts at this offset basis, whether it is being written or read.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Each byte is xored in and the hash multiplied, wrapping modulo 2^64. The hash continues from
// `hash`, so hashing a file in pieces gives the same value as hashing it whole. That is why the
// writer can hash whole chunks while the reader hashes line by line and then "\n".
std::uint64_t Fnv(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return hash;
}

// to_chars in hex format gives 3.0 as "1.8p+1", written here as "0x1.8p+1". A negative value comes
// out as "0x-1p+0", which HexReal reads back because it strips "0x" and lets from_chars take the
// sign.
template <typename T>
std::string Hex(T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::hex);
    return std::string("0x").append(text, result.ptr);
}

// The words of a line, split at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    // The loop also runs at start == line.size(), so an empty line gives one empty word. words[0]
    // therefore always exists, and callers index it without checking. Two spaces in a row, or a
    // trailing space, give an empty word that counts like any other.
    for (std::size_t start = 0; start <= line.size();) {
        // find gives npos after the last space, and min turns that into line.size(), so the last
        // word runs to the end of the line.
        const std::size_t space = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

template <typename T>
std::optional<T> Integer(std::string_view word) {
    T value{};
    // A word counts only if from_chars consumes all of it, so "12x" and "" are refused. from_chars
    // takes no '+' or leading spaces, and a value outside T's range gives an error rather than
    // wrapping.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

template <typename T>
std::optional<T> HexReal(std::string_view word) {
    // from_chars in hex format takes no "0x", so the prefix that Hex writes is required here and
    // stripped before parsing.
    if (!word.starts_with("0x")) {
        return std::nullopt;
    }
    word.remove_prefix(2);
    T value{};
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::hex);
    // from_chars also parses "inf" and "nan"; isfinite refuses them, so every real that is read is
    // finite.
    if (word.empty() || error != std::errc() || end != word.data() + word.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Reads the end line's checksum: bare hex digits with no "0x", as Finish writes them.
std::optional<std::uint64_t> HexInteger(std::string_view word) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// This is the inverse of AlgorithmName over the three algorithms listed; any other name gives
// none.
std::optional<TurnAlgorithm> AlgorithmOfName(std::string_view name) {
    for (const TurnAlgorithm algo :
         {TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias}) {
        if (name == AlgorithmName(algo)) {
            return algo;
        }
    }
    return std::nullopt;
}

// Lines come in the order PartialReader reads them: magic, seed, trials, block size, soak hours,
// then turn ranges for uniform turns or the turn model and its hex parameters, then states if any,
// one line per parameter set, and the shard. The text ends in "\n", so the first block line starts
// a line of its own.
std::string HeaderText(const StudyDefinition& study, const Shard& shard) {
    std::string text(kMagic);
    text.append("\nseed ").append(std::to_string(study.seed));
    text.append("\ntrials ").append(std::to_string(study.trials));
    // The block size is written so that a reader whose kTrialsPerBlock differs refuses the file
    // instead of placing its blocks wrongly.
    text.append("\ntrials-per-block ").append(std::to_string(kTrialsPerBlock));
    text.append("\nsoak-hours");
    for (const SoakTime& hours : study.soakHours) {
        text.append(" ").append(hours.Text());
    }
    if (study.turns == TurnModel::Uniform) {
        text.append("\nturn-ranges");
        for (const std::int32_t range : study.turnRanges) {
            text.append(" ").append(std::to_string(range));
        }
    } else {
        text.append("\nturns ").append(TurnModelName(study.turns));
        for (const double parameter : study.turnParameters) {
            text.append(" ").append(Hex(parameter));
        }
    }
    if (study.states != nullptr) {
        text.append("\nstates ")
            .append(StatesWords({*study.states, study.statesFile, study.statesChecksum}));
    }
    for (const ParameterSet& set : study.sets) {
        text.append("\nset ")
            .append(AlgorithmName(set.algo))
            .append(" ")
            .append(Hex(set.speed))
            .append(" ")
            .append(std::to_string(set.turnInt))
            .append(" ")
            .append(std::to_string(set.compass));
        // A fixed step model is left out, and a shape is written only for models that have one. A
        // set line therefore has 5, 6 or 7 words, and a reader refuses a fixed model written out.
        if (set.steps.model != StepModel::Fixed) {
            text.append(" ").append(StepModelName(set.steps.model));
        }
        if (HasShape(set.steps.model)) {
            text.append(" ").append(Hex(set.steps.shape));
        }
    }
    text.append("\nshard ")
        .append(std::to_string(shard.index))
        .append(" ")
        .append(std::to_string(shard.count))
        .append("\n");
    return text;
}

}  // namespace

// The header is written at once, so the writer must exist before any block is done. blocksPerCell_
// turns a (cell, block) pair into one place number.
PartialWriter::PartialWriter(std::ostream& out, const StudyDefinition& study, const Shard& shard)
    : out_(out), blocksPerCell_(BlocksPerCell(study)), checksum_(kFnvOffset) {
    Write(HeaderText(study, shard));
}

void PartialWriter::BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) {
    ++blocks_;
    // place = cell * blocksPerCell_ + block: with 3 blocks per cell, cell 2 block 1 is place 7.
    // The track count is written in decimal and the four sums as hex reals.
    Write(std::string("block ")
              .append(std::to_string(static_cast<std::int64_t>(cell) * blocksPerCell_ + block))
              .append(" ")
              .append(std::to_string(sums.count))
              .append(" ")
              .append(Hex(sums.sum))
              .append(" ")
              .append(Hex(sums.squaredDeviations))
              .append(" ")
              .append(Hex(sums.squares))
              .append(" ")
              .append(Hex(sums.squaresDeviations))
              .append("\n"));
}

// Written straight to out_ rather than through Write, so the hash never covers the end line
// itself. The reader compares it with checksumBefore_, the hash of every line before the end line.
void PartialWriter::Finish() {
    char checksum[17];
    // A 64-bit value needs at most 16 hex digits, and to_chars writes no terminator, so 16 of the
    // 17 chars are enough.
    const auto result = std::to_chars(checksum, checksum + 16, checksum_, 16);
    out_ << "end " << blocks_ << ' ' << std::string_view(checksum, result.ptr - checksum) << '\n';
}

// Every header and block byte passes through here, so checksum_ is always the hash of the file
// written so far.
void PartialWriter::Write(const std::string& text) {
    checksum_ = Fnv(checksum_, text);
    out_ << text;
}

PartialReader::PartialReader(std::istream& in, std::string name, const ShardPlan* plan)
    : in_(in), name_(std::move(name)), checksum_(kFnvOffset), checksumBefore_(kFnvOffset) {
    // Line splits only at '\n', so a file converted to CR LF shows its magic with '\r' left on the
    // end. That is how it is told apart from other wrong first lines.
    if (const std::string& magic = Line(); magic != kMagic) {
        if (magic.ends_with('\r')) {
            throw PartialMismatch(name_ +
                                  ": its lines end in CR LF, not LF: it was converted as text on "
                                  "its way here; copy partial files unchanged (as binary)");
        }
        if (magic.starts_with("ostrane-batch trap-partial ")) {
            throw PartialMismatch(
                name_ + ": the partial file of a trap study, not of a displacement study");
        }
        if (magic.starts_with(kAnyVersion)) {
            throw PartialMismatch(name_ + ": written by another version of ostrane-batch (\"" +
                                  magic + "\"); swim its shard again with this one");
        }
        throw PartialMismatch(name_ + ": not a partial file of ostrane-batch (it does not begin " +
                              "with \"" + std::string(kMagic) + "\")");
    }
    // Limits are checked each time a value is added, using one shard until the shard line gives
    // the count. A file listing too many values is refused as soon as it passes them, and
    // StudyTooLarge becomes a refusal naming the line.
    const auto withinLimits = [&](std::int64_t shards) {
        try {
            CheckStudyLimits(study_, shards);
        } catch (const StudyTooLarge& e) {
            Fail(e.what());
        }
    };
    // The returned words view line_, so each caller uses them before the next call to Line.
    const auto field = [&](std::string_view key) {
        std::vector<std::string_view> words = Words(Line());
        if (words[0] != key) {
            Fail(std::string("expected \"").append(key).append("\""));
        }
        words.erase(words.begin());
        return words;
    };
    const auto single = [&](std::string_view key) {
        const std::vector<std::string_view> words = field(key);
        if (words.size() != 1) {
            Fail(std::string("expected one value after \"").append(key).append("\""));
        }
        return words[0];
    };

    const auto seed = Integer<std::uint64_t>(single("seed"));
    const auto trials = Integer<std::int64_t>(single("trials"));
    // Trials must run from 2 to kMostTrials; the seed may be any 64-bit unsigned value.
    if (!seed || !trials || *trials < 2 || *trials > kMostTrials) {
        Fail(!seed ? "the seed is not a whole number"
                   : "the trials are not a whole number from 2 to " + std::to_string(kMostTrials));
    }
    study_.seed = *seed;
    study_.trials = *trials;
    // A malformed block size parses to none, which never equals kTrialsPerBlock, so it gets the
    // same refusal.
    if (Integer<std::int64_t>(single("trials-per-block")) != kTrialsPerBlock) {
        Fail("written with blocks of another size, by another version of ostrane-batch");
    }
    // An empty soak-hours list passes here and is refused once the turn axis has been read.
    for (const std::string_view word : field("soak-hours")) {
        const auto hours = SoakTime::OfText(word);
        if (!hours || hours->IsZero()) {
            Fail("the soak hours must be decimal numbers above 0");
        }
        study_.soakHours.push_back(*hours);
    }
    withinLimits(1);
    // axis views line_, and no other line is read until the turn axis has been parsed.
    std::vector<std::string_view> axis = Words(Line());
    if (axis[0] == "turns") {
        // Uniform turns are written as turn-ranges, never as "turns", so a "turns" line naming the
        // uniform model is refused.
        const auto model = axis.size() > 1 ? TurnModelNamed(axis[1]) : std::nullopt;
        if (!model || *model == TurnModel::Uniform) {
            Fail("expected \"turns\" and vonmises, wrapped-cauchy or wrapped-normal");
        }
        study_.turns = *model;
        for (const std::string_view word : std::span(axis).subspan(2)) {
            const auto parameter = HexReal<double>(word);
            try {
                // CheckTurnParameter's invalid_argument is turned into a refusal that names the
                // line.
                CheckTurnParameter(*model, parameter.value_or(-1));
            } catch (const std::invalid_argument& e) {
                Fail(e.what());
            }
            study_.turnParameters.push_back(*parameter);
            withinLimits(1);
        }
    } else if (axis[0] == "turn-ranges") {
        for (const std::string_view word : std::span(axis).subspan(1)) {
            const auto range = Integer<std::int32_t>(word);
            if (!range || *range < 0 || *range > 100) {
                Fail("the turn ranges must be whole numbers from 0 to 100");
            }
            study_.turnRanges.push_back(*range);
            withinLimits(1);
        }
    } else {
        Fail("expected \"turn-ranges\" or \"turns\"");
    }
    // Either list may have been empty on its own line; the study is refused here if either one
    // ends up empty.
    if (study_.soakHours.empty() || study_.TurnAxisSize() == 0) {
        Fail("a study needs soak hours and turn ranges or turn parameters");
    }
    std::string line = Line();
    // The states line is optional. Its text after "states " is parsed by ReadStatesWords, and then
    // the next line is read for the sets.
    if (line.starts_with("states ")) {
        try {
            StatesOfStudy states = ReadStatesWords(std::string_view(line).substr(7));
            study_.states = std::make_shared<const StateModel>(std::move(states.model));
            study_.statesFile = std::move(states.file);
            study_.statesChecksum = states.checksum;
        } catch (const std::invalid_argument& e) {
            Fail(e.what());
        }
        line = Line();
    }
    // Set lines are read until the first line that is not one. That line stays in `line`, a local
    // copy that the words view, and it must be the shard line.
    for (std::vector<std::string_view> words = Words(line); words[0] == "set";
         words = Words(line = Line())) {
        // With fewer than five words, every field is none and the line is refused.
        const bool five = words.size() >= 5;
        const auto algo = five ? AlgorithmOfName(words[1]) : std::nullopt;
        const auto speed = five ? HexReal<float>(words[2]) : std::nullopt;
        const auto turnInt = five ? Integer<std::int32_t>(words[3]) : std::nullopt;
        const auto compass = five ? Integer<std::int32_t>(words[4]) : std::nullopt;
        // Writing the speed test as !(>=) also refuses a NaN speed; the turn interval must run
        // from 2 to 28800.
        if (!algo || !speed || !turnInt || !compass || !(*speed >= 0.0099999998f) || *turnInt < 2 ||
            *turnInt > 28800 || *compass > 359) {
            Fail(
                "a set is an algorithm, a speed of 0.01 or more, a turn interval from 2 to "
                "28800 and a bias below 360");
        }
        StepLengths steps;
        // A sixth word names the step model. A model with a shape needs exactly seven words, and
        // any other model needs exactly six.
        if (words.size() > 5) {
            const auto model = StepModelNamed(words[5]);
            const bool shaped = model && HasShape(*model);
            const auto shape =
                shaped && words.size() == 7 ? HexReal<double>(words[6]) : std::optional<double>{};
            if (!model || *model == StepModel::Fixed || words.size() != (shaped ? 7u : 6u) ||
                (shaped && !shape)) {
                Fail("a set's steps are a model, and the shape of a gamma, Weibull or lognormal");
            }
            steps = {*model, shape.value_or(0)};
            try {
                CheckStepLengths(steps);
            } catch (const std::invalid_argument& e) {
                Fail(e.what());
            }
        }
        study_.sets.push_back({*algo, *speed, *turnInt, *compass, steps});
        withinLimits(1);
    }
    if (study_.sets.empty()) {
        Fail("expected \"set\"");
    }
    // The legs are checked once the whole study is known, and any StudyRefused becomes a refusal
    // naming the current line.
    try {
        CheckStudyLegs(study_);
    } catch (const StudyRefused& e) {
        Fail(e.what());
    }
    const std::vector<std::string_view> words = Words(line);
    // count is parsed first and index only after it, so !index covers both failures. "shard 2 3"
    // passes, while "shard 3 3" and "shard 0 0" are refused.
    const auto count =
        words.size() == 3 && words[0] == "shard" ? Integer<std::int64_t>(words[2]) : std::nullopt;
    const auto index = count ? Integer<std::int64_t>(words[1]) : std::nullopt;
    if (!index || *count < 1 || *index < 0 || *index >= *count) {
        Fail("expected \"shard K N\" with K from 0 to N - 1");
    }
    // The limits are checked again with the real number of shards.
    withinLimits(*count);
    shard_ = Shard{*index, *count};
    // A merge passes the plan of its first file, and reusing it when the study matches avoids
    // building a ShardPlan for every file. run_ is the range [first, end) of block places this
    // shard holds.
    if (plan != nullptr && plan->Study() == study_) {
        run_ = plan->RunOf(shard_);
    } else {
        run_ = ShardPlan(study_).RunOf(shard_);
    }
}

// Once the end line has been checked, Next returns false without reading anything more.
bool PartialReader::Next(PartialBlock& block) {
    if (ended_) {
        return false;
    }
    const std::vector<std::string_view> words = Words(Line());
    if (words[0] == "end") {
        const auto blocks = words.size() == 3 ? Integer<std::int64_t>(words[1]) : std::nullopt;
        const auto checksum = words.size() == 3 ? HexInteger(words[2]) : std::nullopt;
        // A run from 10 to 14 holds 4 blocks, so "end 4 ..." passes after four block lines; any
        // other count, written or read, is refused.
        const std::int64_t expected = run_.end - run_.first;
        if (!blocks || *blocks != blocksRead_ || blocksRead_ != expected) {
            Fail("holds " + std::to_string(blocksRead_) + " blocks where shard " +
                 std::to_string(shard_.index) + " of " + std::to_string(shard_.count) + " has " +
                 std::to_string(expected));
        }
        // checksumBefore_ is the hash of every line before the end line, which is the value Finish
        // wrote.
        if (!checksum || *checksum != checksumBefore_) {
            Fail("the checksum does not match: the file is damaged");
        }
        // Anything after the end line's newline is refused, even a blank line.
        if (in_.peek() != std::char_traits<char>::eof()) {
            Fail("there is more after the end line");
        }
        ended_ = true;
        return false;
    }
    const bool seven = words.size() == 7 && words[0] == "block";
    const auto place = seven ? Integer<std::int64_t>(words[1]) : std::nullopt;
    const auto tracks = seven ? Integer<std::int64_t>(words[2]) : std::nullopt;
    TrackSums sums;
    long double* const reals[] = {&sums.sum, &sums.squaredDeviations, &sums.squares,
                                  &sums.squaresDeviations};
    // realsRead starts false for a line of the wrong shape, so the loop never indexes past the
    // words. Each sum must be finite and not negative.
    bool realsRead = seven;
    for (std::size_t i = 0; i < 4 && realsRead; ++i) {
        const auto real = HexReal<long double>(words[3 + i]);
        realsRead = real && *real >= 0;
        *reals[i] = real.value_or(0);
    }
    if (!place || !tracks || !realsRead) {
        Fail(
            "expected \"block PLACE TRACKS SUM DEVIATIONS SQUARES SQUARES-DEVIATIONS\" or the "
            "end line");
    }
    // Blocks must come in order with no gaps, and a block line after the shard's last block is
    // refused.
    const std::int64_t expected = run_.first + blocksRead_;
    if (expected == run_.end || *place != expected) {
        Fail("block " + std::to_string(*place) + " is not the next block of shard " +
             std::to_string(shard_.index) + " of " + std::to_string(shard_.count));
    }
    // expected % BlocksPerCell is the block's index within its cell: place 7 with 3 blocks per
    // cell is block 1. TracksInBlock gives the count that block must hold.
    if (*tracks != TracksInBlock(study_, expected % BlocksPerCell(study_))) {
        Fail("block " + std::to_string(*place) + " has the wrong number of tracks");
    }
    sums.count = *tracks;
    block.place = *place;
    block.sums = sums;
    ++blocksRead_;
    return true;
}

// A line's '\n' is left out of it. A last line with no '\n' is refused as ending before the end
// line, and the badbit that PartialInput's underflow sets turns a failed read into "could not be
// read".
const std::string& PartialReader::Line() {
    std::string& line = line_;
    line.clear();
    for (int c = in_.get(); c != '\n'; c = in_.get()) {
        if (c == std::char_traits<char>::eof()) {
            Fail(in_.bad() ? "could not be read" : "ends before its end line");
        }
        if (line.size() == kLongestLine) {
            Fail("a line is too long");
        }
        line.push_back(static_cast<char>(c));
    }
    ++lineNumber_;
    // The hash as it stood before this line is kept for the end line's check. The line is then
    // hashed with its '\n', just as the writer wrote it.
    checksumBefore_ = checksum_;
    checksum_ = Fnv(Fnv(checksum_, line), "\n");
    return line;
}

// Always throws. lineNumber_ counts from 1 and is the number of the line just read, so the message
// names the line that failed.
void PartialReader::Fail(const std::string& what) const {
    throw PartialMismatch(name_ + ", line " + std::to_string(lineNumber_) + ": " + what);
}

namespace {

std::string ShardText(const Shard& shard) {
    return "shard " + std::to_string(shard.index) + " of " + std::to_string(shard.count);
}

// What two partials' studies differ in, for the message.
std::string Difference(const StudyDefinition& a, const StudyDefinition& b) {
    // Fields are compared in this order and the first that differs is named; anything not compared
    // here is reported as the parameter sets.
    if (a.seed != b.seed) {
        return "seeds (" + std::to_string(a.seed) + " and " + std::to_string(b.seed) + ")";
    }
    if (a.trials != b.trials) {
        return "trials (" + std::to_string(a.trials) + " and " + std::to_string(b.trials) + ")";
    }
    if (a.soakHours != b.soakHours) {
        return "soak hours";
    }
    if (a.turnRanges != b.turnRanges) {
        return "turn ranges";
    }
    if ((a.states == nullptr) != (b.states == nullptr) ||
        (a.states != nullptr && *a.states != *b.states)) {
        return "behavioural states";
    }
    if (a.statesFile != b.statesFile || a.statesChecksum != b.statesChecksum) {
        return "states files";
    }
    return "parameter sets";
}

// A partial file open to read: a regular file, which is read twice, opened without waiting for
// anything (a FIFO would wait for a writer, and could not be read twice).
class PartialInput final : private std::streambuf {
public:
    // O_NONBLOCK makes the open of a FIFO return at once rather than wait for a writer, so the
    // FIFO can be refused. The stream is built on this object, whose streambuf base is made before
    // it.
    explicit PartialInput(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)), stream_(this) {
        struct stat status {};
        if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
            throw PartialMismatch(FileErrorOf(path, errno).what());
        }
        // A directory is refused with the system's EISDIR message, and any other file that is not
        // regular gets its own message.
        if (S_ISDIR(status.st_mode)) {
            throw PartialMismatch(FileErrorOf(path, EISDIR).what());
        }
        if (!S_ISREG(status.st_mode)) {
            throw PartialMismatch(path +
                                  ": not a regular file; a merge reads each partial file twice, "
                                  "so it takes files, not pipes or devices");
        }
    }
    ~PartialInput() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PartialInput(const PartialInput&) = delete;
    PartialInput& operator=(const PartialInput&) = delete;

    std::istream& Stream() { return stream_; }

private:
    // Refills the buffer with up to 64 KiB per read and retries a read cut short by a signal. A
    // read error also sets badbit on stream_, so it is not mistaken for the end of the file.
    int_type underflow() override {
        ssize_t read = 0;
        do {
            read = ::read(fd_, buffer_, sizeof buffer_);
        } while (read < 0 && errno == EINTR);
        if (read <= 0) {
            if (read < 0) {
                stream_.setstate(std::ios::badbit);
            }
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + read);
        return traits_type::to_int_type(buffer_[0]);
    }

    int fd_;
    char buffer_[1 << 16];
    std::istream stream_;
};

// The shards' partial files as a merge takes them: all of one count of shards, each shard once,
// none missing; the mismatches each name their files.
class ShardPaths {
public:
    // `path` holds `shard`; every earlier file was of `shards` shards.
    void Add(const std::string& path, const Shard& shard, std::int64_t shards) {
        // On the first Add, shards has just been set from this same file, so the check passes.
        if (shard.count != shards) {
            throw PartialMismatch(path + " is " + ShardText(shard) + ", but " + First() +
                                  " is of " + std::to_string(shards));
        }
        // Keyed by shard index: emplace fails for an index already given, and the message names
        // both files.
        if (const auto [at, added] = pathOf_.emplace(shard.index, path); !added) {
            throw PartialMismatch(path + " and " + at->second + " are both " + ShardText(shard));
        }
    }

    // This is the path of the lowest shard index added so far. It needs at least one Add before it
    // is called.
    const std::string& First() const { return pathOf_.begin()->second; }

    // The files in shard order, once every one of the `shards` is there.
    std::vector<std::string> InOrder(std::int64_t shards) && {
        // Every index added is below shards and unique, so a size short of shards means an index
        // is missing. Given 0, 1 and 3 of 4 shards, the message is "shard 2 of 4 is missing: 3 of
        // the 4 ...".
        if (static_cast<std::int64_t>(pathOf_.size()) != shards) {
            std::int64_t missing = 0;
            while (pathOf_.contains(missing)) {
                ++missing;
            }
            throw PartialMismatch(ShardText({missing, shards}) +
                                  " is missing: " + std::to_string(pathOf_.size()) + " of the " +
                                  std::to_string(shards) + " shards' partial files were given");
        }
        std::vector<std::string> paths;
        // The map iterates in index order, so shard 0's path comes first; being an rvalue call, it
        // moves the paths out.
        for (auto& [index, path] : pathOf_) {
            paths.push_back(std::move(path));
        }
        return paths;
    }

private:
    std::map<std::int64_t, std::string> pathOf_;
};

}  // namespace

// First pass: each file is read through its end line, so every block and checksum is checked
// before anything is merged, and no blocks are kept. The first file fixes the study and the shard
// count, and each later file must match both.
PartialMerge::PartialMerge(std::span<const std::string> paths) {
    ShardPaths pathOf;
    std::int64_t shards = 0;
    for (const std::string& path : paths) {
        PartialInput in(path);
        PartialReader reader(in.Stream(), path, plan_ ? &*plan_ : nullptr);
        PartialBlock block;
        while (reader.Next(block)) {
        }
        const Shard& shard = reader.ShardOfFile();
        if (!plan_) {
            plan_.emplace(reader.Study());
            shards = shard.count;
        } else if (!(reader.Study() == Study())) {
            throw PartialMismatch(path + " and " + pathOf.First() +
                                  " come from different studies: their " +
                                  Difference(reader.Study(), Study()) + " differ");
        }
        pathOf.Add(path, shard, shards);
    }
    pathOfShard_ = std::move(pathOf).InOrder(shards);
}

// Second pass, in shard order. The study and shard index are checked again, since a file may have
// changed between passes. Each place is split back into cell and block: place 7 with 3 blocks per
// cell goes to the sink as cell 2, block 1.
void PartialMerge::Replay(BlockSink& sink, const std::atomic<bool>* stop) const {
    const std::int64_t perCell = BlocksPerCell(Study());
    const auto stopped = [&] { return stop != nullptr && stop->load(); };
    for (std::size_t index = 0; index < pathOfShard_.size(); ++index) {
        const std::string& path = pathOfShard_[index];
        PartialInput in(path);
        PartialReader reader(in.Stream(), path, &*plan_);
        if (!(reader.Study() == Study()) ||
            reader.ShardOfFile().index != static_cast<std::int64_t>(index)) {
            throw PartialMismatch(path + ": changed while it was being merged");
        }
        PartialBlock block;
        // stop is checked before each block. Once it is raised, StudyInterrupted is thrown after
        // the blocks already handed to the sink.
        while (!stopped() && reader.Next(block)) {
            sink.BlockDone(static_cast<std::size_t>(block.place / perCell), block.place % perCell,
                           block.sums);
        }
        if (stopped()) {
            throw StudyInterrupted();
        }
    }
}

namespace {

// Every trap partial's first line starts with kAnyTrapVersion, and a different first line is
// refused with a message that depends on its prefix.
constexpr std::string_view kTrapMagic = "ostrane-batch trap-partial 1";
constexpr std::string_view kAnyTrapVersion = "ostrane-batch trap-partial ";

// The first line of a file, at most a partial file's magic's length and a little.
std::string FirstLine(std::istream& in) {
    // Reading stops at '\n', at end of file or after 64 bytes, which is enough to tell the format
    // from its start without parsing the rest.
    std::string line;
    for (int c = in.get(); c != '\n' && c != std::char_traits<char>::eof() && line.size() < 64;
         c = in.get()) {
        line.push_back(static_cast<char>(c));
    }
    return line;
}

// One trap block line: its unit, its block within the unit, and its sums.
struct TrapBlock {
    std::size_t unit = 0;
    std::int64_t block = 0;
    TrapSums sums;
};

// Reads a trap study's partial file and checks it as it goes, as PartialReader reads a study's.
class TrapPartialReader {
public:
    // Unlike PartialReader, every refusal here, including a wrong first line, goes through Fail
    // and names the line.
    TrapPartialReader(std::istream& in, std::string name, const TrapShardPlan* plan)
        : in_(in), name_(std::move(name)) {
        if (const std::string& magic = Line(); magic != kTrapMagic) {
            if (magic.ends_with('\r')) {
                Fail(
                    "its lines end in CR LF, not LF: it was converted as text on its way here; "
                    "copy partial files unchanged (as binary)");
            }
            if (magic.starts_with(kAnyTrapVersion)) {
                Fail("written by another version of ostrane-batch (\"" + magic +
                     "\"); swim its shard again with this one");
            }
            Fail(magic.starts_with(kAnyVersion)
                     ? std::string("the partial file of a displacement study, not of a trap study")
                     : "not a partial file of ostrane-batch trap (it does not begin with \"" +
                           std::string(kTrapMagic) + "\")");
        }
        std::vector<OptionWords> words;
        std::string line = Line();
        // The options, and a model of behavioural states, which no option gives exactly.
        for (; line.starts_with("--") || line.starts_with("states "); line = Line()) {
            const std::size_t space = line.find(' ');
            if (space == std::string::npos || words.size() == kMostOptionLines) {
                Fail("expected an option and its value");
            }
            words.push_back({line.substr(0, space), line.substr(space + 1)});
        }
        const std::vector<std::string_view> shardWords = Words(line);
        const auto count = shardWords.size() == 3 && shardWords[0] == "shard"
                               ? Integer<std::int64_t>(shardWords[2])
                               : std::nullopt;
        const auto index = count ? Integer<std::int64_t>(shardWords[1]) : std::nullopt;
        // The shard count is bounded by kMostShards here, before the study is built.
        if (!index || *count < 1 || *index < 0 || *index >= *count || *count > kMostShards) {
            Fail("expected \"shard K N\" with K from 0 to N - 1");
        }
        shard_ = Shard{*index, *count};
        // Any StudyRefused from building or limiting the study becomes a refusal that names the
        // shard line.
        try {
            TrapDefinition study = TrapStudyOfWords(words);
            CheckTrapLimits(study, shard_.count);
            // A plan whose study differs is not used; the reader builds its own in own_, and plan_
            // points there.
            if (plan == nullptr || !(plan->Study() == study)) {
                own_.emplace(study);
                plan = &*own_;
            }
        } catch (const StudyRefused& e) {
            Fail(e.what());
        }
        plan_ = plan;
        run_ = plan_->RunOf(shard_);
    }

    const TrapDefinition& Study() const { return plan_->Study(); }
    const Shard& ShardOfFile() const { return shard_; }

    // The next block; false once the end line has been read and checked.
    bool Next(TrapBlock& block) {
        if (ended_) {
            return false;
        }
        const std::vector<std::string_view> words = Words(Line());
        const std::int64_t expected = run_.end - run_.first;
        if (words[0] == "end") {
            const auto blocks = words.size() == 3 ? Integer<std::int64_t>(words[1]) : std::nullopt;
            const auto checksum = words.size() == 3 ? HexInteger(words[2]) : std::nullopt;
            if (!blocks || *blocks != blocksRead_ || blocksRead_ != expected) {
                Fail("holds " + std::to_string(blocksRead_) + " blocks where " + ShardText(shard_) +
                     " has " + std::to_string(expected));
            }
            if (!checksum || *checksum != checksumBefore_) {
                Fail("the checksum does not match: the file is damaged");
            }
            if (in_.peek() != std::char_traits<char>::eof()) {
                Fail("there is more after the end line");
            }
            ended_ = true;
            return false;
        }
        const std::size_t soaks = Study().walks.soakHours.size();
        // A block line has six words plus one catch per soak time, so a study with two soak hours
        // has 8 words.
        const bool shaped = words.size() == 6 + soaks && words[0] == "block";
        std::vector<std::optional<std::int64_t>> numbers;
        // numbers holds unit, block, animals, swum and skipped, then the catches, and every one
        // must be a whole number that is not negative.
        for (std::size_t i = 1; shaped && i < words.size(); ++i) {
            numbers.push_back(Integer<std::int64_t>(words[i]));
        }
        const bool whole = shaped && std::all_of(numbers.begin(), numbers.end(),
                                                 [](const std::optional<std::int64_t>& n) {
                                                     return n && *n >= 0;
                                                 });
        if (!whole) {
            Fail(
                "expected \"block UNIT BLOCK ANIMALS SWUM SKIPPED\" and the catch at each soak "
                "time, or the end line");
        }
        const std::int64_t perUnit = BlocksFor(Study().walks.trials);
        const std::int64_t place = run_.first + blocksRead_;
        // The place must equal unit * perUnit + block. With 4 blocks per unit, place 9 must be
        // unit 2, block 1: (9 - 1) / 4 = 2 and 2 * 4 + 1 = 9. Bounding unit by the division first
        // keeps the multiplication from overflowing.
        if (blocksRead_ == expected || *numbers[1] >= perUnit ||
            *numbers[0] > (place - *numbers[1]) / perUnit ||
            *numbers[0] * perUnit + *numbers[1] != place) {
            Fail("block " + std::string(words[1]) + " " + std::string(words[2]) +
                 " is not the next block of " + ShardText(shard_));
        }
        // A block holds kTrialsPerBlock animals unless that is more than the trials left after its
        // earlier blocks, in which case it holds the rest.
        const std::int64_t animals =
            std::min(kTrialsPerBlock, Study().walks.trials - *numbers[1] * kTrialsPerBlock);
        if (*numbers[2] != animals) {
            Fail("block " + std::string(words[1]) + " " + std::string(words[2]) +
                 " has the wrong number of animals");
        }
        block.unit = static_cast<std::size_t>(*numbers[0]);
        block.block = *numbers[1];
        // The first TrapSums fields come from the block line; then each catch is checked to be no
        // larger than the block's animals before it is added.
        block.sums = TrapSums{animals, *numbers[3], *numbers[4], {}};
        for (std::size_t i = 5; i < numbers.size(); ++i) {
            if (*numbers[i] > animals) {
                Fail("block " + std::string(words[1]) + " " + std::string(words[2]) +
                     " catches more animals than it has");
            }
            block.sums.caught.push_back(*numbers[i]);
        }
        ++blocksRead_;
        return true;
    }

private:
    // Far more lines than the options of a trap study take.
    static constexpr std::size_t kMostOptionLines = 100;

    const std::string& Line() {
        line_.clear();
        for (int c = in_.get(); c != '\n'; c = in_.get()) {
            if (c == std::char_traits<char>::eof()) {
                Fail(in_.bad() ? "could not be read" : "ends before its end line");
            }
            if (line_.size() == kLongestLine) {
                Fail("a line is too long");
            }
            line_.push_back(static_cast<char>(c));
        }
        ++lineNumber_;
        checksumBefore_ = checksum_;
        checksum_ = Fnv(Fnv(checksum_, line_), "\n");
        return line_;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw PartialMismatch(name_ + ", line " + std::to_string(lineNumber_) + ": " + what);
    }

    std::istream& in_;
    std::string name_;
    std::string line_;
    int lineNumber_ = 0;
    std::uint64_t checksum_ = kFnvOffset;
    std::uint64_t checksumBefore_ = kFnvOffset;
    Shard shard_;
    std::optional<TrapShardPlan> own_;
    const TrapShardPlan* plan_ = nullptr;
    BlockRun run_;
    std::int64_t blocksRead_ = 0;
    bool ended_ = false;
};

}  // namespace

// Each option becomes a line "OPTION VALUE". The reader takes back only lines beginning "--" or
// "states " before the shard line.
TrapPartialWriter::TrapPartialWriter(std::ostream& out, std::span<const OptionWords> study,
                                     const Shard& shard)
    : out_(out), checksum_(kFnvOffset) {
    std::string header(kTrapMagic);
    header.append("\n");
    for (const OptionWords& words : study) {
        header.append(words.option).append(" ").append(words.value).append("\n");
    }
    header.append("shard ")
        .append(std::to_string(shard.index))
        .append(" ")
        .append(std::to_string(shard.count))
        .append("\n");
    Write(header);
}

// Written through Write, so each block line is part of the checksum, just as in PartialWriter.
void TrapPartialWriter::BlockDone(std::size_t unit, std::int64_t block, const TrapSums& sums) {
    ++blocks_;
    std::string line("block ");
    line.append(std::to_string(unit))
        .append(" ")
        .append(std::to_string(block))
        .append(" ")
        .append(std::to_string(sums.animals))
        .append(" ")
        .append(std::to_string(sums.legsSwum))
        .append(" ")
        .append(std::to_string(sums.legsSkipped));
    for (const std::int64_t caught : sums.caught) {
        line.append(" ").append(std::to_string(caught));
    }
    Write(line.append("\n"));
}

// Written outside Write, so, as in PartialWriter, the hash covers every line before the end line.
void TrapPartialWriter::Finish() {
    char checksum[17];
    const auto result = std::to_chars(checksum, checksum + 16, checksum_, 16);
    out_ << "end " << blocks_ << ' ' << std::string_view(checksum, result.ptr - checksum) << '\n';
}

void TrapPartialWriter::Write(const std::string& text) {
    checksum_ = Fnv(checksum_, text);
    out_ << text;
}

// Opens through PartialInput, so a path that is not a regular file throws PartialMismatch rather
// than returning false; only the first line is read.
bool IsTrapPartial(const std::string& path) {
    PartialInput in(path);
    return FirstLine(in.Stream()).starts_with(kAnyTrapVersion);
}

// Follows PartialMerge: each file is checked whole once, and the first fixes the study and the
// count of shards.
TrapPartialMerge::TrapPartialMerge(std::span<const std::string> paths) {
    ShardPaths pathOf;
    std::int64_t shards = 0;
    for (const std::string& path : paths) {
        PartialInput in(path);
        TrapPartialReader reader(in.Stream(), path, plan_ ? &*plan_ : nullptr);
        TrapBlock block;
        while (reader.Next(block)) {
        }
        const Shard& shard = reader.ShardOfFile();
        if (!plan_) {
            plan_.emplace(reader.Study());
            shards = shard.count;
        } else if (!(reader.Study() == Study())) {
            throw PartialMismatch(path + " and " + pathOf.First() +
                                  " come from different trap studies");
        }
        pathOf.Add(path, shard, shards);
    }
    pathOfShard_ = std::move(pathOf).InOrder(shards);
}

// Reads the files again in shard order and passes each block's unit and block to the sink
// unchanged, checking stop before each block.
void TrapPartialMerge::Replay(TrapSink& sink, const std::atomic<bool>* stop) const {
    const auto stopped = [&] { return stop != nullptr && stop->load(); };
    for (std::size_t index = 0; index < pathOfShard_.size(); ++index) {
        const std::string& path = pathOfShard_[index];
        PartialInput in(path);
        TrapPartialReader reader(in.Stream(), path, &*plan_);
        if (!(reader.Study() == Study()) ||
            reader.ShardOfFile().index != static_cast<std::int64_t>(index)) {
            throw PartialMismatch(path + ": changed while it was being merged");
        }
        TrapBlock block;
        while (!stopped() && reader.Next(block)) {
            sink.BlockDone(block.unit, block.block, block.sums);
        }
        if (stopped()) {
            throw StudyInterrupted();
        }
    }
}

}  // namespace ostrane::study
