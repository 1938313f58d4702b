#include "study/output/output_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>

#include "study/output/output_file.h"

namespace ostrane::study {

namespace {

constexpr std::string_view kPrefix = ".ostrane-";
constexpr std::size_t kHashDigits = 16;

std::string HashText(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    char digits[kHashDigits + 1] = {};
    const auto end = std::to_chars(digits, digits + kHashDigits, hash, 16).ptr;
    return std::string(kHashDigits - static_cast<std::size_t>(end - digits), '0')
        .append(digits, end);
}

std::string Named(std::string_view hash, std::string_view ending) {
    return std::string(kPrefix).append(hash).append(ending);
}

// The hash of one of these hidden names, or none for any other name.
std::optional<std::string> HashOf(std::string_view name) {
    if (!name.starts_with(kPrefix)) {
        return std::nullopt;
    }
    name.remove_prefix(kPrefix.size());
    const std::string_view hash = name.substr(0, kHashDigits);
    const std::string_view ending = name.substr(hash.size());
    if (hash.size() != kHashDigits || (ending != ".lock" && ending != ".new" && ending != ".try") ||
        hash.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(hash);
}

// Opens the lock file, making it if it is missing, readable by all so that any user's study can
// lock it.
int OpenLockFile(int folder, const std::string& name) {
    int fd =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644);
        return fd;
    }
    if (errno != EEXIST) {
        return -1;
    }
    fd = ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // Another user's lock file is not ours to write, but flock needs no more than to read it.
    return fd >= 0 || errno != EACCES
               ? fd
               : ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

enum class Taken { Held, InUse, Failed };

// Locks the lock file `name` in folder into fd: Held, InUse where another process holds it, or
// Failed with errno set. A lock file removed by its holder between our open and our lock is made
// again. A study holds its lock for as long as it runs, but another study clearing stale files
// holds one for a moment, between our making the file and our locking it: `patient`, a lock
// held for a tenth of a second is in use.
Taken TakeLock(int folder, const std::string& name, int& fd, bool patient) {
    int held = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = OpenLockFile(folder, name);
        if (fd < 0) {
            return Taken::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            if (error == EWOULDBLOCK && patient && ++held < 20) {
                const timespec pause{0, 5'000'000};
                ::nanosleep(&pause, nullptr);
                continue;
            }
            errno = error;
            return error == EWOULDBLOCK ? Taken::InUse : Taken::Failed;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 &&
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return Taken::Held;
        }
        ::close(fd);
        fd = -1;
    }
    errno = EAGAIN;
    return Taken::Failed;
}

// With the lock of `hash` held: what a study that was killed left of that output.
void RemoveLeftovers(int folder, std::string_view hash) {
    for (const char* ending : {".new", ".try"}) {
        ::unlinkat(folder, Named(hash, ending).c_str(), 0);
    }
}

}  // namespace

std::string LockName(std::string_view name) {
    return Named(HashText(name), ".lock");
}

std::string StagedName(std::string_view name) {
    return Named(HashText(name), ".new");
}

std::string TrialName(std::string_view name) {
    return Named(HashText(name), ".try");
}

OutputLock::OutputLock(int folder, std::string_view name, const std::string& shown)
    : folder_(folder), lockName_(LockName(name)) {
    switch (TakeLock(folder_, lockName_, fd_, true)) {
        case Taken::Held:
            break;
        case Taken::InUse:
            throw FileInUse(shown + ": another study is writing this file");
        case Taken::Failed:
            throw FileErrorOf(shown, errno);
    }
    RemoveLeftovers(folder_, HashText(name));
}

OutputLock::~OutputLock() {
    // Removed while still held, so that no one locks a file that is about to go.
    ::unlinkat(folder_, lockName_.c_str(), 0);
    ::close(fd_);
}

void ClearStaleFiles(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* const entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    std::set<std::string> hashes;
    while (const dirent* entry = ::readdir(entries)) {
        if (const auto hash = HashOf(entry->d_name)) {
            hashes.insert(*hash);
        }
    }
    ::closedir(entries);
    for (const std::string& hash : hashes) {
        const std::string lockName = Named(hash, ".lock");
        int fd = -1;
        if (TakeLock(folder, lockName, fd, false) == Taken::Held) {
            RemoveLeftovers(folder, hash);
            ::unlinkat(folder, lockName.c_str(), 0);
            ::close(fd);
        }
    }
}

}  // namespace ostrane::study
