#include "study/replace_file.h"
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
#include <map>
#include <sstream>
#include <string>

#include "simulation/results_file.h"

namespace ostrane::study {
namespace {

namespace fs = std::filesystem;

using testing_files::ReadAll;

// Each test in a directory of its own, holding "results.svg" with kOld in it.
class ReplaceFileTest : public testing::Test {
protected:
    static constexpr std::string_view kOld = "<svg>old</svg>\n";

    ReplaceFileTest() {
        char pattern[] = "/tmp/ostrane-replace-XXXXXX";
        dir_ = mkdtemp(pattern);
        target_ = dir_ / "results.svg";
        std::ofstream(target_, std::ios::binary) << kOld;
    }
    ~ReplaceFileTest() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    // Every entry under the test's directory, with a regular file's content.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            entries[entry.path().string()] =
                entry.is_regular_file() ? ReadAll(entry.path()) : "(directory)";
        }
        return entries;
    }

    // Replaces path expecting a failure with `message`, after which the directory is as it was.
    void ExpectRefused(const fs::path& path, std::string_view content, const std::string& message) {
        const auto before = Snapshot();
        try {
            ReplaceFile(path.string(), content);
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(Snapshot(), before);
    }

    fs::path dir_;
    fs::path target_;
};

TEST_F(ReplaceFileTest, ReplacesTheFileByANewOne) {
    // A reader that opened the file before keeps the old content whole: the file is swapped,
    // not rewritten in place.
    std::ifstream earlyReader(target_, std::ios::binary);
    ReplaceFile(target_.string(), "<svg>new, and longer</svg>\n");
    EXPECT_EQ(ReadAll(target_), "<svg>new, and longer</svg>\n");
    std::ostringstream early;
    early << earlyReader.rdbuf();
    EXPECT_EQ(early.str(), kOld);
    ReplaceFile(target_.string(), "");
    EXPECT_EQ(ReadAll(target_), "");
    EXPECT_EQ(Snapshot().size(), 1u);
}

TEST_F(ReplaceFileTest, CreatesAMissingFileWithTheUmasksMode) {
    const fs::path created = dir_ / "chart.svg";
    const std::string content(300000, 'x');
    const mode_t saved = ::umask(027);
    ReplaceFile(created.string(), content);
    ::umask(saved);
    EXPECT_EQ(ReadAll(created), content);
    EXPECT_EQ(fs::status(created).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Snapshot().size(), 2u);
}

TEST_F(ReplaceFileTest, RefusesAMissingDirectory) {
    ExpectRefused(dir_ / "missing" / "results.svg", "new", "File not found");
}

TEST_F(ReplaceFileTest, RefusesADirectoryAtThePath) {
    fs::create_directory(dir_ / "taken");
    ExpectRefused(dir_ / "taken", "new", "File access denied");
}

// The temporary file exists and is part written when the write fails: the file size limit
// stops it after 1000 of the 5000 bytes, as a full disk would.
TEST_F(ReplaceFileTest, RefusesAWriteThatFailsPartWay) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectRefused(target_, std::string(5000, 'x'), "I/O error 27");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
}

TEST_F(ReplaceFileTest, RefusesADirectoryThatCannotBeWritten) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    ExpectRefused(target_, "new", "File access denied");
}

}  // namespace
}  // namespace ostrane::study
