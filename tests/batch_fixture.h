// ostrane-batch as a test drives it: command lines run as main runs them, in a directory of the
// test's own, with the table and the messages kept.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_options.h"
#include "batch_run.h"
#include "command_words.h"
#include "read_all.h"

namespace ostrane::batch {

using testing_files::ReadAll;

// The parts of text between separators; no empty part after a last separator.
inline std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at)) {
        parts.push_back(part);
    }
    return parts;
}

class BatchFixture : public testing::Test {
protected:
    BatchFixture() {
        char pattern[] = "/tmp/ostrane-batch-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~BatchFixture() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Parses and runs a command line as main does; returns the exit status.
    int Invoke(const std::vector<std::string>& words, const std::atomic<bool>* stop = nullptr) {
        out_.str("");
        err_.str("");
        const std::vector<std::string_view> arguments(words.begin(), words.end());
        BatchOptions options;
        try {
            options = ParseArguments(arguments);
        } catch (const UsageError& e) {
            err_ << e.what();
            return kExitRefused;
        }
        return RunBatch(options, out_, err_, false, stop);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The names in the test's directory, to see that nothing was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace ostrane::batch
