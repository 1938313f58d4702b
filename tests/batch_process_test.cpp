// ostrane-batch as a shell starts it, in a process of its own: its standard streams closed, full or
// pointed anywhere, its memory limited, its signals sent, and another study beside it. Every wait
// for the process is bounded, so a program that hangs fails the test instead of stopping it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_words.h"
#include "read_all.h"
#include "study/output/output_lock.h"

namespace ostrane::batch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_files::ReadAll;

// A descriptor of the child: -1 where the child starts without it.
struct Descriptor {
    int number;
    int from;
};

struct Start {
    std::vector<std::string> words;
    std::vector<Descriptor> descriptors = {};     // standard output and error: out.txt, err.txt
    std::optional<rlim_t> memory = std::nullopt;  // RLIMIT_AS, bytes
};

class BatchProcessTest : public testing::Test {
protected:
    BatchProcessTest() {
        char pattern[] = "/tmp/ostrane-process-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~BatchProcessTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Starts ostrane-batch in the test's directory.
    pid_t Spawn(const Start& start) {
        std::vector<std::string> words{OSTRANE_BATCH};
        words.insert(words.end(), start.words.begin(), start.words.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<Descriptor> descriptors = start.descriptors;
        const auto given = [&](int number) {
            for (const Descriptor& d : descriptors) {
                if (d.number == number) {
                    return true;
                }
            }
            return false;
        };
        std::vector<int> opened;
        for (const auto& [number, name] : {std::pair{1, "out.txt"}, std::pair{2, "err.txt"}}) {
            if (!given(number)) {
                opened.push_back(::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
                descriptors.push_back({number, opened.back()});
            }
        }
        const std::string directory = dir_.string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only what is safe between fork and exec.
            if (::chdir(directory.c_str()) != 0) {
                ::_exit(120);
            }
            if (start.memory) {
                const rlimit limit{*start.memory, *start.memory};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            for (const Descriptor& d : descriptors) {
                if (d.from < 0) {
                    ::close(d.number);
                } else if (::dup2(d.from, d.number) < 0) {
                    ::_exit(121);
                }
            }
            ::execv(argv[0], argv.data());
            ::_exit(122);
        }
        for (const int fd : opened) {
            ::close(fd);
        }
        return pid;
    }

    // The exit status, 128 + the signal for a death by one; none if it has not ended within
    // `limit`, after which it is killed.
    static std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return std::nullopt;
            }
            std::this_thread::sleep_for(5ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::optional<int> Run(const Start& start, std::chrono::milliseconds limit = 300s) {
        return WaitFor(Spawn(start), limit);
    }

    // Until a name beginning with `prefix` appears in the directory, for up to 10 s.
    bool AppearsSoon(const std::string& prefix) const {
        for (int i = 0; i < 2000; ++i) {
            for (const auto& entry : fs::directory_iterator(dir_)) {
                if (entry.path().filename().string().starts_with(prefix)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Whether another process comes to hold the lock file `name` within ten seconds: a shared
    // lock of ours, taken and dropped at once, is refused while that process holds it.
    bool HeldSoon(const std::string& name) const {
        for (int i = 0; i < 2000; ++i) {
            const int fd = ::open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                ::close(fd);
                if (held) {
                    return true;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::vector<std::string> HiddenNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with(".")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    fs::path dir_;
};

const std::vector<std::string> kSmall{"--seed", "3", "--trials", "200", "--quiet"};

// A closed standard output is a failure to report, once every file is written: `| head -1`.
TEST_F(BatchProcessTest, AClosedStandardOutputFailsTheStudyAfterItsFilesAreWritten) {
    ASSERT_EQ(Run({With(kSmall, {"--csv", "ref.csv"})}), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);  // the reader has gone, as head goes after its line
    const pid_t piped = Spawn({With(kSmall, {"--csv", "piped.csv"}), {{1, pipe[1]}}});
    ::close(pipe[1]);
    EXPECT_EQ(WaitFor(piped, 300s), 1) << "141 is a death by SIGPIPE";
    EXPECT_EQ(ReadAll(Path("err.txt")), "ostrane-batch: standard output: Broken pipe\n");
    EXPECT_EQ(ReadAll(Path("piped.csv")), ReadAll(Path("ref.csv")));
    // Started without a standard output at all: no file takes its place.
    EXPECT_EQ(Run({With(kSmall, {"--csv", "closed.csv"}), {{1, -1}}}), 1);
    EXPECT_EQ(ReadAll(Path("err.txt")), "ostrane-batch: standard output: Bad file descriptor\n");
    EXPECT_EQ(ReadAll(Path("closed.csv")), ReadAll(Path("ref.csv")));
}

// A path that names a descriptor writes through it: appended where it appends, never renamed over.
TEST_F(BatchProcessTest, ADescriptorsPathWritesThroughIt) {
    ASSERT_EQ(Run({With(kSmall, {"--csv", "ref.csv", "--plot", "ref.svg"})}), 0);
    const std::string table = ReadAll(Path("out.txt"));
    struct Case {
        std::vector<std::string> words;
        int number;  // the descriptor the output goes through, opened to append to the log
        const char* reference;
        bool tableToError;  // standard output carries an output, so the table goes to errors
    };
    const Case cases[] = {
        {{"--csv", "/dev/stdout"}, 1, "ref.csv", true},
        {{"--csv", "-"}, 1, "ref.csv", true},
        {{"--csv", "/proc/self/fd/1"}, 1, "ref.csv", true},
        {{"--plot", "/dev/stderr"}, 2, "ref.svg", false},
        {{"--csv", "/dev/fd/3"}, 3, "ref.csv", false},
        {{"--csv", "link-to-fd"}, 3, "ref.csv", false},
    };
    fs::create_symlink("/dev/fd/3", dir_ / "link-to-fd");
    for (const Case& c : cases) {
        std::ofstream(Path("log")) << "earlier lines\n";
        const int log = ::open(Path("log").c_str(), O_WRONLY | O_APPEND);
        std::vector<Descriptor> descriptors{{c.number, log}};
        EXPECT_EQ(Run({With(kSmall, c.words), descriptors}), 0) << c.words[1];
        ::close(log);
        EXPECT_EQ(ReadAll(Path("log")).substr(0, 14), "earlier lines\n") << c.words[1];
        const std::string logged = ReadAll(Path("log"));
        const std::string written = c.number == 1 ? logged : logged.substr(14);
        EXPECT_TRUE(fs::is_regular_file(dir_ / "log"));
        if (c.number == 1) {
            EXPECT_EQ(logged, "earlier lines\n" + ReadAll(Path(c.reference))) << c.words[1];
            EXPECT_EQ(ReadAll(Path("err.txt")), table) << c.words[1];
        } else if (c.number == 2) {
            EXPECT_EQ(written, ReadAll(Path(c.reference))) << c.words[1];
        } else {
            EXPECT_EQ(written, ReadAll(Path(c.reference))) << c.words[1];
            EXPECT_EQ(ReadAll(Path("out.txt")), table) << c.words[1];
        }
    }
    // A descriptor that is not open for writing is refused before anything runs.
    const int readOnly = ::open(Path("log").c_str(), O_RDONLY);
    EXPECT_EQ(Run({With(kSmall, {"--csv", "/dev/fd/3"}), {{3, readOnly}}}), 2);
    ::close(readOnly);
    EXPECT_EQ(ReadAll(Path("err.txt")), "ostrane-batch: /dev/fd/3: Bad file descriptor\n");
    EXPECT_EQ(ReadAll(Path("out.txt")), "");
}

// Ctrl-C and SIGTERM end every wait on a file: a FIFO that no one reads, a pipe that is full.
TEST_F(BatchProcessTest, EveryWaitOnAFileEndsAtCtrlCOrSigterm) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t pid = Spawn({With(kSmall, {"--csv", "fifo"})});
        std::this_thread::sleep_for(300ms);
        ::kill(pid, signal);
        EXPECT_EQ(WaitFor(pid, 10s), 130) << "none: it waited on, and was killed";
        EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    }
    // A table larger than a pipe holds, to a pipe that nobody reads.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = Spawn({{"--seed", "1", "--trials", "2", "--soak-hours", "1,2,3,4,5,6,7,8,9",
                              "--turn-ranges", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19",
                              "--speed", "1,2,3,4,5,6,7,8,9,10", "--csv", "t.csv", "--quiet"},
                             {{1, pipe[1]}}});
    ::close(pipe[1]);
    std::this_thread::sleep_for(1s);
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitFor(pid, 10s), 130);
    ::close(pipe[0]);
    EXPECT_FALSE(fs::exists(dir_ / "t.csv"));
    // A merge reads each partial file twice: a FIFO is refused at once, not waited on.
    EXPECT_EQ(Run({{"merge", "fifo", "--csv", "m.csv"}}, 10s), 2);
    EXPECT_EQ(ReadAll(Path("err.txt")),
              "ostrane-batch: fifo: not a regular file; a merge reads each partial file twice, so "
              "it takes files, not pipes or devices\n");
}

// Under a memory limit, a study too large is refused by arithmetic, before anything of its size
// is built; one that does not fit ends with a message; threads that cannot start are named.
TEST_F(BatchProcessTest, AMemoryLimitEndsAStudyWithAMessage) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a limit of address space";
#endif
    constexpr rlim_t kMegabyte = 1 << 20;
    EXPECT_EQ(Run({{"--speed", Seq(1, 5000), "--turn-interval", Seq(2, 5001), "--csv", "t.csv",
                    "--check"},
                   {},
                   256 * kMegabyte}),
              2);
    EXPECT_EQ(ReadAll(Path("err.txt")),
              "ostrane-batch: a study has at most 100000 parameter sets, not 25000000\n");
    EXPECT_EQ(Run({{"--soak-hours", Seq(1, 1000), "--turn-ranges", Seq(0, 9), "--speed",
                    Seq(1, 100), "--trials", "2", "--csv", "t.csv", "--quiet"},
                   {},
                   200 * kMegabyte}),
              1)
        << "134 is an abort";
    EXPECT_EQ(ReadAll(Path("err.txt")),
              "ostrane-batch: out of memory: the study needs more than this process may have\n");
    EXPECT_FALSE(fs::exists(dir_ / "t.csv"));
    EXPECT_EQ(Run({{"--threads", "1000", "--trials", "100000", "--csv", "t.csv", "--quiet"},
                   {},
                   400 * kMegabyte}),
              1);
    EXPECT_TRUE(ReadAll(Path("err.txt")).starts_with("ostrane-batch: could not start 1000 threads"))
        << ReadAll(Path("err.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "t.csv"));
}

// A study holds its files while it runs: a second one naming any of them is refused before it
// swims, and the first writes its own outputs, all of them. The first stays running until the
// test reads its chart from a FIFO, however slowly either process is scheduled.
TEST_F(BatchProcessTest, ASecondStudyOnTheSameFilesIsRefused) {
    const std::vector<std::string> study{"--seed", "1", "--trials", "1000", "--quiet"};
    const std::vector<std::string> outputs{"--csv", "t.csv", "--output", "t.txt"};
    ASSERT_EQ(Run({With(study, {"--csv", "ref.csv", "--output", "ref.txt"})}), 0);
    ASSERT_EQ(::mkfifo(Path("chart.svg").c_str(), 0644), 0);
    const int firstErrors = ::open(Path("first.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    const pid_t first = Spawn({With(With(study, outputs), {"--plot", "chart.svg"}),
                               {{1, firstErrors}, {2, firstErrors}}});
    ::close(firstErrors);
    ASSERT_TRUE(HeldSoon(study::LockName("t.txt")));
    const pid_t second = Spawn({With({"--seed", "2", "--trials", "1000", "--quiet"}, outputs)});
    EXPECT_EQ(WaitFor(second, 300s), 2);
    EXPECT_EQ(ReadAll(Path("err.txt")),
              "ostrane-batch: t.txt: another study is writing this file\n");
    EXPECT_EQ(ReadAll(Path("out.txt")), "") << "nothing was swum";
    EXPECT_TRUE(ReadAll(Path("chart.svg")).starts_with("<?xml"));
    EXPECT_EQ(WaitFor(first, 300s), 0);
    EXPECT_EQ(ReadAll(Path("t.csv")), ReadAll(Path("ref.csv")));
    EXPECT_EQ(ReadAll(Path("t.txt")), ReadAll(Path("ref.txt")));
    EXPECT_EQ(HiddenNames(), std::vector<std::string>{});
}

// Killed as it writes, a study leaves its outputs as they were and no temporary file; the lock
// file it held is cleared by the next study that writes in the folder. The partial file of a
// hundred thousand one-leg tracks in each of 101 cells is 19 MB: killed as soon as a hidden file
// shows, or later.
TEST_F(BatchProcessTest, AStudyKilledAsItWritesLeavesNothingThatLasts) {
    std::ofstream(Path("k.partial")) << "old";
    for (const auto wait : {0ms, 200ms, 500ms}) {
        const pid_t pid = Spawn({{"--seed", "1", "--trials", "400000", "--soak-hours", "0.5",
                                  "--turn-interval", "1800", "--turn-ranges", Seq(0, 100),
                                  "--quiet", "--shard", "0/1", "--partial", "k.partial"}});
        ASSERT_TRUE(AppearsSoon("."));
        std::this_thread::sleep_for(wait);
        ::kill(pid, SIGKILL);
        EXPECT_EQ(WaitFor(pid, 10s), 128 + SIGKILL);
        EXPECT_EQ(ReadAll(Path("k.partial")), "old");
        for (const std::string& name : HiddenNames()) {
            EXPECT_TRUE(name.ends_with(".lock")) << name;
            EXPECT_EQ(fs::file_size(dir_ / name), 0u) << name;
        }
    }
    ASSERT_EQ(Run({With(kSmall, {"--csv", "next.csv"})}), 0);
    EXPECT_EQ(HiddenNames(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ostrane::batch
