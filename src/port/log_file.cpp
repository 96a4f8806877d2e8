#include "port/log_file.h"

#include <algorithm>
#include <cerrno>
#include <new>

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

size_t totalSize(const std::vector<std::string>& pieces) {
    size_t n = 0;
    for (const std::string& piece : pieces) n += piece.size();
    return n;
}

#ifdef _WIN32

int systemError(DWORD code) { return kSystemErrorFlag | int(code & ~DWORD(kSystemErrorFlag)); }

// Runs take turns on one byte far beyond any log's end: a lock there keeps
// other runs waiting without keeping readers of the log out.
constexpr DWORD kTurnByteHigh = 0x7fffffff;

void appendWithCrLf(std::string& text, const std::string& piece) {
    for (char c : piece) {
        if (c == '\n') text += '\r';
        text += c;
    }
}

std::string withCrLf(const std::string& piece) {
    std::string text;
    text.reserve(piece.size() + piece.size() / 16);
    appendWithCrLf(text, piece);
    return text;
}

// `at`: where each part goes; null for the file pointer.
int writeAll(HANDLE h, const std::string& text, OVERLAPPED* at) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD part = DWORD(std::min<size_t>(text.size() - done, 1 << 24)), wrote = 0;
        if (!WriteFile(h, text.data() + done, part, &wrote, at)) return systemError(GetLastError());
        done += wrote;
    }
    return 0;
}

int appendLocked(HANDLE h, const std::vector<std::string>& pieces) {
    LARGE_INTEGER zero = {}, start = {};
    int error = SetFilePointerEx(h, zero, &start, FILE_END) ? 0 : systemError(GetLastError());
    for (size_t i = 0; i < pieces.size() && error == 0; ++i) error = writeAll(h, withCrLf(pieces[i]), nullptr);
    if (error != 0 && SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    return error;
}

// One WriteFile at the end of the file, as a FILE_APPEND_DATA handle writes.
int appendUnlocked(HANDLE h, const std::vector<std::string>& pieces) {
    std::string text;
    try {
        size_t n = totalSize(pieces);
        text.reserve(n + n / 16);
        for (const std::string& piece : pieces) appendWithCrLf(text, piece);
    } catch (const std::bad_alloc&) {
        return systemError(ERROR_NOT_ENOUGH_MEMORY);
    }
    OVERLAPPED atEnd = {};
    atEnd.Offset = atEnd.OffsetHigh = 0xffffffff;
    return writeAll(h, text, &atEnd);
}

#else

// `done` counts what is written.
int writeAll(int fd, const char* text, size_t size, size_t& done) {
    while (done < size) {
        ssize_t n = write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += size_t(n);
    }
    return 0;
}

// 0, or why the lock is refused (ENOLCK where the filesystem keeps none).
int lockWhole(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // from the start to any end
    for (;;) {
        if (fcntl(fd, type == F_UNLCK ? F_SETLK : F_SETLKW, &lock) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

void cutBack(int fd, off_t start) {
    int ignored = ftruncate(fd, start);
    (void)ignored;
}

int appendLocked(int fd, const std::vector<std::string>& pieces) {
    off_t start = lseek(fd, 0, SEEK_END);
    int error = 0;
    for (size_t i = 0; i < pieces.size() && error == 0; ++i) {
        size_t done = 0;
        error = writeAll(fd, pieces[i].data(), pieces[i].size(), done);
    }
    if (error != 0 && start >= 0) cutBack(fd, start);
    return error;
}

// The whole record in one write. Only a disk about full writes part of it:
// the rest follows, and a failure cuts the record away when its bytes are
// still together at the log's end, so that no other run's record is cut.
int appendUnlocked(int fd, const std::vector<std::string>& pieces) {
    std::string text;
    try {
        text.reserve(totalSize(pieces));
        for (const std::string& piece : pieces) text += piece;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    ssize_t n;
    do n = write(fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    size_t done = size_t(n);
    // The append descriptor stands right after what it wrote.
    off_t start = lseek(fd, 0, SEEK_CUR) - off_t(done);
    int error = 0;
    if (done < text.size()) error = n == 0 ? ENOSPC : writeAll(fd, text.data(), text.size(), done);
    struct stat st;
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (error != 0 && done > 0 && start >= 0 && end == start + off_t(done) && fstat(fd, &st) == 0 &&
        st.st_size == end)
        cutBack(fd, start);
    return error;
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

LogAppend LogFile::appendRecord(const std::vector<std::string>& pieces) {
    HANDLE h = handle_;
    OVERLAPPED turn = {};
    turn.OffsetHigh = kTurnByteHigh;
    LogAppend result;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) result.lockError = systemError(GetLastError());
    holdInterrupts();
    result.error = result.lockError == 0 ? appendLocked(h, pieces) : appendUnlocked(h, pieces);
    if (result.lockError == 0) UnlockFileEx(h, 0, 1, 0, &turn);
    releaseInterrupts();
    return result;
}

#else

LogFile::~LogFile() {
    if (fd_ >= 0) close(fd_);
}

int LogFile::open(const char* path) {
    // Not blocking: a FIFO without a reader is refused rather than waited for.
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    // A log removed between the two opens is created on the next round; a
    // link to nowhere is never created through.
    for (int round = 0; round < 3 && fd < 0; ++round) {
        fd = ::open(path, kAppend | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) fd = ::open(path, kAppend);
        if (fd < 0 && errno != ENOENT) return errno;
    }
    if (fd < 0) return errno;
    fcntl(fd, F_SETFL, O_APPEND);
    fd_ = fd;
    return 0;
}

FileIdentity LogFile::identity() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
}

LogAppend LogFile::appendRecord(const std::vector<std::string>& pieces) {
    LogAppend result;
    result.lockError = lockWhole(fd_, F_WRLCK);
    holdInterrupts();
    result.error = result.lockError == 0 ? appendLocked(fd_, pieces) : appendUnlocked(fd_, pieces);
    if (result.lockError == 0) lockWhole(fd_, F_UNLCK);
    releaseInterrupts();
    return result;
}

#endif

}  // namespace quorvander
