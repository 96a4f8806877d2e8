/*
 * Appends records to a log that several processes share, and cuts a record away again when writing
 * it fails. appendRecord waits for the lock first and holds interrupts only then, so that a run
 * still waiting for its turn can be interrupted. It then notes the log's end, writes the pieces in
 * order and, on a failure, goes back to that end. The lock is given up before the interrupts are
 * released, since releasing them may end the process. What open stores serves the later calls, and
 * the destructor closes it.
 */
#include "port/log_file.h"

#include <algorithm>
#include <cerrno>

#include "port/interrupts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvander {
namespace {

#ifdef _WIN32

int systemError(DWORD code) { return kSystemErrorFlag | int(code & ~DWORD(kSystemErrorFlag)); }

// Runs take turns on one byte far beyond any log's end: a lock there keeps
// other runs waiting without keeping readers of the log out.
constexpr DWORD kTurnByteHigh = 0x7fffffff;

std::string withCrLf(const std::string& piece) {
    std::string text;
    text.reserve(piece.size() + piece.size() / 16);
    for (char c : piece) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

int writeAll(HANDLE h, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // Parts of at most 16 MiB keep the size within the DWORD that WriteFile takes.
        DWORD part = DWORD(std::min<size_t>(text.size() - done, 1 << 24)), wrote = 0;
        if (!WriteFile(h, text.data() + done, part, &wrote, nullptr)) return systemError(GetLastError());
        done += wrote;
    }
    return 0;
}

#else

int writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write that takes nothing counts as a full disk; the loop would not end otherwise.
        if (n == 0) return ENOSPC;
        done += size_t(n);
    }
    return 0;
}

bool lockWhole(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // from the start to any end
    for (;;) {
        // Unlocking has nothing to wait for, so it uses the call that does not wait. The l_len
        // left at zero covers the file however far it grows.
        if (fcntl(fd, type == F_UNLCK ? F_SETLK : F_SETLKW, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

#endif

}  // namespace

#ifdef _WIN32

LogFile::~LogFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

int LogFile::open(const char* path) {
    HANDLE h = CreateFileW(windowsPath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return systemError(GetLastError());
    handle_ = h;
    return 0;
}

FileIdentity LogFile::identity() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle_ == nullptr || !GetFileInformationByHandle(handle_, &info)) return {};
    return {info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
}

int LogFile::appendRecord(const std::vector<std::string>& pieces) {
    HANDLE h = handle_;
    OVERLAPPED turn = {};
    turn.OffsetHigh = kTurnByteHigh;
    bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    holdInterrupts();
    LARGE_INTEGER zero = {}, start = {};
    // Taken after the lock, so that it lies behind whatever other runs appended meanwhile.
    int error = SetFilePointerEx(h, zero, &start, FILE_END) ? 0 : systemError(GetLastError());
    for (size_t i = 0; i < pieces.size() && error == 0; ++i) error = writeAll(h, withCrLf(pieces[i]));
    // SetEndOfFile cuts at the current position, so the position goes back to the record's start
    // first.
    if (error != 0 && SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    if (locked) UnlockFileEx(h, 0, 1, 0, &turn);
    releaseInterrupts();
    return error;
}

#else

LogFile::~LogFile() {
    if (fd_ >= 0) close(fd_);
}

int LogFile::open(const char* path) {
    // Not blocking: a FIFO without a reader is refused rather than waited for.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    // F_SETFL replaces the status flags, so O_APPEND is named again. With O_NONBLOCK gone, later
    // writes wait instead of failing with EAGAIN.
    fcntl(fd, F_SETFL, O_APPEND);
    fd_ = fd;
    return 0;
}

FileIdentity LogFile::identity() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
}

int LogFile::appendRecord(const std::vector<std::string>& pieces) {
    // A log where no lock can be taken (a device) is still written.
    bool locked = lockWhole(fd_, F_WRLCK);
    holdInterrupts();
    off_t start = lseek(fd_, 0, SEEK_END);
    int error = 0;
    for (size_t i = 0; i < pieces.size() && error == 0; ++i) error = writeAll(fd_, pieces[i]);
    // O_APPEND places the writes; start serves only for the cut. A log of 1000 bytes whose record
    // fails after 300 more is cut to 1000 again. A pipe has no position, so start is -1 and
    // nothing is cut.
    if (error != 0 && start >= 0) {
        int ignored = ftruncate(fd_, start);
        (void)ignored;
    }
    if (locked) lockWhole(fd_, F_UNLCK);
    releaseInterrupts();
    return error;
}

#endif

}  // namespace quorvander
