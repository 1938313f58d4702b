// What ostrane-batch writes, and where: every output checked before anything runs, the results
// file only where asked for, and each file written whole by the rules of its kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch_fixture.h"
#include "study/output/output_file.h"

namespace ostrane::batch {
namespace {

namespace fs = std::filesystem;

// A directory holding a folder, a file, the two shards of a small study and a link to the first.
class BatchOutputsTest : public BatchFixture {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "folder");
        std::ofstream(dir_ / "file") << "a file";
        for (const char* shard : {"0/2", "1/2"}) {
            ASSERT_EQ(Invoke({"--seed", "1", "--trials", "600", "--shard", shard, "--partial",
                              Path(std::string("p") + shard[0])}),
                      kExitDone);
        }
        fs::create_symlink("p0", dir_ / "link");
    }

    // The words with every "D/" turned into the test's directory.
    std::vector<std::string> InDir(std::vector<std::string> words) const {
        for (std::string& word : words) {
            word = InDir(word);
        }
        return words;
    }
    std::string InDir(std::string text) const {
        for (std::size_t at = text.find("D/"); at != std::string::npos; at = text.find("D/", at)) {
            text.replace(at, 1, dir_.string());
            at += dir_.string().size();
        }
        return text;
    }

    // The name and content of each regular file in the directory.
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names()) {
            if (fs::is_regular_file(fs::symlink_status(dir_ / name))) {
                files[name] = ReadAll(dir_ / name);
            }
        }
        return files;
    }
};

struct Refusal {
    std::vector<std::string> words;  // "D/" stands for the test's directory
    const char* message;
    bool byMode = false;  // root is not refused: it writes whatever the modes say
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.message;
}

class OutputRefusedTest : public BatchOutputsTest, public testing::WithParamInterface<Refusal> {};

// Refused before anything runs (no table is printed), with exit status 2, and nothing written.
TEST_P(OutputRefusedTest, BeforeTheStudyRuns) {
    if (GetParam().byMode) {
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root writes whatever the modes say";
        }
        fs::permissions(dir_ / "folder", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const auto before = Contents();
    EXPECT_EQ(Invoke(InDir(GetParam().words)), kExitRefused);
    EXPECT_EQ(err_.str(), "ostrane-batch: " + InDir(GetParam().message) + "\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"file", "folder", "link", "p0", "p1"}));
    fs::permissions(dir_ / "folder", fs::perms::owner_all);
}

const std::vector<std::string> kLongStudy{"--seed", "2", "--trials", "200000", "--quiet"};

std::vector<std::string> Long(std::vector<std::string> words) {
    words.insert(words.begin(), kLongStudy.begin(), kLongStudy.end());
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OutputRefusedTest,
    testing::Values(
        Refusal{Long({"--csv", "D/missing/x.csv"}), "D/missing/x.csv: No such file or directory"},
        Refusal{Long({"--plot", "D/folder"}), "D/folder: Is a directory"},
        Refusal{Long({"--output", "D/folder"}), "D/folder: Is a directory"},
        Refusal{Long({"--output", "D/file/x.txt"}), "D/file/x.txt: Not a directory"},
        Refusal{Long({"--shard", "1/4", "--partial", "D/folder/"}), "D/folder/: Is a directory"},
        Refusal{Long({"--csv", "D/x.csv", "--plot", "D/./x.csv"}),
                "--plot D/./x.csv: the same file as --csv D/x.csv"},
        Refusal{Long({"--shard", "1/4", "--partial", "D/folder/x"}),
                "D/folder/x: Permission denied", true},
        Refusal{{"merge", "D/p0", "D/p1", "--csv", "D/missing/x.csv"},
                "D/missing/x.csv: No such file or directory"},
        Refusal{{"merge", "D/p0", "D/p1", "--output", "D/p0"},
                "--output D/p0: the same file as the input D/p0"},
        Refusal{{"merge", "D/link", "D/p1", "--plot", "D/p0"},
                "--plot D/p0: the same file as the input D/link"},
        Refusal{{"merge", "D/p0", "D/p1", "--output", "D/link"},
                "--output D/link: the same file as the input D/p0"}));

struct Written {
    std::vector<std::string> words;
    std::vector<std::string> names;  // the files in the current directory afterwards
};

class ResultsFileTest : public BatchOutputsTest, public testing::WithParamInterface<Written> {};

// The results file is written where --output names it, or as DmgOut.txt when no other output is
// asked for, never beside a table or a chart that was asked for alone.
TEST_P(ResultsFileTest, IsWrittenWhenAskedForOrNothingElseIs) {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    std::vector<std::string> words = GetParam().words;
    if (words[0] != "merge") {
        words.insert(words.end(), {"--seed", "1", "--trials", "600"});
    }
    EXPECT_EQ(Invoke(words), kExitDone) << err_.str();
    fs::current_path(cwd);
    std::vector<std::string> expected{"file", "folder", "link", "p0", "p1"};
    expected.insert(expected.end(), GetParam().names.begin(), GetParam().names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ResultsFileTest,
    testing::Values(Written{{"--quiet"}, {"DmgOut.txt"}}, Written{{"--csv", "t.csv"}, {"t.csv"}},
                    Written{{"--plot", "c.svg"}, {"c.svg"}},
                    Written{{"--csv", "t.csv", "--output", "o.txt"}, {"o.txt", "t.csv"}},
                    Written{{"merge", "p0", "p1"}, {"DmgOut.txt"}},
                    Written{{"merge", "p0", "p1", "--plot", "c.svg"}, {"c.svg"}}));

// The merge writes what the one-process study writes, through a link (which stays) and a FIFO.
TEST_F(BatchOutputsTest, OutputsFollowLinksAndWriteThroughFifos) {
    ASSERT_EQ(Invoke({"--seed", "1", "--trials", "600", "--csv", Path("one.csv"), "--output",
                      Path("one.txt")}),
              kExitDone);
    std::ofstream(Path("old.csv")) << "old";
    fs::create_symlink("old.csv", dir_ / "table.csv");
    ASSERT_EQ(::mkfifo(Path("results").c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = ReadAll(Path("results")); });
    EXPECT_EQ(Invoke({"merge", Path("p0"), Path("p1"), "--csv", Path("table.csv"), "--output",
                      Path("results")}),
              kExitDone)
        << err_.str();
    reader.join();
    EXPECT_EQ(piped, ReadAll(Path("one.txt")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "table.csv"));
    EXPECT_EQ(ReadAll(Path("old.csv")), ReadAll(Path("one.csv")));
    EXPECT_TRUE(fs::is_fifo(dir_ / "results"));
}

// Every output is made whole before any is replaced: when the last one fails, the others keep
// their previous content, and nothing made for them is left.
TEST_F(BatchOutputsTest, WhenOneOutputFailsNoneIsReplaced) {
    const std::vector<std::string> study{"--seed", "3", "--quiet"};
    std::ofstream(Path("a.csv")) << "old table";
    std::ofstream(Path("a.txt")) << "old results";
    EXPECT_EQ(Invoke(With(study, {"--output", Path("a.txt"), "--csv", Path("a.csv"), "--plot",
                                  "/dev/full"})),
              kExitRunFailed);
    EXPECT_EQ(err_.str(), "ostrane-batch: /dev/full: No space left on device.\n");
    // A chart larger than a file may be, beside a table that is not: a full disk under --plot.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = Invoke(With(study, {"--csv", Path("a.csv"), "--plot", Path("a.svg")}));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_EQ(status, kExitRunFailed);
    EXPECT_EQ(err_.str(), "ostrane-batch: " + Path("a.svg") + ": File too large.\n");
    EXPECT_EQ(ReadAll(Path("a.csv")), "old table");
    EXPECT_EQ(ReadAll(Path("a.txt")), "old results");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"a.csv", "a.txt", "file", "folder", "link", "p0", "p1"}));
}

// Whatever a name's length, the files beside it that make it are named within the limits: a name
// of 255 bytes, the most a folder holds, is checked and written as any other.
TEST_F(BatchOutputsTest, TheLongestLegalNameIsWritten) {
    const std::string name = std::string(251, 'n') + ".csv";
    ASSERT_EQ(Invoke({"--seed", "3", "--check", "--csv", Path(name)}), kExitDone) << err_.str();
    ASSERT_EQ(Invoke({"--seed", "3", "--quiet", "--csv", Path(name)}), kExitDone) << err_.str();
    EXPECT_TRUE(ReadAll(Path(name)).starts_with("algorithm,speed,"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"file", "folder", "link", name, "p0", "p1"}));
}

// Another study holding a file refuses this one before it swims.
TEST_F(BatchOutputsTest, AFileAnotherStudyHoldsIsRefused) {
    const study::NamedOutput held{"--csv", Path("t.csv")};
    const study::StudyOutputs other(std::span(&held, 1), {});
    for (const bool check : {true, false}) {
        std::vector<std::string> words{"--seed",      "3",     "--quiet",    "--output",
                                       Path("t.txt"), "--csv", Path("t.csv")};
        if (check) {
            words.push_back("--check");
        }
        EXPECT_EQ(Invoke(words), kExitRefused);
        EXPECT_EQ(err_.str(),
                  "ostrane-batch: " + Path("t.csv") + ": another study is writing this file\n");
        EXPECT_EQ(out_.str(), "");
    }
    EXPECT_FALSE(fs::exists(dir_ / "t.txt"));
}

// What a killed study left (its lock file, and its content under its hidden name) is cleared by
// the next study that writes in the folder; what a running study holds is not.
TEST_F(BatchOutputsTest, FilesThatKilledStudiesLeftAreCleared) {
    const std::string left = ".ostrane-0123456789abcdef";
    std::ofstream(dir_ / (left + ".lock"));
    std::ofstream(dir_ / (left + ".new")) << "half a table";
    std::ofstream(dir_ / ".ostrane-fedcba9876543210.lock");
    const int held = ::open((dir_ / ".ostrane-fedcba9876543210.lock").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Invoke({"--seed", "3", "--quiet", "--csv", Path("t.csv")}), kExitDone);
    ::close(held);
    EXPECT_FALSE(fs::exists(dir_ / (left + ".lock")));
    EXPECT_FALSE(fs::exists(dir_ / (left + ".new")));
    EXPECT_TRUE(fs::exists(dir_ / ".ostrane-fedcba9876543210.lock"));
}

// A file no one may write is read-only for root as well.
TEST_F(BatchOutputsTest, AReadOnlyFileIsRefusedForEveryUser) {
    std::ofstream(Path("ro.csv")) << "kept";
    fs::permissions(dir_ / "ro.csv", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Invoke({"--seed", "3", "--quiet", "--csv", Path("ro.csv")}), kExitRefused);
    EXPECT_EQ(err_.str(), "ostrane-batch: " + Path("ro.csv") + ": Permission denied\n");
    EXPECT_EQ(ReadAll(Path("ro.csv")), "kept");
}

// Root replaces a file with one of the same owner, group and mode.
TEST_F(BatchOutputsTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    std::ofstream(Path("t.csv")) << "old";
    ASSERT_EQ(::chown(Path("t.csv").c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(Path("t.csv").c_str(), 0640), 0);
    ASSERT_EQ(Invoke({"--seed", "3", "--quiet", "--csv", Path("t.csv")}), kExitDone);
    struct stat status {};
    ASSERT_EQ(::stat(Path("t.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 2345u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(ReadAll(Path("t.csv")).starts_with("algorithm,"));
}

// A folder that takes new names but allows no renaming (append-only) is refused by --check and
// before the study swims, as the run would be refused after it.
TEST_F(BatchOutputsTest, AnAppendOnlyFolderIsRefusedBeforeTheStudySwims) {
    const int folder = ::open((dir_ / "folder").c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool made = ::geteuid() == 0 && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_APPEND_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0);
    if (!made) {
        ::close(folder);
        GTEST_SKIP() << "making a folder append-only needs root and a file system that has it";
    }
    for (const char* check : {"--check", "--quiet"}) {
        EXPECT_EQ(Invoke({"--seed", "3", check, "--csv", Path("folder/x.csv")}), kExitRefused);
        EXPECT_EQ(err_.str(),
                  "ostrane-batch: " + Path("folder/x.csv") + ": Operation not permitted\n");
        EXPECT_EQ(out_.str(), "");
    }
    flags &= ~FS_APPEND_FL;
    ::ioctl(folder, FS_IOC_SETFLAGS, &flags);
    ::close(folder);
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

}  // namespace
}  // namespace ostrane::batch
