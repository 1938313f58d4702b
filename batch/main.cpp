// ostrane-batch: studies of the random-walk simulation from the command line, without windows.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <string_view>
#include <vector>

#include "batch_options.h"
#include "batch_run.h"
#include "study/output/descriptor_writes.h"

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

// Ctrl-C and SIGTERM end a study cleanly: the workers stop, nothing half-written is left, and a
// wait on a file (a FIFO without a reader, a full pipe) ends too. Without SA_RESTART, a call that
// waits returns at the signal. A reader gone away, or a file too large for the limits, is a failed
// write to report, not a death by signal.
void TakeSignals() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

// A standard descriptor the program was started without is opened on /dev/null, read-only, so that
// no file the program opens takes its number (and a table written to it fails, as it should).
void HoldStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
}

int Run(const std::vector<std::string_view>& arguments, std::ostream& out) {
    using namespace ostrane::batch;
    BatchOptions options;
    try {
        options = ParseArguments(arguments);
    } catch (const UsageError& e) {
        std::cerr << "ostrane-batch: " << e.what() << '\n';
        return kExitRefused;
    }
    switch (options.action) {
        case BatchOptions::Action::Help:
            out << HelpText();
            return kExitDone;
        case BatchOptions::Action::Version:
            out << VersionText();
            return kExitDone;
        case BatchOptions::Action::Run:
        case BatchOptions::Action::Trap:
        case BatchOptions::Action::Merge:
            break;
    }
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) == 1;
    return RunBatch(options, out, std::cerr, showProgress, &interrupted);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrane::batch;
    HoldStandardDescriptors();
    TakeSignals();
    ostrane::study::DescriptorBuffer standardOutput(STDOUT_FILENO, &interrupted);
    std::ostream out(&standardOutput);
    int status = kExitRunFailed;
    try {
        status = Run(std::vector<std::string_view>(argv + 1, argv + argc), out);
    } catch (const std::bad_alloc&) {
        std::cerr << "ostrane-batch: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "ostrane-batch: " << e.what() << '\n';
    }
    out.flush();
    // Output that never arrived is a failure, as it is for cat or sort: reported once every file is
    // written, so that `ostrane-batch ... --csv x.csv | head -1` still writes x.csv.
    const int error = standardOutput.Error();
    if (error != 0 && !(error == EINTR && interrupted.load())) {
        std::cerr << "ostrane-batch: standard output: " << std::strerror(error) << '\n';
        return status == kExitDone ? kExitRunFailed : status;
    }
    return status;
}
