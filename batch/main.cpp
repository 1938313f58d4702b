// ostrane-batch: studies of the random-walk simulation from the command line, without windows.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string_view>
#include <vector>

#include "batch_options.h"
#include "batch_run.h"
#include "checked_output.h"

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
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
    // Ctrl-C lets the study end cleanly: the workers stop and nothing half-written is left.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) == 1;
    return RunBatch(options, out, std::cerr, showProgress, &interrupted);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrane::batch;
    CheckedOutput standardOutput(STDOUT_FILENO);
    std::ostream out(&standardOutput);
    const int status = Run(std::vector<std::string_view>(argv + 1, argv + argc), out);
    out.flush();
    // Output that never arrived is a failure, as it is for cat or sort.
    if (standardOutput.Error() != 0) {
        std::cerr << "ostrane-batch: standard output: " << std::strerror(standardOutput.Error())
                  << '\n';
        return status == kExitDone ? kExitRunFailed : status;
    }
    return status;
}
