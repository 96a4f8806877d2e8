#include "port/files.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "port/wide_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace quorvander {
namespace {

#ifndef _WIN32

// An open file with its size and identity, from one look at it; directories,
// FIFOs and devices open fine but have no size to scan, and are closed.
OpenedFile measured(FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        std::fclose(f);
        return {nullptr, -1, kNotRegularFile, {}};
    }
    return {f, int64_t(st.st_size), 0, {uint64_t(st.st_dev), uint64_t(st.st_ino), true}};
}

#endif

#ifdef _WIN32

int systemError(DWORD code) { return kSystemErrorFlag | int(code & ~DWORD(kSystemErrorFlag)); }

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
}

std::u16string unitsOf(const std::wstring& wide) { return std::u16string(wide.begin(), wide.end()); }

std::u16string ansiUnits(std::string_view bytes) {
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), n);
    return unitsOf(wide);
}

std::u16string currentDirectory() {
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetCurrentDirectoryW(DWORD(wide.size()), wide.data());
        if (n == 0) return {};
        if (n < wide.size()) {
            wide.resize(n);
            return unitsOf(wide);
        }
        wide.resize(n);  // too small: n counts the terminator
    }
}

// The C runtime keeps the system's code of a failed call in _doserrno;
// a failure of its own (a bad mode, no stream left) has only errno.
FILE* wideOpen(const std::wstring& path, const char* mode, int& error) {
    std::wstring wideMode(mode, mode + std::strlen(mode));
    _doserrno = 0;
    errno = 0;
    FILE* f = _wfopen(path.c_str(), wideMode.c_str());
    if (f == nullptr) error = _doserrno != 0 ? systemError(DWORD(_doserrno)) : errno;
    // A C runtime out of streams may say nothing at all.
    if (f == nullptr && error == 0) error = EMFILE;
    return f;
}

// The stream of an open handle, which it then owns; a C runtime out of
// descriptors or streams may say nothing at all.
FILE* streamOf(HANDLE h, int flags, const char* mode, int& error) {
    errno = 0;
    int fd = _open_osfhandle(intptr_t(h), flags | _O_BINARY);
    if (fd == -1) {
        error = errno != 0 ? errno : EMFILE;
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, mode);
    if (f == nullptr) {
        error = errno != 0 ? errno : EMFILE;
        _close(fd);
    }
    return f;
}

std::string systemReason(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string reason = n == 0 ? std::string() : utf8Of(std::wstring_view(text, n));
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && std::strchr(" \t\r\n.", reason.back()) != nullptr) reason.pop_back();
    return reason.empty() ? "system error " + std::to_string(code) : reason;
}

#endif

}  // namespace

#ifdef _WIN32

FileIdentity identityOf(FILE* stream) {
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return {};
    return identityFrom(info);
}

FileIdentity identityOfPath(const char* path) {
    HANDLE h = CreateFileW(windowsPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return known ? identityFrom(info) : FileIdentity{};
}

// A write of which the system took only some bytes (a full disk, a quota)
// leaves the C runtime no system code: msvcrt says ENOSPC and Wine's EINVAL,
// which would read "Invalid argument". Either is a stream of ours that had
// no room left, so the system's words for that are given.
int lastStreamError() {
    DWORD code = DWORD(_doserrno);
    int error = errno;
    _doserrno = 0;  // so that a later failure does not find this one
    if (code != 0) return systemError(code);
    if (error == ENOSPC || error == EINVAL) return systemError(ERROR_DISK_FULL);
    return error;
}

#else

FileIdentity identityOf(FILE* stream) {
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
}

FileIdentity identityOfPath(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
}

int lastStreamError() { return errno; }

#endif

std::string reasonOf(int error) {
    if (error == kNotRegularFile) return "not a regular file";
    if (error == kReplacedMeanwhile) return "its temporary file was replaced by another file while it was written";
    if (error == EISDIR) return "Is a directory";
#ifdef _WIN32
    if ((error & kSystemErrorFlag) != 0) return systemReason(DWORD(error & ~kSystemErrorFlag));
    // The C runtime's text for it is not the system's.
    if (error == ENOSPC) return systemReason(ERROR_DISK_FULL);
#endif
    return std::strerror(error);
}

#ifdef _WIN32

std::string utf8Of(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::wstring windowsPath(const char* path) {
    std::string_view bytes(path);
    std::optional<std::u16string> utf8 = decodeUtf8(bytes);
    std::u16string units = utf8 ? std::move(*utf8) : ansiUnits(bytes);
    std::u16string extended = extendedPath(units, currentDirectory());
    return std::wstring(extended.begin(), extended.end());
}

OpenedStream openStream(const char* path, const char* mode) {
    OpenedStream opened;
    opened.stream = wideOpen(windowsPath(path), mode, opened.error);
    return opened;
}

// Only a path that is not a drive's or a share's can name a device (\\.\COM1);
// it is looked at before it is opened, since opening a device may wait.
bool mayNameDevice(const std::wstring& wide) {
    bool share = wide.compare(0, 8, L"\\\\?\\UNC\\") == 0;
    bool drive = wide.size() >= 7 && wide.compare(0, 4, L"\\\\?\\") == 0 && wide[5] == L':' &&
                 wide[6] == L'\\';
    return !share && !drive;
}

// Why the file at `wide` did not open for reading: a directory does not
// open as a file at all.
int whyNotOpened(const std::wstring& wide, DWORD code) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    return systemError(code);
}

// The file's number on its volume, which the system keeps with the open
// file; the volume's serial number takes a look of its own at the volume.
bool fileIndexOf(HANDLE h, uint64_t& index) {
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (NtQueryInformationFile(h, &status, &internal, sizeof internal, FileInternalInformation) != 0)
        return false;
    index = uint64_t(internal.IndexNumber.QuadPart);
    return true;
}

FileIdentity identityOfHandle(HANDLE h, const FileIdentity* comparedWith) {
    uint64_t index;
    if (comparedWith != nullptr && (!comparedWith->known || !fileIndexOf(h, index) || index != comparedWith->file))
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) ? identityFrom(info) : FileIdentity{};
}

// Opened as _wfopen opens "rb".
OpenedFile openRegularFile(const char* path, const FileIdentity* comparedWith) {
    std::wstring wide = windowsPath(path);
    if (mayNameDevice(wide)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
            return {nullptr, -1, systemError(GetLastError()), {}};
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {nullptr, -1, EISDIR, {}};
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return {nullptr, -1, kNotRegularFile, {}};
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {nullptr, -1, whyNotOpened(wide, GetLastError()), {}};
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        CloseHandle(h);
        return {nullptr, -1, kNotRegularFile, {}};
    }
    FileIdentity identity = identityOfHandle(h, comparedWith);
    int error = 0;
    FILE* f = streamOf(h, _O_RDONLY, "rb", error);
    if (f == nullptr) return {nullptr, -1, error, {}};
    return {f, int64_t(size.QuadPart), 0, identity};
}

// Wine tells the file index, but not the volume, of the handle that a Unix
// shell's redirection gives: the index alone is compared then.
bool writesTo(DWORD which, const FileIdentity& file) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !file.known) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) return sameFile(identityFrom(info), file);
    uint64_t index;
    return GetFileType(h) == FILE_TYPE_DISK && fileIndexOf(h, index) && index == file.file;
}

bool isConsoleOutput(const FileIdentity& file) {
    return writesTo(STD_OUTPUT_HANDLE, file) || writesTo(STD_ERROR_HANDLE, file);
}

#else

bool isConsoleOutput(const FileIdentity& file) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        if (fstat(fd, &st) == 0 && sameFile({uint64_t(st.st_dev), uint64_t(st.st_ino), true}, file)) return true;
    }
    return false;
}

OpenedStream openStream(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    return {f, f == nullptr ? errno : 0};
}

// A device is refused before it is opened. The path may name another file
// by the time it is opened, a FIFO that would wait for a writer: it is
// opened without waiting and refused on what the descriptor is. A regular
// file then has O_NONBLOCK cleared, so that no filesystem reads it
// differently for it.
OpenedFile openRegularFile(const char* path, const FileIdentity*) {
    struct stat st;
    if (stat(path, &st) != 0) return {nullptr, -1, errno, {}};
    if (!S_ISREG(st.st_mode)) return {nullptr, -1, S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile, {}};
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, -1, errno, {}};
    FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        int error = errno;
        close(fd);
        return {nullptr, -1, error, {}};
    }
    OpenedFile opened = measured(f);
    if (opened.stream != nullptr) fcntl(fd, F_SETFL, 0);
    return opened;
}

#endif

#ifdef _WIN32

int replaceFile(const char* from, const char* to) {
    if (MoveFileExW(windowsPath(from).c_str(), windowsPath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    return systemError(GetLastError());
}

int removeFile(const char* path) {
    return DeleteFileW(windowsPath(path).c_str()) ? 0 : systemError(GetLastError());
}

#else

int replaceFile(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

int removeFile(const char* path) { return std::remove(path) == 0 ? 0 : errno; }

#endif

#ifdef _WIN32

std::string workingDirectory() {
    std::u16string units = currentDirectory();
    return utf8Of(std::wstring(units.begin(), units.end()));
}

bool isRelativePath(const char* path) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (separator(path[0])) return false;
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
    return !(drive && separator(path[2]));
}

#else

std::string workingDirectory() {
    std::string path(4096, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

bool isRelativePath(const char* path) { return path[0] != '/'; }

#endif

OpenedFile openFileList(const char* path) {
    if (std::strcmp(path, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return {stdin, -1, 0, identityOf(stdin)};
    }
#ifndef _WIN32
    struct stat st;
    if (stat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        OpenedStream opened = openStream(path, "rb");
        return {opened.stream, -1, opened.error, opened.stream ? identityOf(opened.stream) : FileIdentity{}};
    }
#endif
    return openRegularFile(path);
}

}  // namespace quorvander
