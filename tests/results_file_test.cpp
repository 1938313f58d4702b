/*
 * Checks that ResultsFile writes a CSV header and one CRLF-ended line per sweep cell, reaches the
 * disk only in whole blocks until it is closed, and turns system errors into EInOutError codes and
 * messages. Each test runs in a fresh temporary directory made by the fixture. Several tests drive
 * a whole RunSweep through recording fakes to see how a failing open, a failing write or a failing
 * sweep ends the run. A file is opened with OpenResults, written with WriteCell and finished with
 * CloseResults, and the same object can be opened again after a close or after a failure.
 */
#include "simulation/results_file.h"
#include "read_all.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/number_text.h"
#include "simulation/random_source.h"
#include "simulation/sweep.h"
#include "sweep_fakes.h"

namespace ostrane {
namespace {

namespace fs = std::filesystem;
using namespace testing_fakes;

using testing_files::ReadAll;

// Fields go in the order of the header's columns, so the expectations below read left to right
// like the lines written.
CellResult Cell(int algo, int swimCount, float soakHrs, int turnRange, long double dmg) {
    return CellResult{algo, swimCount, soakHrs, turnRange, dmg};
}

// Runs each test in a directory of its own, which the test may also make the current one.
class ResultsFileTest : public testing::Test {
protected:
    ResultsFileTest() {
        // mkdtemp rewrites the six X's of this writable array in place, and the path is copied
        // into dir_ before the array goes out of scope.
        char pattern[] = "/tmp/ostrane-results-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ / "DmgOut.txt";
    }
    ~ResultsFileTest() override {
        std::error_code ignored;
        // Owner rights are restored first, since a test may leave a read-only file behind;
        // failures are ignored so that teardown never throws.
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
        // The decimal separator outlives any one ResultsFile, so it is put back to a point for the
        // tests that follow.
        SetDecimalSeparator('.');
    }

    // A whole scripted run through the sweep with every draw 0; returns the failure, or "".
    std::string RunThrough(ResultsFile& file, RecordingPlotter& plotter) {
        // With this scripting the sweep yields 15 cells, from 1,360,12,0 to 1,480,16,40, each with
        // a DMG of 1.
        RunParameters p = DefaultParameters(TurnAlgorithm::AheadBias, 2);
        try {
            // The status and random sources belong to the fixture and the plotter belongs to the
            // caller, so each test can inspect what the sweep did before it stopped; any exception
            // becomes its message for a string comparison.
            RunSweep(p, SweepPorts{plotter, status_, file, random_});
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir_;
    fs::path path_;
    RecordingStatus status_;
    ScriptedRandom random_;
};

TEST_F(ResultsFileTest, WritesTheHeaderAndOneLinePerCell) {
    ResultsFile file(path_.string());
    file.OpenResults();
    // DMG is written to 15 significant digits with trailing zeros dropped: 0.04668123456789012
    // gives 0.0466812345678901, 4/7 gives 0.571428571428571 and 1.0 gives 1, while float hours of
    // 12 print as 12.
    file.WriteCell(Cell(1, 360, 12, 20, 0.04668123456789012L));
    file.WriteCell(Cell(0, 8229, 16, 0, 1.0L));
    file.WriteCell(Cell(2, 2, 14, 40, 4.0L / 7));
    file.CloseResults();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadAll(path_),
              "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n"
              "1,360,12,20,0.0466812345678901\r\n"
              "0,8229,16,0,1\r\n"
              "2,2,14,40,0.571428571428571\r\n");
}

TEST_F(ResultsFileTest, ReachesTheDiskInWholeBlocksUntilClosed) {
    ResultsFile file(path_.string());
    file.OpenResults();
    // The 38-byte header sits in the buffer after the open, so nothing is on disk yet.
    EXPECT_EQ(fs::file_size(path_), 0u);
    std::string expected = "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n";
    for (int i = 0; i < 15; ++i) {
        // Turn ranges cycle from 0 to 40 and DMG grows with i, so line lengths vary and block
        // edges fall at different places in a line.
        const CellResult cell = Cell(1, 360, 12, 10 * (i % 5), 0.123456789L * i);
        file.WriteCell(cell);
        expected += "1,360,12," + IntToText(cell.TurnRange) + "," + RealToText(cell.DMG) + "\r\n";
        const auto size = fs::file_size(path_);
        EXPECT_EQ(size % ResultsFile::kBufferSize, 0u);
        // The disk holds the expected text rounded down to a 128-byte block: after the first cell,
        // 38 + 14 = 52 bytes gives 0, and the line that first pushes the total past 128 gives 128.
        EXPECT_EQ(size, expected.size() / 128 * 128);
    }
    file.CloseResults();
    // Closing writes the last, partial block.
    EXPECT_EQ(ReadAll(path_), expected);
}

TEST_F(ResultsFileTest, CommaSeparatorGoesIntoTheFile) {
    SetDecimalSeparator(',');
    ResultsFile file(path_.string());
    file.OpenResults();
    file.WriteCell(Cell(1, 360, 12, 0, 0.5L));
    file.CloseResults();
    // Only the decimal point changes, so 0.5 becomes 0,5 while the field separator stays a comma;
    // substr(38) skips the header.
    EXPECT_EQ(ReadAll(path_).substr(38), "1,360,12,0,0,5\r\n");
}

TEST_F(ResultsFileTest, ARunReplacesWhatTheFileHeld) {
    // 5000 bytes of x come before the first run, so a shorter result after it shows that the open
    // truncates rather than overwrites in place.
    std::ofstream(path_) << std::string(5000, 'x');
    ResultsFile file(path_.string());
    RecordingPlotter plotter;
    // Two runs on one object show that a closed file opens again and starts over.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunThrough(file, plotter), "");
        const std::string content = ReadAll(path_);
        std::vector<std::string> lines;
        std::istringstream in(content);
        for (std::string line; std::getline(in, line);) {
            ASSERT_FALSE(line.empty());
            // Every line ends in a CR before the LF that getline strips.
            EXPECT_EQ(line.back(), '\r');
            lines.push_back(line.substr(0, line.size() - 1));
        }
        // The header and the 15 cells.
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(lines[0], "Algo,SwimCount,SoakHrs,TurnRange,DMG");
        EXPECT_EQ(lines[1], "1,360,12,0,1");
        EXPECT_EQ(lines[15], "1,480,16,40,1");
        EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    }
}

TEST_F(ResultsFileTest, TheDefaultNameIsInTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    // The default name is resolved against the current directory, here dir_, into a full path.
    ResultsFile file;
    EXPECT_EQ(file.FullPath(), path_.string()) << "the current directory's, in full";
    file.OpenResults();
    file.CloseResults();
    // The old directory is restored before teardown removes dir_, so the process is not left in a
    // deleted directory.
    fs::current_path(before);
    EXPECT_EQ(ReadAll(path_), "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n");
    EXPECT_EQ(ResultsFile(path_.string()).FullPath(), path_.string()) << "a full path as it is";
}

// Runs the open and returns its failure.
EInOutError OpenFailure(ResultsFile& file) {
    try {
        file.OpenResults();
    } catch (const EInOutError& e) {
        return e;
    }
    // Without a throw the test is marked failed and goes on with an error of code 0 and no
    // message, which then fails the caller's own checks as well.
    ADD_FAILURE() << "OpenResults did not fail";
    return EInOutError(0, "");
}

TEST_F(ResultsFileTest, ADirectoryOfThatNameIsAccessDenied) {
    fs::create_directory(path_);
    ResultsFile file(path_.string());
    RecordingPlotter plotter;
    // The open fails before the sweep plots a track or shows a status text.
    EXPECT_EQ(RunThrough(file, plotter), "File access denied");
    EXPECT_TRUE(plotter.tracks.empty());
    EXPECT_TRUE(status_.texts.empty());
    EXPECT_FALSE(file.IsOpen());
    // The file is left closed, so opening it again gives the same code, 5.
    EXPECT_EQ(OpenFailure(file).ErrorCode(), 5);

    fs::remove(path_);
    // With the directory gone, the same object runs to the end.
    EXPECT_EQ(RunThrough(file, plotter), "");
}

TEST_F(ResultsFileTest, AReadOnlyFileIsAccessDeniedAndKeepsItsContent) {
    // Root passes permission checks, so the refusal could not be seen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes read-only files";
    }
    std::ofstream(path_) << "earlier run";
    fs::permissions(path_, fs::perms::owner_read);
    ResultsFile file(path_.string());
    RecordingPlotter plotter;
    EXPECT_EQ(RunThrough(file, plotter), "File access denied");
    EXPECT_TRUE(plotter.tracks.empty());
    // The refused open leaves the earlier content untouched.
    EXPECT_EQ(ReadAll(path_), "earlier run");

    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(RunThrough(file, plotter), "");
}

TEST_F(ResultsFileTest, MissingAndMisnamedPlaces) {
    ResultsFile missing((dir_ / "gone" / "DmgOut.txt").string());
    const EInOutError notFound = OpenFailure(missing);
    // A missing parent directory is ENOENT, which gives code 2.
    EXPECT_EQ(notFound.ErrorCode(), 2);
    EXPECT_STREQ(notFound.what(), "File not found");

    std::ofstream(dir_ / "plain") << "";
    ResultsFile underFile((dir_ / "plain" / "DmgOut.txt").string());
    const EInOutError invalid = OpenFailure(underFile);
    // A plain file used as a directory is ENOTDIR, which gives code 3.
    EXPECT_EQ(invalid.ErrorCode(), 3);
    EXPECT_STREQ(invalid.what(), "Invalid filename");
}

TEST_F(ResultsFileTest, AFileBeingWrittenByAnotherRunIsRefused) {
    ResultsFile first(path_.string());
    first.OpenResults();
    first.WriteCell(Cell(1, 360, 12, 0, 1));
    ResultsFile second(path_.string());
    const EInOutError busy = OpenFailure(second);
    // The second open fails, with EWOULDBLOCK's number in the message, while the first file is
    // still open.
    EXPECT_STREQ(busy.what(), ("I/O error " + std::to_string(EWOULDBLOCK)).c_str());
    first.CloseResults();
    // The refused open did not truncate the file: the first object's header and cell survive.
    EXPECT_EQ(ReadAll(path_), "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n1,360,12,0,1\r\n");
    EXPECT_NO_THROW(second.OpenResults());
    second.CloseResults();
}

TEST_F(ResultsFileTest, AFullDiskEndsTheRunAtThatCellAndClosesTheFile) {
    // Writes to /dev/full fail with ENOSPC, which is 28.
    fs::create_symlink("/dev/full", path_);
    ResultsFile file(path_.string());
    RecordingPlotter plotter;
    EXPECT_EQ(RunThrough(file, plotter), "I/O error 28");
    // The failing write leaves the file closed.
    EXPECT_FALSE(file.IsOpen());
    // The 38-byte header and lines of 14 or 15 bytes fill the first block during the seventh cell.
    EXPECT_EQ(plotter.tracks.size(), 7u * 2);
    EXPECT_EQ(status_.texts, (std::vector<std::string>{"* Running * 6", "* Running * 5"}));

    fs::remove(path_);
    // After the link is removed, the same object runs normally.
    EXPECT_EQ(RunThrough(file, plotter), "");
}

TEST_F(ResultsFileTest, AFailureInTheSweepKeepsTheCompletedCellsOnDisk) {
    ResultsFile file(path_.string());
    RecordingPlotter plotter;
    plotter.failAtLeg = 360 * 2 * 2;  // the first leg of the third cell
    EXPECT_EQ(RunThrough(file, plotter), "plotter failed");
    EXPECT_FALSE(file.IsOpen());
    // The two cells finished before the failure are on disk even though they fill less than a
    // block, so a failure flushes the buffer as it closes the file.
    EXPECT_EQ(ReadAll(path_),
              "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n1,360,12,0,1\r\n1,360,12,10,1\r\n");
}

TEST(EInOutError, SystemErrorsChooseTheMessage) {
    struct Case {
        int error;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {ENOENT, 2, "File not found"},         {ENOTDIR, 3, "Invalid filename"},
        {ENAMETOOLONG, 3, "Invalid filename"}, {ELOOP, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},    {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},     {EPERM, 5, "File access denied"},
        {EISDIR, 5, "File access denied"},     {EROFS, 5, "File access denied"},
        {ENOSPC, 28, "I/O error 28"},          {EIO, 5, "I/O error 5"},
    };
    // Errors without a message of their own give "I/O error" and the errno, which is also the
    // code: ENOSPC gives 28 and EIO gives 5, the same code as access denied but with a different
    // message.
    for (const Case& c : cases) {
        const EInOutError e = EInOutError::FromErrno(c.error);
        EXPECT_EQ(e.ErrorCode(), c.code) << c.error;
        EXPECT_STREQ(e.what(), c.message) << c.error;
    }
}

}  // namespace
}  // namespace ostrane
