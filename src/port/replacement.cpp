#include "port/replacement.h"

#include <cerrno>
#include <cstring>

#include "port/interrupts.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "port/wide_path.h"
#else
#include <fcntl.h>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvander {
namespace {

constexpr size_t kLongestName = 255;  // bytes of one path component, as most file systems allow
constexpr int kMostTries = 100;

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        "/"
#endif
    );
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

// "NAME.TAG-unfinished-PID", or "TAG-unfinished-PID" where that would be
// too long a name; a try after the first gets a number of its own.
std::string temporaryName(const std::string& target, const char* tag, unsigned long pid, int attempt) {
    std::string suffix = tag;
    suffix += "-unfinished-";
    suffix += std::to_string(pid);
    if (attempt > 0) suffix += '-';
    if (attempt > 0) suffix += std::to_string(attempt);
    std::string name = nameOf(target);
    std::string path = folderOf(target);
    if (name.size() + 1 + suffix.size() <= kLongestName) {
        path += name;
        path += '.';
    }
    path += suffix;
    return path;
}

#ifdef _WIN32

int systemError(DWORD code) { return kSystemErrorFlag | int(code & ~DWORD(kSystemErrorFlag)); }

// The path of the file itself, with the links on the way resolved.
bool finalPath(const std::wstring& wide, std::string& path) {
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring final(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return false;
    final.resize(n);
    path = utf8Of(final);
    return true;
}

int examine(const char* path, OutputTarget& target) {
    std::wstring wide = windowsPath(path);
    std::u16string_view units(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
    // A name the system does not take (over 255 units) is refused before
    // anything is written, not by the rename after the whole sort.
    if (longestComponent(units) > kLongestName) return systemError(ERROR_FILENAME_EXCED_RANGE);
    // Such a name means the device, though in the \\?\ form it would be a file.
    if (namesReservedDevice(units)) return kNotRegularFile;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) return systemError(code);
        return 0;  // a new file; whether its folder takes it, the create tells
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return kNotRegularFile;
    // Known also when the write below is refused: an open for nothing but
    // the attributes meets no other handle's sharing (cmd's `>` shares no
    // writing), and the caller still sees which file of the run it is.
    target.identity = identityOfPath(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return systemError(GetLastError());
    bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) return kNotRegularFile;
    target.exists = true;
    std::string final;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && finalPath(wide, final))
        target.path = final;
    return 0;
}

FILE* createNew(const std::string& path, int& error) {
    HANDLE h = CreateFileW(windowsPath(path.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST : systemError(code);
        return nullptr;
    }
    int fd = _open_osfhandle(intptr_t(h), _O_RDWR | _O_BINARY);
    if (fd == -1) {
        error = errno != 0 ? errno : EMFILE;
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "w+b");
    if (f == nullptr) {
        error = errno != 0 ? errno : EMFILE;
        _close(fd);
    }
    return f;
}

unsigned long processId() { return GetCurrentProcessId(); }

int renameOver(const std::string& from, const std::string& to) {
    if (MoveFileExW(windowsPath(from.c_str()).c_str(), windowsPath(to.c_str()).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return systemError(GetLastError());
}

void removePath(const std::string& path) { DeleteFileW(windowsPath(path.c_str()).c_str()); }

#else

// Where a write through `path` lands when `path` is a symlink to a file
// that does not exist yet: the end of its chain of links.
int endOfLinks(std::string& path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(size_t(n));
        path = link[0] == '/' ? link : folderOf(path) + link;
    }
    return ELOOP;
}

int examine(const char* path, OutputTarget& target) {
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT) return errno;
        if (target.path.back() == '/') return EISDIR;  // as opening "nodir/" for writing says
        return endOfLinks(target.path);
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
    // The write permission, as a shell's `>` meets it (a read-only file,
    // an immutable one, a read-only file system); nothing is changed.
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    target.exists = true;
    target.identity = {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
    target.mode = uint32_t(st.st_mode & 07777);
    target.owner = uint32_t(st.st_uid);
    target.group = uint32_t(st.st_gid);
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real == nullptr) return errno;
        target.path = real;
        std::free(real);
    }
    return 0;
}

FILE* createNew(const std::string& path, int& error) {
    // 0666 less the umask: the mode of a plain create.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    FILE* f = fdopen(fd, "w+b");
    if (f == nullptr) {
        error = errno;
        close(fd);
        unlink(path.c_str());
    }
    return f;
}

// The existing file's owner (where this process may give it) and mode.
void takeOver(FILE* f, const OutputTarget& target) {
    int fd = fileno(f);
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_uid != target.owner || st.st_gid != target.group)) {
        int ignored = fchown(fd, target.owner, target.group);
        (void)ignored;
    }
    fchmod(fd, mode_t(target.mode));
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

int renameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void removePath(const std::string& path) { unlink(path.c_str()); }

#endif

}  // namespace

int examineOutput(const char* path, OutputTarget& target) {
    target = OutputTarget{};
    target.path = path;
    if (target.path.empty()) return ENOENT;
    return examine(path, target);
}

Replacement::~Replacement() { discard(); }

int Replacement::create(const OutputTarget& target, const char* tag, const char* shownPath) {
    discard();
    target_ = target.path;
    int error = EEXIST;
    // An interrupt finds the file either not made yet or armed for removal.
    holdInterrupts();
    for (int attempt = 0; attempt < kMostTries && error == EEXIST; ++attempt) {
        temporary_ = temporaryName(target_, tag, processId(), attempt);
        error = 0;
        stream_ = createNew(temporary_, error);
    }
    if (stream_ != nullptr) {
        pending_ = true;
        armInterruptCleanup(temporary_.c_str(), shownPath);
    }
    releaseInterrupts();
    if (stream_ == nullptr) return error;
#ifndef _WIN32
    if (target.exists) takeOver(stream_, target);
#endif
    return 0;
}

int Replacement::closeStream() {
    if (stream_ == nullptr) return 0;
    int error = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) error = lastStreamError();
    if (std::fclose(stream_) != 0 && error == 0) error = lastStreamError();
    stream_ = nullptr;
    return error;
}

int Replacement::reopen() {
    closeStream();
    // Not made again after an interrupt's cleanup has removed it.
    holdInterrupts();
    OpenedStream opened = createRemovableFile(temporary_.c_str());
    stream_ = opened.stream;
    releaseInterrupts();
    return opened.error;
}

int Replacement::commit() {
    int error = closeStream();
    if (error != 0) {
        discard();
        return error;
    }
    // An interrupt now finds the file either still to be renamed or in place.
    holdInterrupts();
    error = renameOver(temporary_, target_);
    if (error == 0) pending_ = false;
    disarmInterruptCleanup();
    releaseInterrupts();
    discard();
    return error;
}

void Replacement::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!pending_) return;
    disarmInterruptCleanup();
    removePath(temporary_);
    pending_ = false;
}

}  // namespace quorvander
