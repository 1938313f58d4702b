#include "study/output/descriptor_writes.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace ostrane::study {

namespace {

constexpr int kWaitMilliseconds = 100;

bool Raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

// Holds SIGPIPE off this thread while a write runs, and takes back the one the write raised, so
// that a reader gone away is the failure EPIPE and nothing else, whatever the program does with the
// signal.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~PipeSignalHeld() {
        const int saved = errno;
        if (broken_ && !alreadyPending_) {
            const timespec none{};
            ::sigtimedwait(&pipe_, nullptr, &none);
        }
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        errno = saved;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

    void Broken() { broken_ = true; }

private:
    sigset_t pipe_{};
    sigset_t saved_{};
    bool alreadyPending_ = false;
    bool broken_ = false;
};

// Until fd has room, or `stop` is raised (false, errno EINTR).
bool WaitForRoom(int fd, const std::atomic<bool>* stop) {
    for (;;) {
        if (Raised(stop)) {
            errno = EINTR;
            return false;
        }
        pollfd wanted{fd, POLLOUT, 0};
        const int ready = ::poll(&wanted, 1, kWaitMilliseconds);
        if (ready > 0) {
            return true;  // room, or a failure the write will name
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

bool WriteFully(int fd, std::string_view bytes, const std::atomic<bool>* stop) {
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    PipeSignalHeld held;
    while (!bytes.empty()) {
        if (!regular && !WaitForRoom(fd, stop)) {
            return false;
        }
        // After a wait, a pipe has room for PIPE_BUF bytes at least: no more, so as not to block.
        const std::size_t size =
            regular ? bytes.size() : std::min<std::size_t>(bytes.size(), PIPE_BUF);
        const ssize_t written = ::write(fd, bytes.data(), size);
        if (written < 0) {
            if (errno == EPIPE) {
                held.Broken();
            }
            if (errno == EINTR || errno == EAGAIN) {
                if (Raised(stop)) {
                    errno = EINTR;
                    return false;
                }
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int OpenToWriteThrough(const std::string& path, const std::atomic<bool>* stop) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // ENXIO: a FIFO that no one reads yet.
        if (fd >= 0 || (errno != ENXIO && errno != EINTR)) {
            return fd;
        }
        if (Raised(stop)) {
            errno = EINTR;
            return -1;
        }
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
    if (error_ != 0) {
        return 0;
    }
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= flushAt_ && !Flush()) {
        return 0;
    }
    return count;
}

int DescriptorBuffer::sync() {
    return Flush() ? 0 : -1;
}

bool DescriptorBuffer::Flush() {
    if (error_ == 0 && !pending_.empty() && !WriteFully(fd_, pending_, stop_)) {
        error_ = errno;
    }
    pending_.clear();
    return error_ == 0;
}

}  // namespace ostrane::study
