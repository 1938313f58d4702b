/*
 * Tests CheckOutput, WriteOutput and StudyOutputs against real files. Each test gets its own
 * temporary directory holding results.svg with kOld in it. Snapshot records every entry's kind,
 * link target, content and mode, so a test can show exactly what changed and what stayed put.
 * Parameter tables list the targets that are accepted, the targets refused with a "PATH: cause"
 * FileError, and the clashes between outputs and inputs that StudyOutputs rejects when it is
 * constructed.
 */
#include "study/output/output_file.h"
#include "read_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ostrane::study {
namespace {

namespace fs = std::filesystem;

using testing_files::ReadAll;

constexpr std::string_view kOld = "<svg>old</svg>\n";
constexpr std::string_view kNew = "<svg>new, and longer</svg>\n";

// Each test in a directory of its own, holding "results.svg" with kOld in it.
class OutputFileTest : public testing::Test {
protected:
    OutputFileTest() {
        char pattern[] = "/tmp/ostrane-output-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array and
        // not a string literal.
        dir_ = mkdtemp(pattern);
        target_ = dir_ / "results.svg";
        std::ofstream(target_, std::ios::binary) << kOld;
    }
    ~OutputFileTest() override {
        std::error_code ignored;
        // Gives the owner full rights first, so remove_all can enter and delete the tree even if a
        // test narrowed the directory's mode.
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    // Every entry under the test's directory: what kind it is, a link's target, a file's content
    // and mode.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            // Uses symlink_status, not status, so a link is recorded as a link and never followed;
            // dangling links and loops of links would not resolve otherwise.
            const fs::file_status status = entry.symlink_status();
            std::string& text = entries[entry.path().string()];
            if (fs::is_symlink(status)) {
                text = "link to " + fs::read_symlink(entry.path()).string();
            } else if (fs::is_regular_file(status)) {
                // The mode is part of the text, so a change of permissions counts as a difference.
                // For example, kKept (0640) is recorded as " mode 416".
                text = ReadAll(entry.path()) + " mode " +
                       std::to_string(static_cast<int>(status.permissions()));
            } else {
                // Directories and FIFOs are recorded by their type number alone; reading a FIFO
                // here would block.
                text = "kind " + std::to_string(static_cast<int>(status.type()));
            }
        }
        return entries;
    }

    // Both CheckOutput and WriteOutput refuse the path with "PATH: cause", and leave the
    // directory as it was.
    void ExpectRefused(const std::string& path, const std::string& cause) {
        const auto before = Snapshot();
        // CheckOutput runs first and WriteOutput second. Both are compared with the same snapshot
        // taken before either call, so neither may leave anything behind.
        for (const bool write : {false, true}) {
            try {
                write ? WriteOutput(path, kNew) : CheckOutput(path);
                ADD_FAILURE() << (write ? "WriteOutput" : "CheckOutput") << " accepted " << path;
            } catch (const FileError& e) {
                EXPECT_EQ(e.what(), path + ": " + cause);
            }
            EXPECT_EQ(Snapshot(), before);
        }
    }

    fs::path dir_;
    fs::path target_;
};

TEST_F(OutputFileTest, ReplacesARegularFileByANewOne) {
    // A reader that opened the file before keeps the old content whole: the file is swapped,
    // not rewritten in place.
    std::ifstream earlyReader(target_, std::ios::binary);
    // The early reader still holds the old file open while the new one takes its name.
    WriteOutput(target_.string(), kNew);
    EXPECT_EQ(ReadAll(target_), kNew);
    std::ostringstream early;
    early << earlyReader.rdbuf();
    EXPECT_EQ(early.str(), kOld);
    // Empty content also replaces the file, leaving a zero-byte results.svg.
    WriteOutput(target_.string(), "");
    EXPECT_EQ(ReadAll(target_), "");
    // One entry, results.svg, means no temporary file was left beside it.
    EXPECT_EQ(Snapshot().size(), 1u);
}

// What each kind of target holds after WriteOutput: a link stays a link, and the file it leads to
// is replaced, keeping its mode, or created with the umask's.
struct Accepted {
    const char* name;
    std::function<std::string(const fs::path& dir)> make;  // the path to write
    const char* written;                                   // where the content lands, in dir
    fs::perms mode;
};

// kKept is 0640, a mode that WriteOutput must carry over to a replaced file. kUmasked is 0600, the
// mode a new file gets under the umask of 077 that the test sets.
const fs::perms kKept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
const fs::perms kUmasked = fs::perms::owner_read | fs::perms::owner_write;

const Accepted kAccepted[] = {
    {"RegularFile", [](const fs::path& dir) { return (dir / "results.svg").string(); },
     "results.svg", kKept},
    {"MissingFile", [](const fs::path& dir) { return (dir / "new.svg").string(); }, "new.svg",
     kUmasked},
    {"LinkToAFile",
     [](const fs::path& dir) {
         fs::create_directory(dir / "links");
         // A relative link target is resolved from the link's own directory, so "../results.svg"
         // leads out of links/ to the fixture's file.
         fs::create_symlink("../results.svg", dir / "links" / "chart.svg");
         return (dir / "links" / "chart.svg").string();
     },
     "results.svg", kKept},
    {"ChainOfLinks",
     [](const fs::path& dir) {
         // The first link has an absolute target and the second is relative to the first, giving a
         // chain of two links.
         fs::create_symlink(dir / "results.svg", dir / "first");
         fs::create_symlink("first", dir / "second");
         return (dir / "second").string();
     },
     "results.svg", kKept},
    {"DanglingLink",
     [](const fs::path& dir) {
         // made.svg does not exist yet. WriteOutput creates it beside the link, and the link
         // itself stays a link.
         fs::create_symlink("made.svg", dir / "chart.svg");
         return (dir / "chart.svg").string();
     },
     "made.svg", kUmasked},
    {"RelativePath",
     [](const fs::path& dir) {
         // Changes the process's working directory so the bare name resolves inside dir; the test
         // restores the old directory after writing.
         fs::current_path(dir);
         return std::string("results.svg");
     },
     "results.svg", kKept},
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const Accepted& c, std::ostream* out) {
    *out << c.name;
}

class AcceptedTest : public OutputFileTest, public testing::WithParamInterface<Accepted> {};

TEST_P(AcceptedTest, IsCheckedWithoutAChangeAndWrittenWhole) {
    const fs::path cwd = fs::current_path();
    // The file is set to 0640 before make runs, so a kept mode can be told apart from the 0600 of
    // a newly created file.
    fs::permissions(target_, kKept);
    const std::string path = GetParam().make(dir_);
    // The snapshot is taken after make, so any links or folders that make created are already in
    // the expected map.
    auto expected = Snapshot();
    CheckOutput(path);
    EXPECT_EQ(Snapshot(), expected);
    // A umask of 077 makes any new file 0600. The old umask is restored at once so later tests are
    // unaffected.
    const mode_t saved = ::umask(077);
    WriteOutput(path, kNew);
    ::umask(saved);
    // Returns to the saved directory before the snapshot and before the fixture removes dir.
    fs::current_path(cwd);
    const fs::path written = dir_ / GetParam().written;
    // Only the written file's entry changes; every link keeps its "link to" text.
    expected[written.string()] =
        std::string(kNew) + " mode " + std::to_string(static_cast<int>(GetParam().mode));
    EXPECT_EQ(Snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(Targets, AcceptedTest, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<Accepted>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OutputFileTest, AFifoIsWrittenThrough) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CheckOutput(fifo.string());  // does not wait for a reader
    std::string received;
    // Opening a FIFO for writing without O_NONBLOCK blocks until a reader opens it, so the reader
    // runs on its own thread before WriteOutput is called.
    std::thread reader([&] { received = ReadAll(fifo); });
    WriteOutput(fifo.string(), kNew);
    reader.join();
    EXPECT_EQ(received, kNew);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Two entries, results.svg and pipe, mean the FIFO was written through, not replaced by a
    // regular file.
    EXPECT_EQ(Snapshot().size(), 2u);
}

// A path that names one of the program's descriptors writes through it, where it stands (after
// what is there, for a descriptor that appends), whatever file it leads to.
TEST_F(OutputFileTest, ADescriptorsPathIsWrittenThrough) {
    // With O_APPEND, every write through this descriptor lands after the existing content.
    const int log = ::open(target_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(log, 0);
    // A link to /proc/self/fd/N is a third route to the same descriptor.
    fs::create_symlink("/proc/self/fd/" + std::to_string(log), dir_ / "link");
    const auto before = fs::status(target_);
    // The expected text grows by kNew for each path, ending as kOld followed by three copies of
    // kNew.
    std::string expected(kOld);
    for (const std::string& path :
         {"/dev/fd/" + std::to_string(log), "/proc/self/fd/" + std::to_string(log),
          (dir_ / "link").string()}) {
        CheckOutput(path);
        WriteOutput(path, kNew);
        expected += kNew;
        EXPECT_EQ(ReadAll(target_), expected) << path;
    }
    ::close(log);
    // An unchanged mode shows the file was written through, not swapped for a new one.
    EXPECT_EQ(fs::status(target_).permissions(), before.permissions());
    EXPECT_EQ(Snapshot().size(), 2u);
}

// Outputs are replaced together: a failure of any leaves every one as it was.
TEST_F(OutputFileTest, OutputsAreReplacedOnlyWhenAllAreWritten) {
    // Writes to /dev/full fail with ENOSPC, so the third output fails after the first two are
    // already staged.
    const std::vector<NamedOutput> outputs{{"--csv", target_.string()},
                                           {"--output", (dir_ / "new.txt").string()},
                                           {"--plot", "/dev/full"}};
    const auto before = Snapshot();
    {
        StudyOutputs held(outputs, {});
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // Content(i) is the stream for outputs[i]; every output gets content before Commit.
            held.Content(i) << kNew;
        }
        try {
            held.Commit();
            ADD_FAILURE() << "/dev/full took the content";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "/dev/full: No space left on device");
        }
        // Even while held is still alive, the failed Commit has left the existing target
        // untouched.
        EXPECT_EQ(ReadAll(target_), kOld);
    }
    // After held is destroyed, nothing is left over: new.txt never appears and no staged files
    // remain.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OutputFileTest, ACharacterDeviceIsWrittenThrough) {
    CheckOutput("/dev/null");
    WriteOutput("/dev/null", kNew);
    // The device is still a character device after the write, not replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    try {
        WriteOutput("/dev/full", kNew);
        ADD_FAILURE() << "a full device took the content";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "/dev/full: No space left on device");
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

struct Refused {
    const char* name;
    std::function<std::string(const fs::path& dir)> make;  // the path to refuse
    const char* cause;
    // Only the read-only folder case is refused by mode bits alone, so it is skipped when running
    // as root.
    bool byMode = false;  // root is not refused: it writes whatever the modes say
};

const Refused kRefused[] = {
    {"Directory",
     [](const fs::path& dir) {
         fs::create_directory(dir / "taken");
         return (dir / "taken").string();
     },
     "Is a directory"},
    {"LinkToADirectory",
     [](const fs::path& dir) {
         fs::create_directory(dir / "taken");
         fs::create_symlink("taken", dir / "link");
         return (dir / "link").string();
     },
     "Is a directory"},
    {"MissingFolder", [](const fs::path& dir) { return (dir / "missing" / "x.csv").string(); },
     "No such file or directory"},
    {"DanglingLinkIntoAMissingFolder",
     [](const fs::path& dir) {
         // The link dangles into a folder that does not exist, so the file cannot be created where
         // the link points.
         fs::create_symlink("missing/x.csv", dir / "link");
         return (dir / "link").string();
     },
     "No such file or directory"},
    {"FileForAFolder", [](const fs::path& dir) { return (dir / "results.svg" / "x.csv").string(); },
     "Not a directory"},
    {"LoopOfLinks",
     [](const fs::path& dir) {
         // Two links that point at each other make path resolution fail with ELOOP.
         fs::create_symlink("b", dir / "a");
         fs::create_symlink("a", dir / "b");
         return (dir / "a").string();
     },
     "Too many levels of symbolic links"},
    // No one may write it: read-only for root as well.
    {"ReadOnlyFile",
     [](const fs::path& dir) {
         // The file is 0400, read-only even for its owner.
         fs::permissions(dir / "results.svg", fs::perms::owner_read);
         return (dir / "results.svg").string();
     },
     "Permission denied"},
    {"ReadOnlyDescriptor",
     [](const fs::path& dir) {
         // The descriptor is opened read-only, so writing through /dev/fd/N fails with EBADF.
         const int fd = ::open((dir / "results.svg").c_str(), O_RDONLY);
         return "/dev/fd/" + std::to_string(fd);
     },
     "Bad file descriptor"},
    {"ReadOnlyFolder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "locked");
         // The folder is 0500, so it can be entered and listed but no file can be created in it.
         fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return (dir / "locked" / "x.csv").string();
     },
     "Permission denied", true},
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}

class RefusedTest : public OutputFileTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedTest, IsRefusedWithItsPathAndCause) {
    // Cases marked byMode are skipped when the effective user is root.
    if (GetParam().byMode && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes whatever the modes say";
    }
    ExpectRefused(GetParam().make(dir_), GetParam().cause);
    std::error_code ignored;
    // Restores the locked folder, if there is one, so the fixture can delete it; the error is
    // ignored for the other cases.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ignored);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// The temporary file exists and is part written when the write fails: the file size limit
// stops it after 1000 of the 5000 bytes, as a full disk would.
TEST_F(OutputFileTest, AWriteThatFailsPartWayLeavesTheOldFile) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default, SIGXFSZ kills the process when a write passes RLIMIT_FSIZE. Ignoring it makes
    // the write fail with EFBIG, reported as "File too large".
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so setrlimit can raise it back afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto before = Snapshot();
    try {
        WriteOutput(target_.string(), std::string(5000, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), target_.string() + ": File too large");
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    // The snapshot matches, so the part-written temporary file was removed and the target was
    // kept.
    EXPECT_EQ(Snapshot(), before);
}

struct Clash {
    const char* name;
    // Makes the files in dir; returns the outputs (option, path) and the inputs.
    std::function<std::pair<std::vector<NamedOutput>, std::vector<std::string>>(const fs::path&)>
        make;
    // A message containing DIR has it replaced by the test directory's path before the comparison.
    const char* message;  // DIR for the directory's path; empty when there is no clash
};

const Clash kClashes[] = {
    {"OutputIsAnInput",
     [](const fs::path& d) {
         return std::pair{std::vector<NamedOutput>{{"--output", (d / "results.svg").string()}},
                          std::vector<std::string>{(d / "results.svg").string()}};
     },
     "--output DIR/results.svg: the same file as the input DIR/results.svg"},
    {"OutputLinksToAnInput",
     [](const fs::path& d) {
         fs::create_symlink("results.svg", d / "link");
         return std::pair{std::vector<NamedOutput>{{"--csv", (d / "link").string()}},
                          std::vector<std::string>{(d / "results.svg").string()}};
     },
     "--csv DIR/link: the same file as the input DIR/results.svg"},
    {"OutputIsAHardLinkOfAnInput",
     [](const fs::path& d) {
         // A hard link has a different name but is the same file, so identity is judged by the
         // file, not by its path.
         fs::create_hard_link(d / "results.svg", d / "other");
         return std::pair{std::vector<NamedOutput>{{"--plot", (d / "other").string()}},
                          std::vector<std::string>{(d / "results.svg").string()}};
     },
     "--plot DIR/other: the same file as the input DIR/results.svg"},
    {"TwoOutputsToOneNewFile",
     [](const fs::path& d) {
         // Neither output exists yet, yet the ./link path still resolves to the same new.csv as
         // --csv, and the clash is reported against the earlier output.
         fs::create_symlink("new.csv", d / "link");
         return std::pair{std::vector<NamedOutput>{{"--csv", (d / "new.csv").string()},
                                                   {"--plot", (d / "." / "link").string()}},
                          std::vector<std::string>{}};
     },
     "--plot DIR/./link: the same file as --csv DIR/new.csv"},
    {"DevicesRepeat",
     [](const fs::path&) {
         // Repeating a device, as an output or as an input, is not a clash.
         return std::pair{std::vector<NamedOutput>{{"--csv", "/dev/null"}, {"--plot", "/dev/null"}},
                          std::vector<std::string>{"/dev/null"}};
     },
     ""},
    {"DifferentFiles",
     [](const fs::path& d) {
         // a.csv.partial is an input distinct from the a.csv output, so a similar name is not a
         // clash.
         return std::pair{std::vector<NamedOutput>{{"--csv", (d / "a.csv").string()},
                                                   {"--plot", (d / "results.svg").string()}},
                          std::vector<std::string>{(d / "a.csv.partial").string()}};
     },
     ""},
};

void PrintTo(const Clash& c, std::ostream* out) {
    *out << c.name;
}

class ClashTest : public OutputFileTest, public testing::WithParamInterface<Clash> {};

TEST_P(ClashTest, AnOutputMustNotWriteOverAnInputOrAnotherOutput) {
    const auto [outputs, inputs] = GetParam().make(dir_);
    std::string message = GetParam().message;
    // Each pass searches from the start again, replacing every DIR with the directory's path.
    for (std::size_t at = message.find("DIR"); at != std::string::npos; at = message.find("DIR")) {
        message.replace(at, 3, dir_.string());
    }
    try {
        // The constructor performs the clash check and throws FileError on the first clash.
        const StudyOutputs held(outputs, inputs);
        // Reaching this line means no exception was thrown, which is right only when no clash was
        // expected.
        EXPECT_EQ(message, "");
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), message);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClashTest, testing::ValuesIn(kClashes),
                         [](const testing::TestParamInfo<Clash>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ostrane::study
