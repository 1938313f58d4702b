#include "study/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <random>

#include "simulation/results_file.h"

namespace ostrane::study {

namespace {

// Opens a new file named ".<name>.tmp-<pid>-<random>" in path's directory, so that the rename
// stays within one file system. Returns its descriptor, or -1 with errno set.
int CreateBeside(const std::string& path, std::string& tempPath) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string prefix = path.substr(0, nameStart)
                                   .append(".")
                                   .append(path, nameStart)
                                   .append(".tmp-")
                                   .append(std::to_string(::getpid()))
                                   .append("-");
    std::random_device entropy;
    std::mt19937_64 names(entropy());
    // A name already taken is another writer's; a fresh draw almost surely avoids it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char hex[16];
        const auto end = std::to_chars(hex, hex + sizeof hex, names(), 16).ptr;
        tempPath = prefix;
        tempPath.append(hex, end);
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Removes the temporary file and throws the error that made us give it up.
[[noreturn]] void GiveUp(int fd, const std::string& tempPath) {
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(tempPath.c_str());
    throw EInOutError::FromErrno(error);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view content) {
    std::string tempPath;
    const int fd = CreateBeside(path, tempPath);
    if (fd < 0) {
        throw EInOutError::FromErrno(errno);
    }
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        GiveUp(fd, tempPath);
    }
    if (::close(fd) != 0) {
        GiveUp(-1, tempPath);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        GiveUp(-1, tempPath);
    }
}

}  // namespace ostrane::study
