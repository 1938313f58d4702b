// The study engine: its counter-based draws, its blocks on many threads and shards, that a cell's
// figures are those of plain tracks swum on the same draws in extended precision, and that every
// vector width gives the same bits.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "block_mean_square.h"
#include "every_width.h"
#include "study/draws/track_draws.h"
#include "study/draws/vector_width.h"
#include "study/engine/block_engine.h"
#include "study/engine/walk_kernel.h"
#include "study/models/theory.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {
namespace {

class DrawsAtEveryWidth : public EveryWidth {};

// Across refills too: a track that was told of few draws makes few blocks at a time.
TEST_P(DrawsAtEveryWidth, HalvesAreThePhiloxBlocksOfTheTrackInOrder) {
    const StreamKey key = CellStreamKey(5, RunParameters{});
    for (const std::int64_t told : {TrackDraws::kUnknownDraws, std::int64_t{3}}) {
        TrackDraws draws(key, 0x100000007ull, told);
        const r123::Philox4x32 philox;
        for (std::uint32_t block = 0; block < 40; ++block) {
            const auto words = philox({{block, 7, 1, 0}}, key);
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(draws.NextHalf(), words[i] & 0xFFFFu) << "block " << block;
                ASSERT_EQ(draws.NextHalf(), words[i] >> 16) << "block " << block;
            }
        }
    }
}

TEST_P(DrawsAtEveryWidth, StartedTracksAreTheStreamsOfTheirTrials) {
    const StreamKey key = CellStreamKey(8, RunParameters{});
    std::array<TrackDraws, 5> started;
    TrackDraws::StartTracks(key, 0xFFFFFFFEull, started.size(), 100, started.data());
    for (std::size_t i = 0; i < started.size(); ++i) {
        TrackDraws alone(key, 0xFFFFFFFEull + i);
        for (int half = 0; half < 300; ++half) {
            ASSERT_EQ(started[i].NextHalf(), alone.NextHalf())
                << "track " << i << ", half " << half;
        }
    }
}

// Side by side, each track takes the draws it takes alone, whatever the bound, however many draws
// at a time, and with lanes left empty.
TEST_P(DrawsAtEveryWidth, SideBySideEachTrackDrawsAsAlone) {
    const StreamKey key = CellStreamKey(9, RunParameters{});
    for (const std::int32_t n : {1, 2, 40, 6283, 65536, 70000}) {
        for (const std::size_t lanes : {std::size_t{1}, std::size_t{5}, TrackDraws::kSideBySide}) {
            std::array<TrackDraws, TrackDraws::kSideBySide> together;
            std::array<TrackDraws, TrackDraws::kSideBySide> alone;
            TrackDraws::StartTracks(key, 1, lanes, 2000, together.data());
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                alone[lane] = TrackDraws(key, 1 + lane);
            }
            for (const std::size_t count : {1, 17, 32, 31, 64, 3}) {
                std::vector<std::int32_t> out((count + 15) / 16 * 16 * TrackDraws::kSideBySide);
                TrackDraws::DrawSideBySide(together.data(), lanes, n, out.data(), count,
                                           GetParam());
                for (std::size_t i = 0; i < count; ++i) {
                    for (std::size_t lane = 0; lane < lanes; ++lane) {
                        ASSERT_EQ(out[i * TrackDraws::kSideBySide + lane], alone[lane].Below(n))
                            << "n " << n << ", lanes " << lanes << ", count " << count;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DrawsAtEveryWidth, testing::ValuesIn(SupportedVectorWidths()),
                         WidthName);

// Below(n) is Lemire's draw on the stream's 16-bit halves (two of them, low first, above 2^16):
// a draw whose low product falls under 2^16 mod n, or 2^32 mod n, is passed over, and only such
// a draw.
TEST(TrackDraws, BoundedDrawsRejectExactlyTheBiasedDraws) {
    const StreamKey key = CellStreamKey(9, RunParameters{});
    for (const std::uint32_t n : {3u, 200u, 6283u, 40000u, 65536u, 65537u, 0x40000001u}) {
        TrackDraws draws(key, 1);
        TrackDraws halves(key, 1);
        const bool wide = n > 0x10000u;
        const std::uint64_t unit = wide ? 0x100000000ull : 0x10000ull;
        const std::uint64_t threshold = (unit - n) % n;
        int rejected = 0;
        for (int i = 0; i < 2000; ++i) {
            std::uint64_t product = 0;
            do {
                std::uint64_t draw = halves.NextHalf();
                if (wide) {
                    draw |= std::uint64_t{halves.NextHalf()} << 16;
                }
                product = draw * n;
                rejected += product % unit < threshold ? 1 : 0;
            } while (product % unit < threshold);
            ASSERT_EQ(draws.Below(static_cast<std::int32_t>(n)),
                      static_cast<std::int32_t>(product / unit))
                << "n " << n << ", draw " << i;
        }
        if (n == 40000u || n == 0x40000001u) {
            EXPECT_GT(rejected, 200) << n;  // about a quarter of the draws fall in the biased band
        }
    }
}

TEST(TrackDraws, BoundedDrawsAreUniform) {
    // Chi-square with n - 1 degrees of freedom; 1% critical values.
    struct Case {
        std::int32_t n;
        double critical;
    };
    for (const Case c : {Case{2, 6.63}, Case{7, 16.81}, Case{40, 62.43}}) {
        TrackDraws draws(CellStreamKey(11, RunParameters{}), 3);
        const int samples = 200000;
        std::vector<int> counts(static_cast<std::size_t>(c.n));
        for (int i = 0; i < samples; ++i) {
            const std::int32_t d = draws.Below(c.n);
            ASSERT_GE(d, 0);
            ASSERT_LT(d, c.n);
            ++counts[static_cast<std::size_t>(d)];
        }
        const double expected = static_cast<double>(samples) / c.n;
        double chiSquare = 0;
        for (const int count : counts) {
            chiSquare += (count - expected) * (count - expected) / expected;
        }
        EXPECT_LT(chiSquare, c.critical) << "n " << c.n;
    }
}

TEST(TrackDraws, EveryValueDefiningACellKeysItsStreams) {
    RunParameters base;
    base.Algo = TurnAlgorithm::AheadBias;
    base.Speed = 2;
    base.TurnInt = 120;
    base.Compass = 45;
    base.SoakHrs = 12;
    base.TurnRange = 10;
    std::set<std::pair<std::uint32_t, std::uint32_t>> keys;
    const auto add = [&](const RunParameters& p, std::uint64_t seed) {
        const StreamKey key = CellStreamKey(seed, p);
        keys.insert({key[0], key[1]});
    };
    add(base, 1);
    add(base, 2);
    RunParameters p = base;
    p.Algo = TurnAlgorithm::RandomTurn;
    add(p, 1);
    p = base;
    p.Speed = 2.5f;
    add(p, 1);
    p = base;
    p.TurnInt = 121;
    add(p, 1);
    p = base;
    p.Compass = 46;
    add(p, 1);
    p = base;
    p.SoakHrs = 14;
    add(p, 1);
    p = base;
    p.TurnRange = 20;
    add(p, 1);
    p = base;
    p.NofTrials = 1000;  // not part of the key: more trials extend a cell's tracks
    add(p, 1);
    EXPECT_EQ(keys.size(), 8u);
}

// A cell keys its streams by its soak time's single, as before soak times were exact, and soak
// times that share a single but differ (0.70000001 beside 0.7) are keyed apart.
TEST(TrackDraws, SoakTimesThatShareASingleKeyTheirStreamsApart) {
    RunParameters p;
    p.Algo = TurnAlgorithm::AheadBias;
    p.Speed = 2;
    p.TurnInt = 60;
    p.NofTrials = 2;
    p.SoakHrs = 0.7f;
    const StreamKey single = CellStreamKey(1, p);
    const StudyCell typed = MakeStudyCell(p, *SoakTime::OfText("0.7"), 1);
    const StudyCell close = MakeStudyCell(p, *SoakTime::OfText("0.70000001"), 1);
    EXPECT_EQ(typed.key, single);
    EXPECT_EQ(close.parameters.SoakHrs, typed.parameters.SoakHrs);
    EXPECT_NE(close.key, single);
}

StudyDefinition SmallStudy(TurnAlgorithm algo, std::int32_t trials) {
    StudyDefinition study;
    study.sets = {{algo, 1.5f, 600, 300, {}}};
    study.soakHours = {SoakTime::OfSingle(12), SoakTime::OfSingle(16)};
    study.turnRanges = {0, 30};
    study.trials = trials;
    study.seed = 77;
    return study;
}

// Records every block the engine hands on, in order.
class RecordingSink final : public BlockSink {
public:
    void BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) override {
        blocks.push_back({cell, block, sums});
        if (stopAfter > 0 && static_cast<int>(blocks.size()) == stopAfter) {
            stop.store(true);
        }
    }
    struct Block {
        std::size_t cell;
        std::int64_t block;
        TrackSums sums;
    };
    std::vector<Block> blocks;
    std::atomic<bool> stop{false};
    int stopAfter = 0;
};

// A track as the rules define it, leg by leg, in extended precision with the library's sine and
// cosine of the exact heading: the yardstick for the kernel's tables and compensated sums.
struct PlainTrack {
    std::vector<long double> x;
    std::vector<long double> y;

    long double Displacement() const { return std::hypot(x.back(), y.back()); }
};

PlainTrack SwimPlainTrack(const StudyCell& cell, std::int64_t trial) {
    const WalkPlan& plan = cell.kernel->Plan();
    const long double pi = std::numbers::pi_v<long double>;
    TrackDraws draws(cell.key, static_cast<std::uint64_t>(trial));
    const long double start = draws.Below(kHeadingDraws) / 1000.0L;
    long double heading = start;
    PlainTrack track{{0}, {0}};
    for (std::int32_t leg = 0; leg < plan.legCount; ++leg) {
        const auto turn = [&] {
            const std::int32_t index = draws.TurnIndex(plan.turnRange);
            return (index % 2 == 1 ? 1 : -1) * (index / 2) * pi / 100;
        };
        switch (plan.algo) {
            case TurnAlgorithm::RandomTurn:
                heading = draws.Below(kHeadingDraws) / 1000.0L;
                break;
            case TurnAlgorithm::AheadBias:
                heading += turn();
                break;
            case TurnAlgorithm::DirectionalBias:
                heading = plan.compass * pi / 180 + turn();
                break;
        }
        track.x.push_back(track.x.back() + std::sin(heading) * plan.legLength);
        track.y.push_back(track.y.back() + std::cos(heading) * plan.legLength);
    }
    return track;
}

class EngineTest : public testing::TestWithParam<TurnAlgorithm> {};

// Each block's sums are those of its plain tracks, to far below any difference a draw taken out of
// turn would make: the kernel's headings and positions are right to a few units of double.
TEST_P(EngineTest, ACellsBlocksAreThoseOfItsPlainTracks) {
    const StudyDefinition study = SmallStudy(GetParam(), 600);
    const std::vector<StudyCell> cells = MakeCells(study);
    RecordingSink sink;
    SwimStudy(cells, EngineOptions{3, 0, nullptr}, sink);
    ASSERT_EQ(sink.blocks.size(), cells.size() * 3);
    for (std::size_t i = 0; i < sink.blocks.size(); ++i) {
        const RecordingSink::Block& got = sink.blocks[i];
        ASSERT_EQ(got.cell, i / 3);
        ASSERT_EQ(got.block, static_cast<std::int64_t>(i % 3));
        const StudyCell& cell = cells[got.cell];
        const std::int64_t first = got.block * kTrialsPerBlock + 1;
        const std::int64_t end = std::min<std::int64_t>(first + kTrialsPerBlock, 601);
        long double sum = 0;
        for (std::int64_t trial = first; trial < end; ++trial) {
            sum += SwimPlainTrack(cell, trial).Displacement();
        }
        const long double path = cell.Legs() * cell.kernel->Plan().legLength;
        EXPECT_EQ(got.sums.count, end - first);
        EXPECT_NEAR(static_cast<double>(got.sums.sum / (end - first) / path),
                    static_cast<double>(sum / (end - first) / path), 1e-13)
            << "cell " << got.cell << ", block " << got.block;
    }
}

// The legs that SwimTracks reports are the plain tracks' legs.
TEST_P(EngineTest, SwumTracksFollowThePlainTracksLegByLeg) {
    const StudyCell cell = MakeCells(SmallStudy(GetParam(), 10))[1];
    const long double path = cell.Legs() * cell.kernel->Plan().legLength;
    std::vector<PlainTrack> plain;
    for (std::int64_t trial = 3; trial <= 5; ++trial) {
        plain.push_back(SwimPlainTrack(cell, trial));
    }
    std::int64_t calls = 0;
    SwimTracks(cell, 3, 5, [&](std::int64_t trial, std::int32_t leg, double x, double y) {
        const PlainTrack& track = plain[static_cast<std::size_t>(trial - 3)];
        ASSERT_EQ(calls++, (trial - 3) * cell.Legs() + leg - 1);
        EXPECT_NEAR(static_cast<double>((x - track.x[leg]) / path), 0, 1e-15);
        EXPECT_NEAR(static_cast<double>((y - track.y[leg]) / path), 0, 1e-15);
    });
    EXPECT_EQ(calls, 3 * cell.Legs());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, EngineTest,
                         testing::Values(TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                                         TurnAlgorithm::DirectionalBias));

class BlocksAtEveryWidth : public EveryWidth {};

// Every rule, turns from none to the widest, tracks of one leg and of several chunks, and blocks
// whose last lanes stand empty: the same bits at every width.
TEST_P(BlocksAtEveryWidth, GiveTheBitsOfTheBaseline) {
    for (const TurnAlgorithm algo :
         {TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias}) {
        for (const std::int32_t turnRange : {0, 1, 37, 100}) {
            for (const float hours : {1 / 6.0f, 15.0f}) {
                RunParameters p;
                p.Algo = algo;
                p.Speed = 0.7f;
                p.TurnInt = 600;  // one leg, or ninety
                p.Compass = -100;
                p.SoakHrs = hours;
                p.TurnRange = turnRange;
                p.NofTrials = 300;
                const StudyCell cell = MakeStudyCell(p, 4);
                for (std::int64_t block = 0; block < cell.blocks; ++block) {
                    UseVectorWidth(VectorWidth::Baseline);
                    const TrackSums baseline = SwimBlock(cell, block);
                    UseVectorWidth(GetParam());
                    EXPECT_EQ(SwimBlock(cell, block), baseline)
                        << AlgorithmName(algo) << ", turn range " << turnRange << ", " << hours
                        << " h, block " << block;
                }
            }
        }
    }
}

// The movement models under every rule, in tracks long enough to reach the samplers' rare paths
// (a ziggurat's wedges and tails, rejections of both legs of a block): the same bits at every
// width.
TEST_P(BlocksAtEveryWidth, OfTheModelsGiveTheBitsOfTheBaseline) {
    const CellModels models[] = {
        {{StepModel::Exponential, 0}, TurnModel::VonMises, 2},
        {{StepModel::Gamma, 0.3}, TurnModel::WrappedNormal, 0.9},
        {{StepModel::Gamma, 4}, TurnModel::WrappedCauchy, 0.6},
        {{StepModel::Weibull, 0.7}, TurnModel::VonMises, 0},
        {{StepModel::Lognormal, 1.5}, TurnModel::VonMises, 300},
        {{StepModel::Fixed, 0}, TurnModel::WrappedNormal, 3},
    };
    for (const TurnAlgorithm algo :
         {TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias}) {
        for (const CellModels& m : models) {
            RunParameters p;
            p.Algo = algo;
            p.Speed = 0.7f;
            p.TurnInt = 60;
            p.Compass = 10;
            p.SoakHrs = 2.5f;  // 150 legs
            p.NofTrials = 300;
            const StudyCell cell = MakeStudyCell(p, 6, m);
            for (std::int64_t block = 0; block < cell.blocks; ++block) {
                UseVectorWidth(VectorWidth::Baseline);
                const TrackSums baseline = SwimBlock(cell, block);
                UseVectorWidth(GetParam());
                EXPECT_EQ(SwimBlock(cell, block), baseline)
                    << AlgorithmName(algo) << ", " << StepLengthsText(m.steps) << ", "
                    << TurnModelName(m.turns) << " " << m.turnParameter << ", block " << block;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlocksAtEveryWidth, testing::ValuesIn(SupportedVectorWidths()),
                         WidthName);

TEST(Engine, EveryThreadCountHandsOnTheSameBlocksInOrder) {
    const std::vector<StudyCell> cells = MakeCells(SmallStudy(TurnAlgorithm::AheadBias, 3000));
    RecordingSink one;
    SwimStudy(cells, EngineOptions{1, 0, nullptr}, one);
    for (const int threads : {2, 3, 8}) {
        RecordingSink many;
        SwimStudy(cells, EngineOptions{threads, 0, nullptr}, many);
        ASSERT_EQ(many.blocks.size(), one.blocks.size()) << threads;
        for (std::size_t i = 0; i < one.blocks.size(); ++i) {
            EXPECT_EQ(many.blocks[i].cell, one.blocks[i].cell);
            EXPECT_EQ(many.blocks[i].block, one.blocks[i].block);
            EXPECT_EQ(many.blocks[i].sums, one.blocks[i].sums) << threads << " threads, " << i;
        }
    }
}

// A shard's run may begin inside a cell: the blocks before its first are left out, and the rest
// are those of the whole study.
TEST(Engine, TheBlocksBeforeTheFirstAreLeftOut) {
    const std::vector<StudyCell> cells = MakeCells(SmallStudy(TurnAlgorithm::AheadBias, 1000));
    RecordingSink whole;
    SwimStudy(cells, EngineOptions{2, 0, nullptr}, whole);
    RecordingSink part;
    SwimStudy(cells, EngineOptions{2, 3, nullptr}, part);
    ASSERT_EQ(part.blocks.size(), whole.blocks.size() - 3);
    for (std::size_t i = 0; i < part.blocks.size(); ++i) {
        EXPECT_EQ(part.blocks[i].cell, whole.blocks[i + 3].cell);
        EXPECT_EQ(part.blocks[i].block, whole.blocks[i + 3].block);
        EXPECT_EQ(part.blocks[i].sums, whole.blocks[i + 3].sums) << i;
    }
}

TEST(Engine, AFailureComesAfterEveryBlockBeforeIt) {
    StudyDefinition study = SmallStudy(TurnAlgorithm::DirectionalBias, 300);
    std::vector<StudyCell> cells = MakeCells(study);
    cells[2].failure = std::make_exception_ptr(std::runtime_error("cell 2 failed"));
    cells[2].blocks = 1;
    for (const int threads : {1, 2}) {
        RecordingSink sink;
        EXPECT_THROW(
            {
                try {
                    SwimStudy(cells, EngineOptions{threads, 0, nullptr}, sink);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "cell 2 failed");
                    throw;
                }
            },
            std::runtime_error);
        ASSERT_EQ(sink.blocks.size(), 4u) << threads;
        EXPECT_EQ(sink.blocks.back().cell, 1u);
    }
}

TEST(Engine, AFailingSinkEndsTheStudyWithItsFailure) {
    struct Failing final : BlockSink {
        void BlockDone(std::size_t, std::int64_t block, const TrackSums&) override {
            if (++blocks == 2) {
                throw std::runtime_error("disk full " + std::to_string(block));
            }
        }
        int blocks = 0;
    };
    const std::vector<StudyCell> cells = MakeCells(SmallStudy(TurnAlgorithm::AheadBias, 2000));
    for (const int threads : {1, 2}) {
        Failing sink;
        try {
            SwimStudy(cells, EngineOptions{threads, 0, nullptr}, sink);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full 1");
        }
        EXPECT_EQ(sink.blocks, 2);
    }
}

TEST(Engine, ARaisedStopEndsTheStudyBetweenBlocks) {
    const std::vector<StudyCell> cells = MakeCells(SmallStudy(TurnAlgorithm::AheadBias, 2000));
    for (const int threads : {1, 2}) {
        RecordingSink sink;
        sink.stopAfter = 3;
        EXPECT_THROW(SwimStudy(cells, EngineOptions{threads, 0, &sink.stop}, sink),
                     StudyInterrupted);
        ASSERT_EQ(sink.blocks.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(sink.blocks[i].block, static_cast<std::int64_t>(i));
        }
    }
}

// A raised halt ends a block however long its tracks: tracks of 2^31 - 1 legs take a minute, and
// a halt raised a tenth of a second in ends the block long before.
TEST(Engine, ARaisedHaltEndsEvenTheLongestTracks) {
    RunParameters p;
    p.Algo = TurnAlgorithm::RandomTurn;
    p.Speed = 1;
    p.TurnInt = 3600;
    p.NofTrials = 2;
    const StudyCell cell = MakeStudyCell(p, *SoakTime::OfText("2147483647"), 1);
    ASSERT_EQ(cell.Legs(), 2147483647);
    std::atomic<bool> halt{false};
    const std::jthread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        halt.store(true);
    });
    EXPECT_THROW(SwimBlock(cell, 0, Halt(&halt)), StudyInterrupted);
}

// One thread swims on the calling thread alone.
TEST(Engine, OneThreadStartsNoOther) {
    struct Where final : BlockSink {
        void BlockDone(std::size_t, std::int64_t, const TrackSums&) override {
            others += std::this_thread::get_id() != caller ? 1 : 0;
        }
        std::thread::id caller = std::this_thread::get_id();
        int others = 0;
    } sink;
    SwimStudy(MakeCells(SmallStudy(TurnAlgorithm::RandomTurn, 2000)), EngineOptions{1, 0, nullptr},
              sink);
    EXPECT_EQ(sink.others, 0);
}

// A straight track swims exactly its path: a single-precision position drifts by n 2^-24 of it
// after n legs, and stops moving at all past 2^24 legs.
class StraightTracks : public testing::TestWithParam<std::tuple<TurnAlgorithm, std::int32_t>> {};

TEST_P(StraightTracks, GiveADmgOfOne) {
    const auto [algo, legs] = GetParam();
    RunParameters p;
    p.Algo = algo;
    p.Speed = 0.3f;
    p.TurnInt = 3600;  // a leg an hour, so the soak hours count the legs exactly
    p.Compass = 30;
    p.SoakHrs = static_cast<float>(legs);
    p.TurnRange = 0;
    p.NofTrials = 2;
    const StudyCell cell = MakeStudyCell(p, 1);
    ASSERT_EQ(cell.Legs(), legs);
    const TrackSums sums = SwimBlock(cell, 0);
    const CellSummary summary = Summarise(cell, sums);
    EXPECT_NEAR(static_cast<double>(summary.result.DMG), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(UpToAHundredMillionLegs, StraightTracks,
                         testing::Combine(testing::Values(TurnAlgorithm::AheadBias,
                                                          TurnAlgorithm::DirectionalBias),
                                          testing::Values(1, 1000, (1 << 24) + 2, 100000000)));

class TheoryTest : public testing::TestWithParam<std::tuple<TurnAlgorithm, std::int32_t>> {};

// The engine's mean square net displacement meets its theory: 40,000 tracks of 50 legs, the
// standard error taken from the spread of the 157 blocks' own mean squares.
TEST_P(TheoryTest, TheEnginesMeanSquareMeetsTheTheory) {
    const auto [algo, turnRange] = GetParam();
    RunParameters p;
    p.Algo = algo;
    p.Speed = 1;
    p.TurnInt = 72;
    p.Compass = 45;
    p.SoakHrs = 1;  // 50 legs of 72 m
    p.TurnRange = turnRange;
    p.NofTrials = 40000;
    const StudyCell cell = MakeStudyCell(p, 2027);
    const MeanSquare engine = BlockMeanSquare(cell);
    const long double theory = ExpectedSquaredDisplacement(algo, 50, 72, turnRange);
    EXPECT_NEAR(static_cast<double>(engine.mean), static_cast<double>(theory),
                static_cast<double>(4 * engine.standardError))
        << "standard error " << static_cast<double>(engine.standardError);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, TheoryTest,
                         testing::Combine(testing::Values(TurnAlgorithm::RandomTurn,
                                                          TurnAlgorithm::AheadBias,
                                                          TurnAlgorithm::DirectionalBias),
                                          testing::Values(5, 30, 100)));

// Blocks combined pairwise give the mean and the squared deviations of all their tracks, to
// within a few roundings of extended.
TEST(TrackSums, MergedBlocksGiveTheDeviationsOfAllTheirTracks) {
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(57600 + std::sin(i * 0.7) * 1e-3);
    }
    TrackSums merged;
    for (std::size_t start = 0; start < values.size(); start += 256) {
        merged.Merge(TrackSums::OfTracks(std::span<const double>(values).subspan(
            start, std::min<std::size_t>(256, values.size() - start))));
    }
    long double mean = 0;
    for (const double v : values) {
        mean += v;
    }
    mean /= values.size();
    long double deviations = 0;
    for (const double v : values) {
        deviations += (v - mean) * (v - mean);
    }
    EXPECT_EQ(merged.count, 1000);
    EXPECT_NEAR(static_cast<double>(merged.sum / 1000 / mean), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(merged.squaredDeviations / deviations), 1.0, 1e-9);
}

}  // namespace
}  // namespace ostrane::study
