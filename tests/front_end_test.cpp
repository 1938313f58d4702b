// What the R and Python packages call, held to the command line: the same numbers for the same
// seeded study, the same checks for the same values, each refusal naming the parameter as its
// front end does; a study that stops when told; tracks and their ends that are the study's own;
// the theory of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "study/api/front_end.h"
#include "study/api/trap_front_end.h"
#include "study/engine/block_engine.h"
#include "study/output/csv_table.h"
#include "study/output/trap_table.h"

namespace ostrane::batch {
namespace {

using study::BackgroundStudy;
using study::Spelling;

// An argument as R or Python gives it, by its name, its values as texts here.
struct Argument {
    std::string name;
    std::vector<std::string> items;
};

// The command line's words for the arguments: each list joined by commas.
std::vector<std::string> Words(const std::vector<Argument>& given) {
    // Each argument becomes two words, an option and its list, in the order given. A name's
    // underscores become dashes, so "turn_interval" is passed as "--turn-interval".
    std::vector<std::string> words;
    for (const Argument& argument : given) {
        std::string option = "--" + argument.name;
        std::replace(option.begin(), option.end(), '_', '-');
        std::string list;
        for (const std::string& item : argument.items) {
            // A comma goes before every item but the first, found by its address in the vector:
            // {"0", "5"} gives "0,5". An argument with no items still passes its option with an
            // empty list after it.
            list.append(&item == argument.items.data() ? "" : ",").append(item);
        }
        // The option and its list are separate words, so a list that begins with "-" is still
        // taken as the option's value.
        words.push_back(option);
        words.push_back(list);
    }
    return words;
}

// The arguments as a binding hands them over: numbers as doubles, names as texts.
study::GivenArguments Given(const std::vector<Argument>& given) {
    // Each argument is handed over the way a binding hands it over: as numbers when every item
    // parses as one, and as names otherwise.
    study::GivenArguments arguments;
    for (const Argument& argument : given) {
        std::vector<double> numbers;
        for (const std::string& item : argument.items) {
            double value = 0;
            const char* end = item.data() + item.size();
            // from_chars has to use up the whole text. "1e8" and "0.50" parse, giving 1e8 and 0.5.
            // "gamma:0.7", "random,sideways" and an empty item do not.
            if (item.empty() || std::from_chars(item.data(), end, value).ptr != end) {
                // At the first item that does not parse, the loop stops, so the vector ends up
                // shorter than the items.
                break;
            }
            numbers.push_back(value);
        }
        // This is all or nothing. A list with one item that is not a number goes over as names,
        // including the items that did parse. An empty list has 0 numbers for 0 items, so it goes
        // over as an empty list of numbers, which is how the "takes one value, and 0 were given"
        // case reaches OptionsOf.
        if (numbers.size() == argument.items.size()) {
            arguments.Numbers(argument.name, numbers);
        } else {
            arguments.Names(argument.name, argument.items);
        }
    }
    return arguments;
}

// Refusals from these options name parameters the way R and Python do ("speed: ..."), not the way
// the command line does ("--speed: ...").
study::StudyOptions Options(const std::vector<Argument>& given) {
    return study::OptionsOf(Given(given).Items(), Spelling::Arguments);
}

// This takes a copy, so the base arguments stay the same when several studies are built from them.
std::vector<Argument> Plus(std::vector<Argument> given, const Argument& more) {
    given.push_back(more);
    return given;
}

// Any refusal is thrown here, from the constructor, before anything is swum. Tests that expect a
// refusal therefore wrap this call in try.
BackgroundStudy Swum(const std::vector<Argument>& given) {
    return BackgroundStudy(Options(given));
}

// The CSV's text as the table of its numbers.
study::ResultTable TableOf(const std::string& csv) {
    study::ResultTable table;
    std::vector<const char*> names;
    for (const study::CsvColumn& column : study::kCsvColumns) {
        names.push_back(column.name);
    }
    // The returned places link each of kCsvColumns' fields to the column AddCsvColumns added for
    // it. AddCsvFields needs these places to put each row's fields in.
    const std::vector<std::size_t> places = study::AddCsvColumns(table, study::kCsvColumns, names);
    const std::vector<std::string> lines = Split(csv, '\n');
    const std::string header = study::CsvHeader(study::StudyDefinition{});
    // The header's last character is dropped before the comparison, since Split's lines do not
    // keep the newline.
    EXPECT_EQ(lines.at(0), header.substr(0, header.size() - 1));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Each row loses its last character as well, and a comma is added so the last field is
        // closed like the others. After that, resize makes one field per CSV column, whatever
        // count Split gave.
        std::vector<std::string> fields = Split(lines[i].substr(0, lines[i].size() - 1) + ",", ',');
        fields.resize(study::kCsvColumns.size());
        study::AddCsvFields(table, places, fields);
    }
    return table;
}

// The same names, kinds and values, bit for bit (NaN equal to NaN).
void ExpectSameTable(const study::ResultTable& a, const study::ResultTable& b) {
    // The column counts are asserted first, so indexing b.columns with a's indices stays in range.
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (std::size_t c = 0; c < a.columns.size(); ++c) {
        const study::TableColumn& x = a.columns[c];
        const study::TableColumn& y = b.columns[c];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.kind, y.kind) << x.name;
        EXPECT_EQ(x.texts, y.texts) << x.name;
        EXPECT_EQ(x.wholes, y.wholes) << x.name;
        ASSERT_EQ(x.reals.size(), y.reals.size()) << x.name;
        for (std::size_t r = 0; r < x.reals.size(); ++r) {
            // A cell that has no value is NaN in both tables, and NaN never compares equal to NaN.
            // Without this second test, every such cell would fail.
            EXPECT_TRUE(x.reals[r] == y.reals[r] ||
                        (std::isnan(x.reals[r]) && std::isnan(y.reals[r])))
                << x.name << " row " << r << ": " << x.reals[r] << " and " << y.reals[r];
        }
    }
}

// The search is linear and returns a reference into the table, so the table must outlive the
// reference. A missing name throws logic_error, which fails the test as an exception it did not
// expect.
const study::TableColumn& ColumnNamed(const study::ResultTable& table, const std::string& name) {
    for (const study::TableColumn& column : table.columns) {
        if (column.name == name) {
            return column;
        }
    }
    throw std::logic_error("no column " + name);
}

// These tests use the fixture's Invoke, Path, ReadAll and err_, and its kExitDone and kExitRefused
// codes, to run the command line in process.
class FrontEndTest : public BatchFixture {};

TEST_F(FrontEndTest, ASeededStudyHasTheNumbersOfTheCommandLinesCsv) {
    // The second study tests list-valued options and a gamma step model. The third tests a von
    // Mises model, with a seed at the top of the range that the refusals test allows.
    const std::vector<std::vector<Argument>> studies = {
        {{"seed", {"42"}}, {"trials", {"300"}}, {"threads", {"2"}}},
        {{"seed", {"7"}},
         {"algorithm", {"random", "directional"}},
         {"speed", {"0.5", "2"}},
         {"soak_hours", {"1"}},
         {"turn_ranges", {"0", "35"}},
         {"steps", {"gamma:0.7"}}},
        {{"seed", {"9007199254740991"}},
         {"turns", {"vonmises"}},
         {"kappas", {"0", "0.3333333333333333", "40"}},
         {"soak_hours", {"2.5"}}},
    };
    for (const auto& given : studies) {
        BackgroundStudy swum = Swum(given);
        const study::ResultTable table = swum.Table();
        std::vector<std::string> words = Words(given);
        // The command line writes its CSV to a file in the fixture, and --quiet is added so the
        // run prints no progress.
        words.insert(words.end(), {"--csv", Path("cli.csv"), "--quiet"});
        ASSERT_EQ(Invoke(words), kExitDone) << err_.str();
        ExpectSameTable(table, TableOf(ReadAll(Path("cli.csv"))));
        // In every study here the seed is the first argument, so given[0] is the seed that the
        // table has to report.
        EXPECT_EQ(table.seed, std::stoull(given[0].items[0]));
    }
}

// The kinds the bindings give their languages' types by: no turn range beside a continuous turning
// model, no shape beside a model without one, and the counts whole.
TEST(FrontEnd, TheTableHasNoneWhereAColumnDoesNotApply) {
    // Two kappas and two step models give the four rows. turn_parameter reads {0, 2, 0, 2} and
    // shapes only changes from the third row on, so in the study's order the kappas vary faster
    // than the step models.
    BackgroundStudy swum(Options(std::vector<Argument>{{"seed", {"1"}},
                                                       {"trials", {"2"}},
                                                       {"soak_hours", {"1"}},
                                                       {"turns", {"vonmises"}},
                                                       {"kappas", {"0", "2"}},
                                                       {"steps", {"fixed", "gamma:2"}}}));
    const study::ResultTable table = swum.Table();
    ASSERT_EQ(table.Rows(), 4u);
    // kNoWhole marks a missing value in a column of wholes, the way NaN does among reals.
    const std::vector<std::int64_t> none(4, study::kNoWhole);
    EXPECT_EQ(ColumnNamed(table, "turn_range").wholes, none);
    EXPECT_EQ(ColumnNamed(table, "turn_range").kind, study::ColumnKind::OptionalInteger);
    const auto& shapes = ColumnNamed(table, "step_shape").reals;
    // Fixed steps have no shape, so the first two rows have NaN. "gamma:2" gives the shape 2.
    EXPECT_TRUE(std::isnan(shapes[0]) && std::isnan(shapes[1]));
    EXPECT_EQ(shapes[2], 2);
    EXPECT_EQ(ColumnNamed(table, "turn_parameter").reals, (std::vector<double>{0, 2, 0, 2}));
    EXPECT_EQ(ColumnNamed(table, "trials").wholes, std::vector<std::int64_t>(4, 2));
}

// Each value is refused by the same check whichever front end gives it, before any swimming, and
// the message names the parameter as that front end does: the command line's option and the text
// typed, or R's and Python's argument and the number.
TEST_F(FrontEndTest, RefusesAsTheCommandLineDoesInTheArgumentsNames) {
    // commandLine only needs to appear somewhere in the command line's error output. arguments
    // must equal the exception's whole text.
    const struct {
        std::vector<Argument> given;
        const char* commandLine;
        const char* arguments;
    } cases[] = {
        {{{"speed", {"0.005"}}},
         "--speed: \"0.005\" is out of range: a speed is 0.01 m/s or more",
         "speed: 0.005 is out of range: a speed is 0.01 m/s or more"},
        {{{"speed", {"0", "5"}}},
         "--speed: \"0\" is out of range: a speed is 0.01 m/s or more. Lists are "
         "comma-separated, and the decimal point is \".\": \"0,5\" is the two values 0 and 5",
         "speed: 0 is out of range: a speed is 0.01 m/s or more"},
        {{{"turn_interval", {"100000000000000000000"}}},
         "--turn-interval: \"100000000000000000000\" is out of range: a turn interval is 2 to "
         "28800 s",
         "turn_interval: 100000000000000000000 is out of range: a turn interval is 2 to 28800 s"},
        {{{"bias", {"45", "360"}}},
         "--bias: \"360\" is out of range: a bias is at most 359 degrees",
         "bias: 360 is out of range: a bias is at most 359 degrees"},
        {{{"algorithm", {"sideways"}}},
         "--algorithm: unknown algorithm \"sideways\" (expected random, ahead or directional)",
         "algorithm: unknown algorithm \"sideways\" (expected random, ahead or directional)"},
        // A name is never split: the command line's list is text, R's and Python's are not.
        {{{"algorithm", {"random,sideways"}}},
         "--algorithm: unknown algorithm \"sideways\"",
         "algorithm: unknown algorithm \"random,sideways\" (expected random, ahead or "
         "directional)"},
        {{{"soak_hours", {"0.001"}}},
         "--soak-hours: \"0.001\" is out of range: a soak time is more than 0.01 hours",
         "soak_hours: 0.001 is out of range: a soak time is more than 0.01 hours"},
        {{{"turn_ranges", {"101"}}},
         "--turn-ranges: \"101\" is not a whole number from 0 to 100",
         "turn_ranges: 101 is outside 0 to 100"},
        {{{"trials", {"1"}}},
         "--trials: \"1\" is not a whole number from 2 to 9007199254740991",
         "trials: 1 is outside 2 to 9007199254740991"},
        {{{"seed", {"9007199254740992"}}},
         "--seed: \"9007199254740992\" is not a whole number from 0 to 9007199254740991",
         "seed: 9007199254740992 is outside 0 to 9007199254740991"},
        {{{"threads", {"0"}}},
         "--threads: \"0\" is not a whole number from 1 to 4096",
         "threads: 0 is outside 1 to 4096"},
        {{{"steps", {"gamma"}}},
         "--steps: \"gamma\" needs its parameter, as in gamma:1.5",
         "steps: \"gamma\" needs its parameter, as in gamma:1.5"},
        {{{"turns", {"vonmises"}}},
         "--turns vonmises: needs --kappas for its cells",
         "turns vonmises: needs kappas for its cells"},
        {{{"turns", {"vonmises"}}, {"kappas", {"1"}}, {"turn_ranges", {"10"}}},
         "--turn-ranges: --turns vonmises takes --kappas in place of turn ranges",
         "turn_ranges: turns vonmises takes kappas in place of turn ranges"},
        {{{"turns", {"vonmises"}}, {"rhos", {"0.5"}}},
         "--rhos: --turns vonmises takes --kappas",
         "rhos: turns vonmises takes kappas"},
        {{{"rhos", {"0.5"}}},
         "--rhos: the cells' turn axis of another turning model; give --turns too (uniform "
         "turns take --turn-ranges)",
         "rhos: the cells' turn axis of another turning model; give turns too (uniform turns "
         "take turn_ranges)"},
        {{{"kappas", {"1"}}, {"rhos", {"0.5"}}},
         "--rhos: a study has one turning model, and --kappas was given already",
         "rhos: a study has one turning model, and kappas was given already"},
        {{{"turns", {"wrapped-cauchy"}}, {"rhos", {"1"}}},
         "--rhos: rho 1 is outside 0 to 1 (0 or more, below 1)",
         "rhos: rho 1 is outside 0 to 1 (0 or more, below 1)"},
        {{{"soak_hours", {"0.5"}}, {"turn_interval", {"28800"}}},
         "--soak-hours: soak hours 0.5 with turn interval 28800 s give no whole leg (1800 s of "
         "soak)",
         "soak_hours: soak hours 0.5 with turn interval 28800 s give no whole leg (1800 s of "
         "soak)"},
        {{{"soak_hours",
           [] {
               // The list has 1001 distinct soak times, one over the limit. That message names no
               // parameter in either spelling.
               std::vector<std::string> hours;
               for (int h = 1; h <= 1001; ++h) {
                   hours.push_back(std::to_string(h));
               }
               return hours;
           }()}},
         "a study has at most 1000 soak times, not 1001",
         "a study has at most 1000 soak times, not 1001"},
        {{{"speed", {"1", "2", "1"}}},
         "--speed: \"1\" is given twice; a list names each value once",
         "speed: 1 is given twice; a list names each value once"},
        {{{"soak_hours", {"0.5", "0.50"}}},
         "--soak-hours: \"0.50\" is the same value as \"0.5\"; a list names each value once",
         "soak_hours: 0.5 is given twice; a list names each value once"},
        {{{"algorithm", {"ahead", "random", "ahead"}}},
         "--algorithm: \"ahead\" is given twice; a list names each value once",
         "algorithm: \"ahead\" is given twice; a list names each value once"},
        {{{"soak_hours", {"1e8"}}},
         "--soak-hours: soak hours 1e+08 with turn interval 120 s give 3000000000 legs; a track "
         "swims at most 2147483647",
         "soak_hours: soak hours 1e+08 with turn interval 120 s give 3000000000 legs; a track "
         "swims at most 2147483647"},
        {{{"trials", {"9007199254740991"}}},
         "--trials: 9007199254740991 trials a cell make 56745355304868243300 legs in all; a study "
         "swims at most 9223372036854775807",
         "trials: 9007199254740991 trials a cell make 56745355304868243300 legs in all; a study "
         "swims at most 9223372036854775807"},
    };
    for (const auto& c : cases) {
        // The command line has to refuse before the in-process check is tried, so both front ends
        // are held to the same case.
        ASSERT_EQ(Invoke(Words(c.given)), kExitRefused) << c.commandLine;
        EXPECT_NE(err_.str().find(c.commandLine), std::string::npos) << err_.str();
        // If the constructor returns, the value was accepted, which is a failure. Only
        // StudyRefused is caught, so any other exception fails the test as well.
        try {
            BackgroundStudy swum = Swum(c.given);
            ADD_FAILURE() << "not refused: " << c.arguments;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.arguments);
        }
    }
}

// What only a binding can give: a parameter of one value given several, and none.
TEST(GivenArguments, RefusesWhatTheCommandLineCannotGive) {
    // A binding can give any number of values for a parameter that takes one, while the command
    // line's single list word cannot.
    const struct {
        std::vector<Argument> given;
        const char* message;
    } cases[] = {
        {{{"trials", {"100", "200"}}}, "trials: takes one value, and 2 were given"},
        {{{"turns", {}}}, "turns: takes one value, and 0 were given"},
    };
    for (const auto& c : cases) {
        try {
            // OptionsOf refuses these by itself, without any study being built.
            Options(c.given);
            ADD_FAILURE() << "not refused: " << c.message;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Names are given in the arguments' underscore spelling. A name in the dashed spelling counts
    // as a programming error, invalid_argument, not as a refusal of the user's value.
    study::GivenArguments arguments;
    EXPECT_THROW(arguments.Numbers("turn-interval", std::vector<double>{60}),
                 std::invalid_argument);
}

// R and Python hold a soak time as a double, and give its shortest text: 0.7 is taken as 0.7
// hours exactly, 2520 s and 42 legs of 60 s, not as the single nearest it, which gives 41.
TEST_F(FrontEndTest, ASoakTimeFromADoubleIsItsShortestTextTakenExactly) {
    // Here 0.7 hours is 2520 s, which gives exactly 42 legs of 60 s. The row reports 0.7 back, 42
    // legs and 42 swims.
    study::GivenArguments arguments;
    arguments.Numbers("soak_hours", std::vector<double>{0.7});
    arguments.Numbers("turn_interval", std::vector<double>{60});
    arguments.Numbers("turn_ranges", std::vector<double>{0});
    arguments.Numbers("trials", std::vector<double>{2});
    arguments.Numbers("seed", std::vector<double>{1});
    BackgroundStudy swum(study::OptionsOf(arguments.Items(), Spelling::Arguments));
    const study::ResultTable table = swum.Table();
    ASSERT_EQ(table.Rows(), 1u);
    EXPECT_EQ(ColumnNamed(table, "soak_hours").reals[0], 0.7);
    EXPECT_EQ(ColumnNamed(table, "legs").wholes[0], 42);
    EXPECT_EQ(ColumnNamed(table, "swim_count").wholes[0], 42);
}

// A hundred million trials cannot finish in 10 ms, so WaitFor has to time out while the study is
// still swimming.
TEST_F(FrontEndTest, StopsWhenTold) {
    BackgroundStudy swum = Swum({{"trials", {"100000000"}}, {"seed", {"1"}}});
    EXPECT_FALSE(swum.WaitFor(std::chrono::milliseconds(10)));
    swum.Stop();
    // A stopped study has no table, and once it is stopped there is no progress text left to take.
    EXPECT_THROW(swum.Table(), study::StudyInterrupted);
    EXPECT_EQ(swum.TakeProgress(), "");
}

// Leaving the block destroys the study while it is still swimming. The 60 s bound shows that
// destroying it ends the swimming rather than waiting for it.
TEST_F(FrontEndTest, EndsAStudyLeftSwimming) {
    const auto started = std::chrono::steady_clock::now();
    { BackgroundStudy swum = Swum({{"trials", {"100000000"}}}); }
    // A hundred million trials a cell take minutes; leaving ends them at once.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// Whole values are printed without a decimal point, up to 9007199254740991. Fractions use the
// shortest digits that give the same double, and very small or very large values use an exponent.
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
// cell swum as a study of as many trials; their steps, headings and turns are those of their
// positions; their ends are their last positions.
TEST_F(FrontEndTest, TracksAreTheStudysOwn) {
    // A 2 hour soak at one turn every 600 s gives 12 legs. With the starting position, that is 13
    // rows for each track.
    const std::vector<Argument> cell = {{"seed", {"3"}},         {"soak_hours", {"2"}},
                                        {"turn_ranges", {"30"}}, {"turn_interval", {"600"}},
                                        {"speed", {"0.5"}},      {"steps", {"exponential"}}};
    const study::ResultTable points = study::TrackTable(Options(cell), 300);
    ASSERT_EQ(points.Rows(), 300u * 13);
    EXPECT_EQ(points.seed, 3u);
    const auto& track = ColumnNamed(points, "track").wholes;
    const auto& leg = ColumnNamed(points, "leg").wholes;
    const auto& t = ColumnNamed(points, "t").reals;
    const auto& x = ColumnNamed(points, "x").reals;
    const auto& y = ColumnNamed(points, "y").reals;
    const auto& step = ColumnNamed(points, "step").reals;
    const auto& heading = ColumnNamed(points, "heading").reals;
    const auto& turn = ColumnNamed(points, "turn").reals;
    EXPECT_EQ(ColumnNamed(points, "speed").reals, std::vector<double>(300 * 13, 0.5));
    EXPECT_EQ(ColumnNamed(points, "turn_range").wholes, std::vector<std::int64_t>(300 * 13, 30));
    const study::ResultTable ends = study::EndpointTable(Options(cell), 300);
    ASSERT_EQ(ends.Rows(), 300u);
    long double sum = 0;
    for (std::size_t i = 0; i < points.Rows(); ++i) {
        // Tracks are numbered from 1 and legs from 0, and each leg ends 600 s after the one before
        // it.
        EXPECT_EQ(track[i], static_cast<std::int64_t>(i / 13 + 1));
        EXPECT_EQ(leg[i], static_cast<std::int64_t>(i % 13));
        EXPECT_EQ(t[i], 600.0 * leg[i]);
        // Each track starts at the origin. The starting row has no step, heading or turn, so these
        // are NaN.
        if (leg[i] == 0) {
            EXPECT_EQ(x[i], 0);
            EXPECT_EQ(y[i], 0);
            EXPECT_TRUE(std::isnan(step[i]) && std::isnan(heading[i]) && std::isnan(turn[i]));
            continue;
        }
        const double dx = x[i] - x[i - 1];
        const double dy = y[i] - y[i - 1];
        // A heading is measured from the y axis toward the x axis: a step of length s at heading h
        // moves s·sin h in x and s·cos h in y.
        EXPECT_NEAR(dx, step[i] * std::sin(heading[i]), 1e-9 * step[i]);
        EXPECT_NEAR(dy, step[i] * std::cos(heading[i]), 1e-9 * step[i]);
        EXPECT_TRUE(heading[i] >= 0 && heading[i] < 2 * M_PI) << heading[i];
        // The first leg has no earlier heading, so it has no turn.
        if (leg[i] == 1) {
            EXPECT_TRUE(std::isnan(turn[i]));
        } else {
            // Turn ranges of 30 turn at most 0.3 of a half turn either side.
            EXPECT_LE(std::fabs(turn[i]), 0.3 * M_PI + 1e-9) << i;
            // remainder brings the difference into (−π, π], so a heading that wraps past 2π still
            // matches the one before it plus the turn.
            EXPECT_NEAR(std::remainder(heading[i - 1] + turn[i] - heading[i], 2 * M_PI), 0, 1e-12);
        }
        // Leg 12 is the last position of its track, and the endpoint table's row for that track
        // must repeat it.
        if (leg[i] == 12) {
            const std::size_t end = i / 13;
            EXPECT_EQ(ColumnNamed(ends, "x").reals[end], x[i]);
            EXPECT_EQ(ColumnNamed(ends, "y").reals[end], y[i]);
            EXPECT_EQ(ColumnNamed(ends, "legs").wholes[end], 12);
            // That is 12 legs of 600 s, 7200 s in all.
            EXPECT_EQ(ColumnNamed(ends, "t").reals[end], 7200);
            const double displacement = ColumnNamed(ends, "displacement").reals[end];
            EXPECT_EQ(displacement, std::hypot(x[i], y[i]));
            EXPECT_NEAR(x[i], displacement * std::sin(ColumnNamed(ends, "bearing").reals[end]),
                        1e-9 * displacement);
            // The path is the sum of the 12 steps, legs 1 to 12, from index i − 11 up to i.
            long double path = 0;
            for (std::size_t k = i - 11; k <= i; ++k) {
                path += step[k];
            }
            EXPECT_NEAR(ColumnNamed(ends, "path").reals[end], static_cast<double>(path),
                        1e-12 * static_cast<double>(path));
            // The displacements are summed in extended precision, so the mean of 300 of them is
            // compared to within 1e-14.
            sum += std::hypot(static_cast<long double>(x[i]), static_cast<long double>(y[i]));
        }
    }
    // The same cell is swum as a study of 300 trials with the same seed, so its tracks are the
    // ones summed above.
    BackgroundStudy swum = Swum(Plus(cell, {"trials", {"300"}}));
    const double dmg = ColumnNamed(swum.Table(), "dmg").reals[0];
    // DMG as the CSV writes it, to 15 digits.
    EXPECT_NEAR(static_cast<double>(sum / 300 / 3600), dmg, 1e-14);
}

// Every cell's tracks, each cell's first tracks as the study of its seed swims them.
TEST(TrackTable, GivesEachCellsFirstTracks) {
    // The cells are soak times of 1 and 2 hours and turn ranges of 0 and 20, with a turn every 900
    // s. That gives 4 legs (5 positions) or 8 legs (9 positions).
    const std::vector<Argument> cells = {{"seed", {"8"}},
                                         {"soak_hours", {"1", "2"}},
                                         {"turn_ranges", {"0", "20"}},
                                         {"turn_interval", {"900"}}};
    // The second argument is the number of tracks per cell: 2.
    const study::ResultTable all = study::TrackTable(Options(cells), 2);
    // Legs 0 to 4 and 0 to 8, two tracks each, for two turn ranges.
    ASSERT_EQ(all.Rows(), 2u * (2 * 5 + 2 * 9));
    // This study holds only the last cell, with the same seed. Its rows must match the end of the
    // four-cell table exactly, so a cell's tracks do not depend on the other cells in the study.
    const study::ResultTable one =
        study::TrackTable(Options(std::vector<Argument>{{"seed", {"8"}},
                                                        {"soak_hours", {"2"}},
                                                        {"turn_ranges", {"20"}},
                                                        {"turn_interval", {"900"}}}),
                          2);
    // The last cell: soak 2 hours, turn range 20.
    const std::size_t first = all.Rows() - one.Rows();
    // The comparison counts NaN as equal to NaN (a != a holds only for NaN), because the starting
    // rows have no heading.
    for (const char* name : {"x", "y", "heading"}) {
        const auto& column = ColumnNamed(all, name).reals;
        EXPECT_TRUE(std::equal(column.begin() + first, column.end(),
                               ColumnNamed(one, name).reals.begin(),
                               [](double a, double b) { return a == b || (a != a && b != b); }))
            << name;
    }
    // The first row of that block has to belong to the cell it claims to be.
    EXPECT_EQ(ColumnNamed(all, "soak_hours").reals[first], 2);
    EXPECT_EQ(ColumnNamed(all, "turn_range").wholes[first], 20);
}

// A track table is held to 10000000 positions. Both the count n and the whole positions are
// checked, and bad options are still refused the way a study refuses them.
TEST(TrackTable, RefusesWhatIsNotAFewTracks) {
    const struct {
        std::vector<Argument> given;
        std::int64_t count;
        const char* message;
    } cases[] = {
        {{{"soak_hours", {"12"}}, {"turn_ranges", {"0"}}}, 0, "n: 0 is outside 1 to 10000000"},
        {{{"soak_hours", {"16"}}, {"turn_ranges", {"0"}}, {"turn_interval", {"2"}}},
         400,
         "400 tracks of each of 1 cells are 11520400 positions, more than 10000000"},
        {{{"bias", {"400"}}}, 1, "bias: 400 is out of range: a bias is at most 359 degrees"},
    };
    // Each case must throw StudyRefused with exactly its message. A table that comes back counts
    // as a failure.
    for (const auto& c : cases) {
        try {
            study::TrackTable(Options(c.given), c.count);
            ADD_FAILURE() << "not refused: " << c.message;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    try {
        // With default options there are 15 cells, so 1000 tracks per cell are 15000 tracks, over
        // the endpoint table's limit.
        study::EndpointTable(Options(std::vector<Argument>{{"turn_interval", {"2"}}}), 1000);
        ADD_FAILURE() << "not refused";
    } catch (const study::StudyRefused& e) {
        EXPECT_EQ(std::string(e.what()),
                  "1000 tracks of each of 15 cells are 15000 tracks of 378000000 legs, more than "
                  "10000000 tracks or 100000000 legs");
    }
}

// Every cell of the options, in the study's order: the theory of the table.
TEST_F(FrontEndTest, TheTheoryIsTheTables) {
    // Three algorithms and two step models over the 15 default cells give the 90 rows.
    const std::vector<Argument> given = {{"algorithm", {"random", "ahead", "directional"}},
                                         {"steps", {"fixed", "gamma:0.5"}}};
    // The theory is computed from the options alone, without swimming. The study of 2 trials is
    // there only for the columns to compare against.
    const study::ResultTable theory = study::TheoryTable(Options(given));
    BackgroundStudy swum = Swum(Plus(given, {"trials", {"2"}}));
    const study::ResultTable table = swum.Table();
    ASSERT_EQ(theory.Rows(), 90u);
    // The theory table has the cell key columns, then legs, then dmg_rms_theory, in this order.
    std::vector<const char*> names(study::CellKeyColumns().begin(), study::CellKeyColumns().end());
    names.push_back("legs");
    names.push_back("dmg_rms_theory");
    ASSERT_EQ(theory.columns.size(), names.size());
    study::ResultTable expected;
    // The expected table copies the study table's columns with those names, so the theory has to
    // equal them bit for bit.
    for (const char* name : names) {
        expected.columns.push_back(ColumnNamed(table, name));
    }
    ExpectSameTable(theory, expected);
    EXPECT_EQ(ColumnNamed(theory, "dmg_rms_theory").reals[30], 1);  // ahead, fixed steps, straight
}

// A trap study from R or Python: the same options through the same checks, and the numbers of
// ostrane-batch trap's CSV, bit for bit.
study::BackgroundTrapStudy SwumTrap(const std::vector<Argument>& given) {
    // Trap options go through the same GivenArguments as the study's. Refusals are thrown from
    // here, before any swimming.
    return study::BackgroundTrapStudy(
        study::TrapOptionsOf(Given(given).Items(), Spelling::Arguments));
}

// The trap's CSV as the table of its numbers.
study::ResultTable TrapTableOf(const std::string& csv) {
    // Every column of the trap CSV is added in kTrapCsvColumns' order, so field c of each row goes
    // into column c.
    study::ResultTable table;
    for (const study::CsvColumn& column : study::kTrapCsvColumns) {
        table.AddColumn(column.name, column.kind);
    }
    const std::vector<std::string> lines = Split(csv, '\n');
    // Split takes the newline off the header, so it is added back before comparing with
    // TrapCsvHeader.
    EXPECT_EQ(lines.at(0) + "\n", study::TrapCsvHeader(study::TrapDefinition{}));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // As in TableOf, the row's last character is dropped and a comma is added. resize then
        // gives one field per trap CSV column.
        std::vector<std::string> fields = Split(lines[i].substr(0, lines[i].size() - 1) + ",", ',');
        fields.resize(study::kTrapCsvColumns.size());
        for (std::size_t c = 0; c < fields.size(); ++c) {
            table.AddField(c, fields[c]);
        }
    }
    return table;
}

TEST_F(FrontEndTest, ASeededTrapStudyHasTheNumbersOfTheCommandLinesCsv) {
    const std::vector<std::vector<Argument>> studies = {
        // Each cell's own rings; straight tracks with their theory beside the turning ones.
        {{"seed", {"11"}},
         {"speed", {"0.2"}},
         {"soak_hours", {"1", "2.5"}},
         {"turn_ranges", {"0", "20"}},
         {"trials", {"400"}}},
        // Rings given, two traps, attraction, the random rule's diffusion limit, a density.
        {{"seed", {"3"}},
         {"algorithm", {"random", "directional"}},
         {"speed", {"0.5"}},
         {"soak_hours", {"0.5", "1"}},
         {"turn_ranges", {"30"}},
         {"trap_radius", {"1", "2.5"}},
         {"attraction_radius", {"0", "15"}},
         {"start_distances", {"2.5", "10", "60", "400"}},
         {"density", {"0.75"}},
         {"trials", {"300"}},
         {"threads", {"2"}}},
        // A continuous turning model and a step model.
        {{"seed", {"8"}},
         {"turns", {"vonmises"}},
         {"kappas", {"0.5", "4"}},
         {"steps", {"exponential"}},
         {"soak_hours", {"1"}},
         {"trials", {"200"}}},
    };
    for (const auto& given : studies) {
        study::BackgroundTrapStudy swum = SwumTrap(given);
        const study::ResultTable table = swum.Table();
        std::vector<std::string> words = Words(given);
        // "trap" goes first, ahead of the options, so the command line runs a trap study.
        words.insert(words.begin(), "trap");
        words.insert(words.end(), {"--csv", Path("cli.csv"), "--quiet"});
        ASSERT_EQ(Invoke(words), kExitDone) << err_.str();
        // With a density, the catch it gives follows the CSV's columns.
        study::ResultTable csvColumns = table;
        // Only a study that has a density gets a final "catch" column, and the CSV does not have
        // that column.
        const bool density = csvColumns.columns.back().name == "catch";
        if (density) {
            const study::TableColumn& area = ColumnNamed(table, "area");
            const study::TableColumn& caught = table.columns.back();
            ASSERT_EQ(caught.reals.size(), area.reals.size());
            for (std::size_t r = 0; r < area.reals.size(); ++r) {
                // The catch is the area times the density: 0.75 animals a hectare over 10000
                // square metres a hectare. For example, 20000 square metres gives 1.5.
                EXPECT_NEAR(caught.reals[r], area.reals[r] * 0.75 / 10000, 1e-14 * area.reals[r]);
            }
            // Once it has been checked, the catch column is removed so the rest can be compared
            // with the CSV.
            csvColumns.columns.pop_back();
        }
        // The second study is the only one given a density.
        EXPECT_EQ(density, &given == &studies[1]);
        ExpectSameTable(csvColumns, TrapTableOf(ReadAll(Path("cli.csv"))));
        EXPECT_EQ(table.seed, std::stoull(given[0].items[0]));
        EXPECT_GT(table.Rows(), 0u);
        // R and Python give a missing turn range (a continuous turning model) as NA.
        EXPECT_EQ(ColumnNamed(table, "turn_range").kind, study::ColumnKind::OptionalInteger);
    }
}

// The trap's own values are refused as the command line refuses them, in the arguments' names;
// and what only a binding can give, an empty list or several densities, is refused too.
TEST_F(FrontEndTest, RefusesATrapStudyAsTheCommandLineDoesInTheArgumentsNames) {
    const struct {
        std::vector<Argument> given;
        const char* commandLine;  // none where the command line cannot give it
        const char* arguments;
    } cases[] = {
        {{{"trap_radius", {"0"}}},
         "--trap-radius: \"0\" is out of range: a trap radius is above 0 and at most 1000000 "
         "metres",
         "trap_radius: 0 is out of range: a trap radius is above 0 and at most 1000000 metres"},
        {{{"attraction_radius", {"-1"}}},
         "--attraction-radius: \"-1\" is out of range",
         "attraction_radius: -1 is out of range: an attraction radius is 0 (none) to 1000000 "
         "metres"},
        {{{"start_distances", {"5", "3"}}},
         "--start-distances: the distances must rise (\"5\" is followed by \"3\")",
         "start_distances: the distances must rise (5 is followed by 3)"},
        {{{"trap_radius", {"2", "2.0"}}},
         "--trap-radius: \"2.0\" is the same value as \"2\"",
         "trap_radius: 2 is given twice; a list names each value once"},
        {{{"density", {"0"}}},
         "--density: \"0\" is out of range",
         "density: 0 is out of range: a density is above 0 and at most 1e12 animals a hectare"},
        {{{"soak_hours", {"0.001"}}},
         "--soak-hours: \"0.001\" is out of range",
         "soak_hours: 0.001 is out of range: a soak time is more than 0.01 hours"},
        {{{"trap_radius", {}}}, nullptr, "trap_radius: no value given"},
        {{{"density", {"1", "2"}}}, nullptr, "density: one density, not 2"},
    };
    // A case without a command line text can only be given by a binding, so for that case only the
    // in-process refusal is checked.
    for (const auto& c : cases) {
        if (c.commandLine != nullptr) {
            std::vector<std::string> words = Words(c.given);
            words.insert(words.begin(), "trap");
            // The trap's options are checked after "trap", the same way a trap study is run from
            // the command line.
            ASSERT_EQ(Invoke(words), kExitRefused) << c.commandLine;
            EXPECT_NE(err_.str().find(c.commandLine), std::string::npos) << err_.str();
        }
        try {
            study::BackgroundTrapStudy swum = SwumTrap(c.given);
            ADD_FAILURE() << "not refused: " << c.arguments;
        } catch (const study::StudyRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.arguments);
        }
    }
}

TEST_F(FrontEndTest, StopsATrapStudyWhenTold) {
    // A hundred million trials cannot finish in 10 ms. Stopping the study has to leave Table with
    // nothing but StudyInterrupted to throw.
    study::BackgroundTrapStudy swum = SwumTrap({{"trials", {"100000000"}}, {"seed", {"1"}}});
    EXPECT_FALSE(swum.WaitFor(std::chrono::milliseconds(10)));
    swum.Stop();
    EXPECT_THROW(swum.Table(), study::StudyInterrupted);
}

}  // namespace
}  // namespace ostrane::batch
