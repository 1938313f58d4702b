// What ostrane-batch shows on the terminal and hands to standard output: the progress line with
// its time left, a write to standard output that fails, and the seeds it draws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "study/output/descriptor_writes.h"
#include "study/output/progress_line.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_options.h"

namespace ostrane::batch {
namespace {

using namespace std::chrono_literals;
using study::DrawSeed;
using study::DurationText;
using study::ProgressLine;

TEST(DurationText, ReadsAsAPersonSaysIt) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "1 s"},
        {0.2, "1 s"},
        {8, "8 s"},
        {8.1, "9 s"},
        {59, "59 s"},
        {60, "1 min 00 s"},
        {185, "3 min 05 s"},
        {3599, "59 min 59 s"},
        {3600, "1 h 00 min"},
        {7620, "2 h 07 min"},
        {172799, "47 h 59 min"},
        {172800, "2 d 0 h"},
        {1047600, "12 d 3 h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
    }
}

// A clock the test moves by hand.
class ProgressLineTest : public testing::Test {
protected:
    ProgressLine::Clock::time_point now_{};
    std::ostringstream err_;
    ProgressLine line_{err_, 4, 1000, [this] { return now_; }};
};

TEST_F(ProgressLineTest, ShowsTheTimeLeftAtTheRateSoFar) {
    now_ += 10s;
    line_.Update(0, 250);
    EXPECT_EQ(err_.str(), "\rcell 1/4   25%  25 legs/s  30 s left\x1b[K");
    err_.str("");
    now_ += 50s;
    line_.Update(2, 600);
    EXPECT_EQ(err_.str(), "\rcell 3/4   60%  10 legs/s  40 s left\x1b[K");
    err_.str("");
    line_.Clear();
    EXPECT_EQ(err_.str(), "\r\x1b[K");
}

TEST_F(ProgressLineTest, StaysQuietForShortStudiesAndBeforeTheFirstLegs) {
    now_ += 400ms;
    line_.Update(0, 500);
    now_ += 1s;
    line_.Update(0, 0);
    line_.Clear();
    EXPECT_EQ(err_.str(), "");
}

// A log gets whole lines, seldom, and nothing that only a terminal understands.
TEST_F(ProgressLineTest, WritesALogPlainLinesNowAndThen) {
    ProgressLine log(
        err_, 4, 1000, [this] { return now_; }, study::ProgressStyle::Log);
    now_ += 5s;
    log.Update(0, 100);
    EXPECT_EQ(err_.str(), "");
    now_ += 5s;
    log.Update(0, 250);
    now_ += 1s;
    log.Update(1, 275);
    now_ += 10s;
    log.Update(2, 600);
    log.Clear();
    EXPECT_EQ(err_.str(),
              "cell 1/4   25%  25 legs/s  30 s left\n"
              "cell 3/4   60%  28.6 legs/s  15 s left\n");
}

// Writes to a file descriptor, flushes, and gives back the stream's state and the cause kept.
struct Written {
    bool good;
    int error;
};

Written WriteTo(int fd, const std::string& text) {
    study::DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    out << text;
    out.flush();
    return {out.good(), buffer.Error()};
}

TEST(DescriptorBuffer, KeepsTheCauseOfAFailedWrite) {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    const Written failed = WriteTo(full, "Seed 7\n");
    ::close(full);
    EXPECT_FALSE(failed.good);
    EXPECT_EQ(failed.error, ENOSPC);

    char pattern[] = "/tmp/ostrane-output-XXXXXX";
    const int file = ::mkstemp(pattern);
    ASSERT_GE(file, 0);
    const std::string text(20000, 'x');  // more than one buffer's worth
    const Written done = WriteTo(file, text);
    EXPECT_TRUE(done.good);
    EXPECT_EQ(done.error, 0);
    EXPECT_EQ(::lseek(file, 0, SEEK_END), static_cast<off_t>(text.size()));
    ::close(file);
    ::unlink(pattern);
}

// R's read.csv and JavaScript read every drawn seed exactly, and the draws still reach the top of
// that range: not all of 64 draws fall below 2^50 but once in 2^192.
TEST(DrawSeed, StaysBelowTwoToThe53) {
    std::uint64_t largest = 0;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t seed = DrawSeed();
        EXPECT_LE(seed, static_cast<std::uint64_t>(study::kMostSeed));
        largest = std::max(largest, seed);
    }
    EXPECT_GE(largest, std::uint64_t{1} << 50);
}

}  // namespace
}  // namespace ostrane::batch
