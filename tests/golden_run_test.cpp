// A seeded run is pinned to the byte: any change to the draws, the arithmetic or the texts shows
// here. On a deliberate change, the failure prints the new file to paste in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "simulation/random_source.h"
#include "simulation/results_file.h"
#include "simulation/sweep.h"
#include "sweep_fakes.h"

namespace ostrane {
namespace {

// Pairs a turn algorithm with the exact results text a seeded sweep must write for it, so one test
// body can check every algorithm.
struct GoldenCase {
    TurnAlgorithm algo;
    // The literal uses bare line feeds for readability; the test body widens each one before
    // comparing, so the pinned file must use CR LF throughout.
    const char* file;  // with "\n" for each CR LF
};

// Parameterised over GoldenCase so each algorithm runs as its own named instance and fails
// independently.
class GoldenRunTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRunTest, ASeededRunWritesTheKnownFile) {
    // Must be a writable array because mkdtemp replaces the trailing XXXXXX in place with a unique
    // suffix.
    char pattern[] = "/tmp/ostrane-golden-XXXXXX";
    // A fresh directory per run keeps parallel or repeated test runs from reading each other's
    // output.
    const std::filesystem::path dir = mkdtemp(pattern);
    const std::filesystem::path path = dir / "DmgOut.txt";
    // Every field set here feeds the pinned text, so changing any of them means pasting in new
    // expected files for all three cases.
    RunParameters p;
    p.Speed = 1.25f;
    p.TurnInt = 600;
    p.Compass = 300;
    p.NofTrials = 3;
    p.Algo = GetParam().algo;
    p.DisplayTracks = true;
    // A fixed seed is what makes the draws, and so the file, the same on every run.
    DerivedSeeds seeds(2026);
    MersenneRandom random(seeds);
    ResultsFile file(path.string());
    // The plotter and status sink only record calls; nothing here inspects them, so the written
    // file is the sole thing compared.
    testing_fakes::RecordingPlotter plotter;
    testing_fakes::RecordingStatus status;
    // The sweep is finished by the time this returns, and the file is read back only afterwards.
    RunSweep(p, SweepPorts{plotter, status, file, random});

    // Binary mode keeps each CR LF as two bytes on every platform, so the comparison really is
    // byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::string expected;
    // Builds the expected bytes by swapping each line feed for CR LF, for example "A,B\n0,1\n"
    // becomes "A,B\r\n0,1\r\n", while every other character is copied as is.
    for (const char* c = GetParam().file; *c != '\0'; ++c) {
        expected += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    }
    // On a mismatch gtest prints both strings, which gives the new file text to paste in after a
    // deliberate change.
    EXPECT_EQ(content.str(), expected);
    // EXPECT_EQ does not abort the test, so the temporary directory is removed even when the
    // contents differ.
    std::filesystem::remove_all(dir);
}

// Each expected file has a header and 15 data rows: three SwimCount and SoakHrs pairs, each with
// TurnRange 0 to 40 in steps of 10. The first column is 0, 1 or 2 to match the case's algorithm.
INSTANTIATE_TEST_SUITE_P(Algorithms, GoldenRunTest,
                         testing::Values(GoldenCase{TurnAlgorithm::RandomTurn,
                                                    "Algo,SwimCount,SoakHrs,TurnRange,DMG\n"
                                                    "0,72,12,0,0.11044020260483\n"
                                                    "0,72,12,10,0.0947557039382173\n"
                                                    "0,72,12,20,0.0713617088121458\n"
                                                    "0,72,12,30,0.0530959270000195\n"
                                                    "0,72,12,40,0.184201131036035\n"
                                                    "0,84,14,0,0.085651639080303\n"
                                                    "0,84,14,10,0.107154536005028\n"
                                                    "0,84,14,20,0.0935983983040463\n"
                                                    "0,84,14,30,0.0758286388705006\n"
                                                    "0,84,14,40,0.0574438683954332\n"
                                                    "0,96,16,0,0.070566743956647\n"
                                                    "0,96,16,10,0.0767903872666127\n"
                                                    "0,96,16,20,0.086974190796474\n"
                                                    "0,96,16,30,0.117097020797231\n"
                                                    "0,96,16,40,0.0703372880866064\n"},
                                         GoldenCase{TurnAlgorithm::AheadBias,
                                                    "Algo,SwimCount,SoakHrs,TurnRange,DMG\n"
                                                    "1,72,12,0,1.00000121133708\n"
                                                    "1,72,12,10,0.925798077573011\n"
                                                    "1,72,12,20,0.580841782798331\n"
                                                    "1,72,12,30,0.420352951098048\n"
                                                    "1,72,12,40,0.331775550295897\n"
                                                    "1,84,14,0,0.999999650165419\n"
                                                    "1,84,14,10,0.926088581202811\n"
                                                    "1,84,14,20,0.482314350103502\n"
                                                    "1,84,14,30,0.369101732103755\n"
                                                    "1,84,14,40,0.201597798824152\n"
                                                    "1,96,16,0,0.999999984331751\n"
                                                    "1,96,16,10,0.839714549041381\n"
                                                    "1,96,16,20,0.558583367617888\n"
                                                    "1,96,16,30,0.308835599010772\n"
                                                    "1,96,16,40,0.205991183271499\n"},
                                         GoldenCase{TurnAlgorithm::DirectionalBias,
                                                    "Algo,SwimCount,SoakHrs,TurnRange,DMG\n"
                                                    "2,72,12,0,1.00000053676063\n"
                                                    "2,72,12,10,0.987114133526404\n"
                                                    "2,72,12,20,0.947594661040749\n"
                                                    "2,72,12,30,0.886826873563666\n"
                                                    "2,72,12,40,0.764665146263935\n"
                                                    "2,84,14,0,1.00000055242226\n"
                                                    "2,84,14,10,0.985882527507029\n"
                                                    "2,84,14,20,0.941260814503724\n"
                                                    "2,84,14,30,0.869163586118821\n"
                                                    "2,84,14,40,0.740685689671225\n"
                                                    "2,96,16,0,1.00000012955825\n"
                                                    "2,96,16,10,0.986611186499779\n"
                                                    "2,96,16,20,0.940653354849666\n"
                                                    "2,96,16,30,0.861847417480694\n"
                                                    "2,96,16,40,0.801816181731202\n"}));

}  // namespace
}  // namespace ostrane
