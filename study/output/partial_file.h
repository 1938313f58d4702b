// The partial file of one shard of a study: the study's definition and the exact sums of the
// shard's run of blocks, so that shards swum on different machines merge into the outputs of the
// whole study, byte for byte.
//
//   ostrane-batch partial 3
//   seed 7
//   trials 1000
//   trials-per-block 256
//   soak-hours 12 0.7                  (exactly as the study takes them: decimal texts)
//   turn-ranges 0 20
//   states 3706628696 74776f2e746f6d6c 2 gamma 0x1.94p+4 ...   (a walk of behavioural states,
//                                       where it has one: states_words.h)
//   set ahead 0x1p+1 120 45            (algorithm, speed, turn interval, bias; one line a set)
//   shard 1 3
//   block 5 256 0x1.2p+18 0x1.4p+9 0x1.8p+36 0x1.3p+30
//   ...                                (place in the study, tracks, then the sum of R and its
//                                       squared deviations, and the same of R²)
//   end 5 9ae16a3b2f90404f             (blocks, FNV-1a of every byte before this line)
//
// The other reals are hexadecimal floats, exact in both directions.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/engine/block_engine.h"
#include "study/engine/track_sums.h"
#include "study/engine/trap_engine.h"
#include "study/plan/shard_plan.h"
#include "study/plan/study_definition.h"
#include "study/plan/trap_definition.h"
#include "study/plan/trap_options.h"

namespace ostrane::study {

// A partial file that cannot be read, or partials that do not make one study; what() says why,
// naming the file.
class PartialMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the shard's header, then each block as the engine hands it on, then the end line.
class PartialWriter final : public BlockSink {
public:
    PartialWriter(std::ostream& out, const StudyDefinition& study, const Shard& shard);

    void BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) override;
    void Finish();

private:
    void Write(const std::string& text);

    std::ostream& out_;
    std::int64_t blocksPerCell_;
    std::int64_t blocks_ = 0;
    std::uint64_t checksum_;
};

struct PartialBlock {
    std::int64_t place = 0;  // among all blocks of the study, cell by cell
    TrackSums sums;
};

// Reads a partial file and checks it as it goes: its header, that it holds exactly the run of
// blocks of its shard in order with the right number of tracks each, and its end line and
// checksum. `name` names the file in messages; `plan`, when given and of the file's study, spares
// making another. Throws PartialMismatch.
class PartialReader {
public:
    PartialReader(std::istream& in, std::string name, const ShardPlan* plan = nullptr);

    const StudyDefinition& Study() const { return study_; }
    const Shard& ShardOfFile() const { return shard_; }
    const std::string& Name() const { return name_; }

    // The next block; false once the end line has been read and checked.
    bool Next(PartialBlock& block);

private:
    // The next line, valid until the one after is read.
    const std::string& Line();
    [[noreturn]] void Fail(const std::string& what) const;

    std::istream& in_;
    std::string name_;
    std::string line_;
    int lineNumber_ = 0;
    std::uint64_t checksum_;        // of every line read
    std::uint64_t checksumBefore_;  // of every line before the last one
    StudyDefinition study_;
    Shard shard_;
    BlockRun run_;
    std::int64_t blocksRead_ = 0;
    bool ended_ = false;
};

// Checks that the partial files make one study, each shard exactly once, reading each whole; then
// hands every block to the sink in study order, reading the files again one after another in shard
// order. One file is open at a time, and memory does not grow with their blocks. Throws
// PartialMismatch.
class PartialMerge {
public:
    explicit PartialMerge(std::span<const std::string> paths);

    const StudyDefinition& Study() const { return plan_->Study(); }
    // A raised `stop` ends it with StudyInterrupted.
    void Replay(BlockSink& sink, const std::atomic<bool>* stop = nullptr) const;

private:
    std::optional<ShardPlan> plan_;
    std::vector<std::string> pathOfShard_;
};

// The partial file of one shard of a trap study: the study as the command line's options that
// define it (their values exactly as the study takes them, the seed among them), then the
// whole-number sums of each block of the shard's run, and the same end line:
//
//   ostrane-batch trap-partial 1
//   --algorithm ahead
//   --speed 0.2
//   ...                                (one option a line)
//   shard 1 3
//   block 5 2 256 70011 12000 3 5 9    (unit, block, animals, legs swum, legs skipped, then the
//   ...                                 animals caught by each soak time, in the study's order)
//   end 5 9ae16a3b2f90404f
class TrapPartialWriter final : public TrapSink {
public:
    TrapPartialWriter(std::ostream& out, std::span<const OptionWords> study, const Shard& shard);

    void BlockDone(std::size_t unit, std::int64_t block, const TrapSums& sums) override;
    void Finish();

private:
    void Write(const std::string& text);

    std::ostream& out_;
    std::int64_t blocks_ = 0;
    std::uint64_t checksum_;
};

// Whether the file begins as a trap study's partial file does. Throws PartialMismatch where it
// cannot be read.
bool IsTrapPartial(const std::string& path);

// As PartialMerge, for the partial files of a trap study's shards.
class TrapPartialMerge {
public:
    explicit TrapPartialMerge(std::span<const std::string> paths);

    const TrapDefinition& Study() const { return plan_->Study(); }
    // A raised `stop` ends it with StudyInterrupted.
    void Replay(TrapSink& sink, const std::atomic<bool>* stop = nullptr) const;

private:
    std::optional<TrapShardPlan> plan_;
    std::vector<std::string> pathOfShard_;
};

}  // namespace ostrane::study
