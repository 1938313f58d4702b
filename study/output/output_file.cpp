#include "study/output/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "study/engine/study_cell.h"
#include "study/output/descriptor_writes.h"
#include "study/output/output_lock.h"

namespace ostrane::study {

namespace {

namespace fs = std::filesystem;

// A file descriptor owned, closed at the end.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() { Reset(); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool Raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

// The path a chain of symbolic links at `path` ends in, whether a file is there or not: the link
// itself must stay, and the file it names be replaced.
std::string FinalPath(const std::string& path, const std::string& shown) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {  // Linux's own limit on the links of one path
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return at.string();
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            throw FileErrorOf(shown, error.value());
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw FileErrorOf(shown, ELOOP);
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// By the effective user, as the writes will be made; errno says why not.
bool Allows(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// The descriptor that `path` names: "-" for standard output, or a name in this process's own
// descriptor folder, /proc/self/fd, which /dev/fd, /dev/stdout and /dev/stderr lead to, reached
// directly or by links.
std::optional<int> NamedDescriptor(const std::string& path) {
    if (path == "-") {
        return STDOUT_FILENO;
    }
    const std::string own = "/proc/" + std::to_string(::getpid());
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        const fs::path parent = at.parent_path().empty() ? fs::path(".") : at.parent_path();
        char folder[PATH_MAX];
        if (::realpath(parent.c_str(), folder) != nullptr) {
            const std::string_view resolved = folder;
            if (resolved == own + "/fd" ||
                (resolved.starts_with(own + "/task/") && resolved.ends_with("/fd"))) {
                const std::string name = at.filename().string();
                int fd = -1;
                const auto [end, error] =
                    std::from_chars(name.data(), name.data() + name.size(), fd);
                if (error == std::errc() && end == name.data() + name.size()) {
                    return fd;
                }
                return std::nullopt;
            }
        }
        struct stat link {};
        std::error_code error;
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return std::nullopt;
        }
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            return std::nullopt;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return std::nullopt;
}

// Whether the file or folder is append-only or immutable, which no one, root included, may rename
// over or into. Where the flags cannot be read, the renames will tell.
bool RefusesRenames(const std::string& path) {
    OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    int flags = 0;
    return fd.Get() >= 0 && ::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Gives the unnamed file at fd the name `name` in folder.
bool Link(int fd, int folder, const std::string& name) {
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    // Without the capability AT_EMPTY_PATH needs, the descriptor's own link in /proc does it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Where the content of what is written through waits for Commit: an unnamed file in the
// temporary folder, so that memory does not grow with it.
std::string AsideFolder() {
    const char* const folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

struct StudyOutputs::Output {
    enum class Kind {
        Replaced,        // a regular file, or none yet
        WrittenThrough,  // a FIFO or device, opened at Commit
        Descriptor,      // one of the program's own descriptors
    };

    NamedOutput named;
    std::string shown;  // the path as messages name it
    Kind kind = Kind::Replaced;
    int descriptor = -1;  // Kind::Descriptor: the descriptor, which stays the program's

    // Kind::Replaced: the folder of the file the path leads to, and the file's name in it.
    OwnedDescriptor folder;
    std::string folderPath;
    std::string name;
    bool existed = false;
    struct stat old {};  // the file replaced: its owner, group and mode are kept
    std::optional<OutputLock> lock;

    OwnedDescriptor staged;
    bool stagedNamed = false;  // the staged file has its hidden name in the folder
    bool renamed = false;
    std::unique_ptr<DescriptorBuffer> buffer;
    std::unique_ptr<std::ostream> stream;

    ~Output() {
        if (stagedNamed && !renamed) {
            ::unlinkat(folder.Get(), StagedName(name).c_str(), 0);
        }
    }
};

namespace {

using Output = StudyOutputs::Output;

std::unique_ptr<Output> Examine(const NamedOutput& named) {
    auto output = std::make_unique<Output>();
    output->named = named;
    output->shown = named.path == "-" ? "standard output" : named.path;
    const std::string& path = named.path;
    const std::string& shown = output->shown;
    if (path.empty()) {
        throw FileErrorOf(shown, ENOENT);
    }
    if (const auto fd = NamedDescriptor(path)) {
        const int flags = ::fcntl(*fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            throw FileErrorOf(shown, EBADF);
        }
        output->kind = Output::Kind::Descriptor;
        output->descriptor = *fd;
        return output;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            throw FileErrorOf(shown, EISDIR);
        }
        if (S_ISSOCK(status.st_mode)) {
            throw FileErrorOf(shown, ENXIO);
        }
        if (!Allows(path, W_OK)) {
            throw FileErrorOf(shown, errno);
        }
        if (!S_ISREG(status.st_mode)) {
            output->kind = Output::Kind::WrittenThrough;
            return output;
        }
        // Root may write any file, but one that no one may write is read-only for root too.
        if ((status.st_mode & 0222) == 0) {
            throw FileErrorOf(shown, EACCES);
        }
        output->existed = true;
        output->old = status;
    } else if (errno != ENOENT) {
        throw FileErrorOf(shown, errno);
    }
    const std::string file = FinalPath(path, shown);
    output->name = fs::path(file).filename().string();
    output->folderPath = FolderOf(file);
    if (output->name.empty()) {
        throw FileErrorOf(shown, EISDIR);
    }
    output->folder.Reset(::open(output->folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (output->folder.Get() < 0 || !Allows(output->folderPath, W_OK | X_OK)) {
        throw FileErrorOf(shown, errno);
    }
    if (RefusesRenames(output->folderPath) || (output->existed && RefusesRenames(file))) {
        throw FileErrorOf(shown, EPERM);
    }
    // In a sticky folder (/tmp) only the owners of the folder and of the file may replace it.
    struct stat folderStatus {};
    const uid_t user = ::geteuid();
    if (output->existed && ::fstat(output->folder.Get(), &folderStatus) == 0 &&
        (folderStatus.st_mode & S_ISVTX) != 0 && user != 0 && output->old.st_uid != user &&
        folderStatus.st_uid != user) {
        throw FileErrorOf(shown, EPERM);
    }
    return output;
}

// The file a path writes or reads: its device and inode, or where no file is yet, its folder's
// and its name.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOfFile(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino, ""};
}

std::optional<Identity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return IdentityOfFile(status);
    }
    const std::string file = FinalPath(path, path);
    if (::stat(FolderOf(file).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino, fs::path(file).filename().string()};
}

std::optional<Identity> IdentityOf(const Output& output) {
    if (output.kind != Output::Kind::Descriptor) {
        return IdentityOf(output.named.path);
    }
    struct stat status {};
    return ::fstat(output.descriptor, &status) == 0 ? IdentityOfFile(status) : std::nullopt;
}

// No output writes over an input, or over another output, but what is written through may be
// written through twice.
void CheckClashes(std::span<const std::unique_ptr<Output>> outputs,
                  std::span<const std::string> inputs) {
    struct Taken {
        Identity identity;
        std::string name;
        bool writtenThrough;
    };
    std::vector<Taken> taken;
    for (const std::string& input : inputs) {
        if (const auto identity = IdentityOf(input)) {
            taken.push_back({*identity, "the input " + input, false});
        }
    }
    for (const auto& output : outputs) {
        const auto identity = IdentityOf(*output);
        if (!identity) {
            continue;
        }
        const bool through = output->kind != Output::Kind::Replaced;
        for (const Taken& other : taken) {
            if (other.identity == *identity && !(through && other.writtenThrough)) {
                throw FileError(output->named.option + " " + output->named.path +
                                ": the same file as " + other.name);
            }
        }
        taken.push_back({*identity, output->named.option + " " + output->named.path, through});
    }
}

// Makes the file that will hold the output's new content, and tries, on files of its own, what
// Commit will do with it: give it a name and rename it.
void Stage(Output& output) {
    const int folder = output.folder.Get();
    const std::string staged = StagedName(output.name);
    const std::string trial = TrialName(output.name);
    output.staged.Reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (output.staged.Get() >= 0) {
        OwnedDescriptor probe(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (probe.Get() >= 0 && Link(probe.Get(), folder, trial)) {
            const bool renamed = ::renameat(folder, trial.c_str(), folder, staged.c_str()) == 0;
            const int error = errno;
            ::unlinkat(folder, (renamed ? staged : trial).c_str(), 0);
            if (!renamed) {
                throw FileErrorOf(output.shown, error);
            }
            return;
        }
        // An unnamed file that cannot be given a name: a named one instead.
        output.staged.Reset();
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw FileErrorOf(output.shown, errno);
    }
    output.staged.Reset(
        ::openat(folder, staged.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (output.staged.Get() < 0) {
        throw FileErrorOf(output.shown, errno);
    }
    output.stagedNamed = true;
    if (::renameat(folder, staged.c_str(), folder, trial.c_str()) != 0 ||
        ::renameat(folder, trial.c_str(), folder, staged.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, trial.c_str(), 0);
        throw FileErrorOf(output.shown, error);
    }
}

void StageAside(Output& output) {
    const std::string folder = AsideFolder();
    output.staged.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (output.staged.Get() < 0) {
        std::string pattern = folder + "/.ostrane-XXXXXX";
        output.staged.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (output.staged.Get() >= 0) {
            ::unlink(pattern.c_str());
        }
    }
    // Where the temporary folder takes nothing, memory does.
    if (output.staged.Get() < 0) {
        output.staged.Reset(::memfd_create("ostrane-output", MFD_CLOEXEC));
    }
    if (output.staged.Get() < 0) {
        throw FileErrorOf(output.shown, errno);
    }
}

// Whether the file at fd could be given the owner and group of `old`, or at least its group: only
// root may give a file to another user, anyone a group of theirs.
bool GiveOwner(int fd, const struct stat& old) {
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
           ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// Syncs the staged file, gives it the replaced file's owner, group and mode, and its hidden name.
void Complete(Output& output) {
    const int fd = output.staged.Get();
    if (output.existed) {
        // What cannot be given stays the user's, as in a file the user makes.
        GiveOwner(fd, output.old);
        if (::fchmod(fd, output.old.st_mode & 0777) != 0) {
            throw FileErrorOf(output.shown, errno);
        }
    }
    if (::fsync(fd) != 0) {
        throw FileErrorOf(output.shown, errno);
    }
    if (!output.stagedNamed) {
        if (!Link(fd, output.folder.Get(), StagedName(output.name))) {
            throw FileErrorOf(output.shown, errno);
        }
        output.stagedNamed = true;
    }
}

// Copies the staged content to the FIFO, device or descriptor.
void WriteThrough(Output& output, const std::atomic<bool>* stop) {
    OwnedDescriptor opened;
    int fd = output.descriptor;
    if (output.kind == Output::Kind::WrittenThrough) {
        opened.Reset(OpenToWriteThrough(output.named.path, stop));
        fd = opened.Get();
    }
    const auto fail = [&](int error) {
        if (error == EINTR && Raised(stop)) {
            throw StudyInterrupted();
        }
        throw FileErrorOf(output.shown, error);
    };
    if (fd < 0) {
        fail(errno);
    }
    if (::lseek(output.staged.Get(), 0, SEEK_SET) != 0) {
        fail(errno);
    }
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t read = ::read(output.staged.Get(), chunk.data(), chunk.size());
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            fail(errno);
        }
        if (read == 0) {
            break;
        }
        if (!WriteFully(fd, std::string_view(chunk.data(), static_cast<std::size_t>(read)), stop)) {
            fail(errno);
        }
    }
}

}  // namespace

FileError FileErrorOf(const std::string& path, int error) {
    return FileError(path + ": " + std::strerror(error));
}

StudyOutputs::StudyOutputs(std::span<const NamedOutput> outputs,
                           std::span<const std::string> inputs, const std::atomic<bool>* stop)
    : stop_(stop) {
    for (const NamedOutput& named : outputs) {
        outputs_.push_back(Examine(named));
    }
    CheckClashes(outputs_, inputs);
    for (const auto& output : outputs_) {
        if (output->kind == Output::Kind::Replaced) {
            output->lock.emplace(output->folder.Get(), output->name, output->shown);
            Stage(*output);
        } else {
            StageAside(*output);
        }
        output->buffer = std::make_unique<DescriptorBuffer>(output->staged.Get(), nullptr, 1 << 16);
        output->stream = std::make_unique<std::ostream>(output->buffer.get());
    }
    for (const auto& output : outputs_) {
        if (output->kind == Output::Kind::Replaced) {
            ClearStaleFiles(output->folder.Get());
        }
    }
}

StudyOutputs::~StudyOutputs() = default;

bool StudyOutputs::WritesToStandardOutput() const {
    for (const auto& output : outputs_) {
        if (output->kind == Output::Kind::Descriptor && output->descriptor == STDOUT_FILENO) {
            return true;
        }
    }
    return false;
}

std::ostream& StudyOutputs::Content(std::size_t i) {
    return *outputs_.at(i)->stream;
}

void StudyOutputs::ThrowIfFailed() const {
    for (const auto& output : outputs_) {
        if (output->buffer->Error() != 0) {
            throw FileErrorOf(output->shown, output->buffer->Error());
        }
    }
}

void StudyOutputs::Commit() {
    for (const auto& output : outputs_) {
        output->buffer->Flush();
    }
    ThrowIfFailed();
    for (const auto& output : outputs_) {
        if (output->kind == Output::Kind::Replaced) {
            Complete(*output);
        }
    }
    for (const auto& output : outputs_) {
        if (output->kind != Output::Kind::Replaced) {
            WriteThrough(*output, stop_);
        }
    }
    std::string replaced;
    for (const auto& output : outputs_) {
        if (output->kind != Output::Kind::Replaced) {
            continue;
        }
        const int folder = output->folder.Get();
        if (::renameat(folder, StagedName(output->name).c_str(), folder, output->name.c_str()) !=
            0) {
            const std::string cause = FileErrorOf(output->shown, errno).what();
            throw FileError(replaced.empty() ? cause
                                             : cause + "; " + replaced + " replaced already");
        }
        output->renamed = true;
        replaced.append(replaced.empty() ? "" : ", ")
            .append(output->named.option + " " + output->named.path);
    }
    for (const auto& output : outputs_) {
        if (output->kind == Output::Kind::Replaced) {
            OwnedDescriptor folder(
                ::openat(output->folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.Get() >= 0) {
                ::fsync(folder.Get());
            }
        }
    }
}

void CheckOutput(const std::string& path) {
    const NamedOutput output{"", path};
    const StudyOutputs outputs(std::span(&output, 1), {});
}

void WriteOutput(const std::string& path, std::string_view content, const std::atomic<bool>* stop) {
    const NamedOutput output{"", path};
    StudyOutputs outputs(std::span(&output, 1), {}, stop);
    outputs.Content(0) << content;
    outputs.Commit();
}

}  // namespace ostrane::study
