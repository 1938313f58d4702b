#include "study/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace ostrane::study {

namespace {

namespace fs = std::filesystem;

// What stands at an output path once its links are followed.
struct Target {
    enum class Kind { Missing, Regular, WrittenThrough };
    Kind kind = Kind::Missing;
    mode_t mode = 0;   // a regular file's permissions, which its replacement keeps
    std::string file;  // where a regular or missing file is renamed into place
};

// The path a chain of symbolic links at `path` ends in, whether a file is there or not: the link
// itself must stay, and the file it names be replaced.
std::string FinalPath(const std::string& path) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {  // Linux's own limit on the links of one path
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return at.string();
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            throw FileErrorOf(path, error.value());
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw FileErrorOf(path, ELOOP);
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// By the effective user, as the writes will be made; errno says why not.
bool Allows(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

Target Examine(const std::string& path) {
    Target target;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            throw FileErrorOf(path, EISDIR);
        }
        if (!Allows(path, W_OK)) {
            throw FileErrorOf(path, errno);
        }
        if (!S_ISREG(status.st_mode)) {
            target.kind = Target::Kind::WrittenThrough;
            return target;
        }
        target.kind = Target::Kind::Regular;
        target.mode = status.st_mode & 0777;
    } else if (errno != ENOENT) {
        throw FileErrorOf(path, errno);
    }
    target.file = FinalPath(path);
    if (!Allows(FolderOf(target.file), W_OK | X_OK)) {
        throw FileErrorOf(path, errno);
    }
    return target;
}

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
[[noreturn]] void GiveUp(const std::string& path, int fd, const std::string& tempPath) {
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(tempPath.c_str());
    throw FileErrorOf(path, error);
}

void Replace(const std::string& path, const Target& target, std::string_view content) {
    std::string tempPath;
    const int fd = CreateBeside(target.file, tempPath);
    if (fd < 0) {
        throw FileErrorOf(path, errno);
    }
    if ((target.kind == Target::Kind::Regular && ::fchmod(fd, target.mode) != 0) ||
        !WriteAll(fd, content) || ::fsync(fd) != 0) {
        GiveUp(path, fd, tempPath);
    }
    if (::close(fd) != 0) {
        GiveUp(path, -1, tempPath);
    }
    if (::rename(tempPath.c_str(), target.file.c_str()) != 0) {
        GiveUp(path, -1, tempPath);
    }
}

void WriteThrough(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw FileErrorOf(path, errno);
    }
    if (!WriteAll(fd, content)) {
        const int error = errno;
        ::close(fd);
        throw FileErrorOf(path, error);
    }
    if (::close(fd) != 0) {
        throw FileErrorOf(path, errno);
    }
}

// The file a path writes or reads: its device and inode, or where no file is yet, its folder's
// and its name. None for what is written through, which may be named twice.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            return std::nullopt;
        }
        return Identity{status.st_dev, status.st_ino, ""};
    }
    const std::string file = FinalPath(path);
    if (::stat(FolderOf(file).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino, fs::path(file).filename().string()};
}

}  // namespace

FileError FileErrorOf(const std::string& path, int error) {
    return FileError(path + ": " + std::strerror(error));
}

void CheckOutput(const std::string& path) {
    Examine(path);
}

void WriteOutput(const std::string& path, std::string_view content) {
    const Target target = Examine(path);
    if (target.kind == Target::Kind::WrittenThrough) {
        WriteThrough(path, content);
    } else {
        Replace(path, target, content);
    }
}

void CheckOutputs(std::span<const NamedOutput> outputs, std::span<const std::string> inputs) {
    for (const NamedOutput& output : outputs) {
        CheckOutput(output.path);
    }
    // Each file taken so far, and how the message names it.
    std::vector<std::pair<Identity, std::string>> taken;
    for (const std::string& input : inputs) {
        if (const auto identity = IdentityOf(input)) {
            taken.emplace_back(*identity, "the input " + input);
        }
    }
    for (const NamedOutput& output : outputs) {
        const auto identity = IdentityOf(output.path);
        if (!identity) {
            continue;
        }
        for (const auto& [other, name] : taken) {
            if (other == *identity) {
                throw FileError(output.option + " " + output.path + ": the same file as " + name);
            }
        }
        taken.emplace_back(*identity, output.option + " " + output.path);
    }
}

}  // namespace ostrane::study
