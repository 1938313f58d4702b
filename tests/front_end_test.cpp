// What the R and Python packages call, held to the command line: the same table for the same
// seeded study, the same messages for the same refusals; a study that stops when told; tracks
// that are the study's own; the theory of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "study/api/front_end.h"
#include "study/engine/block_engine.h"
#include "study/output/csv_table.h"

namespace ostrane::batch {
namespace {

using study::BackgroundStudy;
using study::OptionValues;

// The command line's words for the options.
std::vector<std::string> Words(const std::vector<OptionValues>& given) {
    std::vector<std::string> words;
    for (const OptionValues& option : given) {
        std::string list;
        for (const std::string& item : option.items) {
            list.append(list.empty() ? "" : ",").append(item);
        }
        words.push_back(option.name);
        words.push_back(list);
    }
    return words;
}

std::string Csv(const std::vector<std::vector<std::string>>& rows) {
    std::string table = study::CsvHeader();
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (const std::string& field : row) {
            line.append(line.empty() ? "" : ",").append(field);
        }
        table.append(line).append("\r\n");
    }
    return table;
}

class FrontEndTest : public BatchFixture {};

TEST_F(FrontEndTest, ASeededStudyIsTheCommandLinesCsv) {
    const std::vector<std::vector<OptionValues>> studies = {
        {{"--seed", {"42"}}, {"--trials", {"300"}}, {"--threads", {"2"}}},
        {{"--seed", {"7"}},
         {"--algorithm", {"random", "directional"}},
         {"--speed", {"0.5", "2"}},
         {"--soak-hours", {"1"}},
         {"--turn-ranges", {"0", "35"}},
         {"--steps", {"gamma:0.7"}}},
        {{"--seed", {"9007199254740991"}},
         {"--turns", {"vonmises"}},
         {"--kappas", {"0", "0.3333333333333333", "40"}},
         {"--soak-hours", {"2.5"}}},
    };
    for (const auto& given : studies) {
        BackgroundStudy swum(given);
        const std::string table = Csv(swum.Table());
        std::vector<std::string> words = Words(given);
        words.insert(words.end(), {"--csv", Path("cli.csv"), "--quiet"});
        ASSERT_EQ(Invoke(words), kExitDone) << err_.str();
        EXPECT_EQ(table, ReadAll(Path("cli.csv")));
    }
}

// Each refusal is the command line's own message, byte for byte, and comes before any swimming.
TEST_F(FrontEndTest, RefusesAsTheCommandLineDoes) {
    const std::vector<std::vector<OptionValues>> refused = {
        {{"--speed", {"0.005"}}},
        {{"--speed", {"0", "5"}}},
        {{"--turn-interval", {"1e+20"}}},
        {{"--bias", {"360"}}},
        {{"--algorithm", {"sideways"}}},
        {{"--soak-hours", {"0.001"}}},
        {{"--turn-ranges", {"101"}}},
        {{"--trials", {"1"}}},
        {{"--trials", {"100", "200"}}},
        {{"--seed", {"9007199254740992"}}},
        {{"--threads", {"0"}}},
        {{"--steps", {"gamma"}}},
        {{"--turns", {"vonmises"}}},
        {{"--turns", {"vonmises"}}, {"--kappas", {"1"}}, {"--turn-ranges", {"10"}}},
        {{"--rhos", {"1"}}},
        {{"--soak-hours", {"0.0005"}}, {"--turn-interval", {"28800"}}},
        {{"--soak-hours", std::vector<std::string>(1001, "1")}},
        {{"--speed", {}}},
        {{"--speed", {"1", "2", "1"}}, {"--soak-hours", {"0.5", "0.50"}}},
        {{"--soak-hours", {"1e8"}}},
        {{"--trials", {"9007199254740991"}}},
    };
    for (const auto& given : refused) {
        ASSERT_EQ(Invoke(Words(given)), kExitRefused) << Words(given)[0];
        std::string message = err_.str();
        message = message.substr(message.starts_with("ostrane-batch: ") ? 15 : 0);
        if (message.ends_with('\n')) {
            message.pop_back();
        }
        try {
            BackgroundStudy swum(given);
            ADD_FAILURE() << "not refused: " << message;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// R and Python hold a soak time as a double, and give its shortest text: 0.7 is taken as 0.7
// hours exactly, 2520 s and 42 legs of 60 s, not as the single nearest it, which gives 41.
TEST_F(FrontEndTest, ASoakTimeFromADoubleIsItsShortestTextTakenExactly) {
    BackgroundStudy swum(std::vector<OptionValues>{{"--soak-hours", {study::NumberText(0.7)}},
                                                   {"--turn-interval", {"60"}},
                                                   {"--turn-ranges", {"0"}},
                                                   {"--trials", {"2"}},
                                                   {"--seed", {"1"}}});
    const auto rows = swum.Table();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][4], "0.7");  // soak_hours
    EXPECT_EQ(rows[0][8], "42");   // legs
    EXPECT_EQ(rows[0][9], "42");   // swim_count
}

TEST_F(FrontEndTest, StopsWhenTold) {
    BackgroundStudy swum(std::vector<OptionValues>{{"--trials", {"100000000"}}, {"--seed", {"1"}}});
    EXPECT_FALSE(swum.WaitFor(std::chrono::milliseconds(10)));
    swum.Stop();
    EXPECT_THROW(swum.Table(), study::StudyInterrupted);
    EXPECT_EQ(swum.TakeProgress(), "");
}

TEST_F(FrontEndTest, EndsAStudyLeftSwimming) {
    const auto started = std::chrono::steady_clock::now();
    { BackgroundStudy swum(std::vector<OptionValues>{{"--trials", {"100000000"}}}); }
    // A hundred million trials a cell take minutes; leaving ends them at once.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST(NumberText, IsShortAndPlainWhereItCanBe) {
    EXPECT_EQ(study::NumberText(1e6), "1000000");
    EXPECT_EQ(study::NumberText(120.0), "120");
    EXPECT_EQ(study::NumberText(9007199254740991.0), "9007199254740991");
    EXPECT_EQ(study::NumberText(-3), "-3");
    EXPECT_EQ(study::NumberText(0.1), "0.1");
    EXPECT_EQ(study::NumberText(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(study::NumberText(0.0005), "0.0005");
    EXPECT_EQ(study::NumberText(2.5e-7), "2.5e-07");
    EXPECT_EQ(study::NumberText(1e20), "1e+20");
    EXPECT_EQ(study::NumberText(0), "0");
    EXPECT_EQ(study::NumberText(std::nan("")), "nan");
}

// The tracks are the study's: their mean net displacement over the path is the DMG of the same
// cell swum as a study of as many trials.
TEST_F(FrontEndTest, TracksAreTheStudysOwn) {
    const std::vector<OptionValues> cell = {
        {"--seed", {"3"}},         {"--soak-hours", {"2"}},
        {"--turn-ranges", {"30"}}, {"--turn-interval", {"600"}},
        {"--speed", {"0.5"}},      {"--steps", {"exponential"}}};
    const std::vector<study::TrackPoint> points = study::CellTracks(cell, "300");
    ASSERT_EQ(points.size(), 300u * 13);
    long double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const study::TrackPoint& p = points[i];
        EXPECT_EQ(p.track, static_cast<std::int64_t>(i / 13 + 1));
        EXPECT_EQ(p.leg, static_cast<std::int32_t>(i % 13));
        if (p.leg == 0) {
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, 0);
        } else if (p.leg == 12) {
            sum += std::hypot(static_cast<long double>(p.x), static_cast<long double>(p.y));
        }
    }
    std::vector<OptionValues> study = cell;
    study.push_back({"--trials", {"300"}});
    BackgroundStudy swum(study);
    const double dmg = std::stod(swum.Table()[0][10]);
    // DMG as the CSV writes it, to 15 digits.
    EXPECT_NEAR(static_cast<double>(sum / 300 / 3600), dmg, 1e-14);
}

TEST(CellTracks, RefusesWhatIsNotAFewTracksOfOneCell) {
    const struct {
        std::vector<OptionValues> given;
        const char* count;
        const char* message;
    } cases[] = {
        {{},
         "5",
         "the options give 15 cells, and tracks come from one: give each list one value, "
         "--soak-hours and --turn-ranges too"},
        {{{"--soak-hours", {"12"}}, {"--turn-ranges", {"0"}}},
         "0",
         "n: \"0\" is not a whole number from 1 to 10000000"},
        {{{"--soak-hours", {"16"}}, {"--turn-ranges", {"0"}}, {"--turn-interval", {"2"}}},
         "400",
         "400 tracks of 28800 legs are more than 10000000 positions"},
        {{{"--bias", {"400"}}},
         "1",
         "--bias: \"400\" is out of range: a bias is at most 359 degrees"},
    };
    for (const auto& c : cases) {
        try {
            study::CellTracks(c.given, c.count);
            ADD_FAILURE() << "not refused: " << c.message;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// One for one, recycled: the theory of each cell is the table's.
TEST_F(FrontEndTest, TheTheoryIsTheTables) {
    const std::vector<double> theories =
        study::RmsTheories(std::vector<OptionValues>{{"--algorithm", {"ahead"}},
                                                     {"--soak-hours", {"12", "14", "16", "12"}},
                                                     {"--turn-ranges", {"0", "10", "20", "40"}}});
    ASSERT_EQ(theories.size(), 4u);
    BackgroundStudy swum(std::vector<OptionValues>{{"--trials", {"2"}}});
    const auto rows = swum.Table();
    const std::size_t cells[] = {0, 6, 12, 4};  // soak hours by turn ranges
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(theories[i], std::stod(rows[cells[i]][13]), 1e-15 * theories[i]);
    }
    EXPECT_EQ(theories[0], 1);
    const auto kappas = study::RmsTheories(std::vector<OptionValues>{
        {"--turns", {"vonmises"}}, {"--kappas", {"0", "1000000"}}, {"--soak-hours", {"1"}}});
    EXPECT_NEAR(kappas[1], 1, 1e-4);
    EXPECT_LT(kappas[0], kappas[1]);
}

TEST(RmsTheories, RefusesListsThatDoNotPair) {
    const struct {
        std::vector<OptionValues> given;
        const char* message;
    } cases[] = {
        {{{"--soak-hours", {"1", "2", "3"}}, {"--turn-ranges", {"0", "10"}}},
         "--turn-ranges: 2 values, and --soak-hours has 3; give each option one value, or as "
         "many as the longest"},
        {{{"--soak-hours", {"1"}}, {"--turn-ranges", {}}, {"--speed", {"1", "2"}}},
         "--turn-ranges: 0 values, and --speed has 2; give each option one value, or as many "
         "as the longest"},
        {{{"--soak-hours", {"1,2"}}, {"--turn-ranges", {"0"}}},
         "the options give 2 cells, and a theory is of one: give each list one value, "
         "--soak-hours and --turn-ranges too"},
        {{{"--soak-hours", {"1"}}, {"--turn-ranges", {"0"}}, {"--speed", {"0"}}},
         "--speed: \"0\" is out of range: a speed is 0.01 m/s or more"},
    };
    for (const auto& c : cases) {
        try {
            study::RmsTheories(c.given);
            ADD_FAILURE() << "not refused: " << c.message;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(study::RmsTheories(std::vector<OptionValues>{{"--speed", {}}}).empty());
}

}  // namespace
}  // namespace ostrane::batch
