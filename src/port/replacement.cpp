#include "port/replacement.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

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
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace quorvander {
namespace {

constexpr size_t kLongestName = 255;  // bytes of one path component, as most file systems allow
// Names taken by other files are passed over: the first few by number,
// then by chance, so that names planted ahead cannot stop a run.
constexpr int kNumberedTries = 10;
constexpr int kMostTries = 1000;

// The separator stays on the folder, so that folder and name join again without one: "out/a.txt"
// gives "out/", and "a.txt" gives an empty string.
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

uint64_t chanceNumber() {
    static thread_local std::mt19937_64 numbers = [] {
        uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= uint64_t(device()) << 32 | device();
        } catch (...) {
        }
        return std::mt19937_64(seed);
    }();
    return numbers();
}

// The name of try `attempt`: "NAME.TAG-unfinished-PID", or
// "TAG-unfinished-PID" where that would be too long a name; a try after the
// first gets a number of its own.
std::string temporaryName(const std::string& target, const std::string& tag, unsigned long pid, int attempt) {
    std::string suffix = tag + "-unfinished-" + std::to_string(pid);
    if (attempt > 0) suffix += '-';
    if (attempt > 0 && attempt < kNumberedTries) suffix += std::to_string(attempt);
    if (attempt >= kNumberedTries) suffix += std::to_string(chanceNumber() % 1000000000000ull);
    std::string name = nameOf(target);
    return name.size() + 1 + suffix.size() <= kLongestName ? name + '.' + suffix : suffix;
}

#ifdef _WIN32

int systemError(DWORD code) { return kSystemErrorFlag | int(code & ~DWORD(kSystemErrorFlag)); }

// The path of the file itself, with the links on the way resolved.
bool finalPath(const std::wstring& wide, std::string& path) {
    // Access 0 asks for no reading or writing, only for a handle to query. The open follows links,
    // so the handle is that of the file at their end.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring final(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    // A buffer that is too small gives the size needed instead of a path, hence the second test.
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

// The old file's access rules, for the new file to have no wider ones; none
// (the folder's, as for a new file) where they cannot be read.
std::vector<char> accessRulesOf(const OutputTarget& target) {
    std::vector<char> rules;
    if (!target.exists) return rules;
    std::wstring wide = windowsPath(target.path.c_str());
    DWORD needed = 0;
    GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return rules;
    rules.resize(needed);
    if (!GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, rules.data(), needed, &needed))
        rules.clear();
    return rules;
}

// The file is opened sharing delete, so that an interrupt's cleanup can
// remove it while it is open.
FILE* createNew(const std::string& path, std::vector<char>& rules, int& error) {
    SECURITY_ATTRIBUTES security = {sizeof security, rules.empty() ? nullptr : rules.data(), FALSE};
    HANDLE h = CreateFileW(windowsPath(path.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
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

int truncateToStart(FILE* f) { return _chsize_s(_fileno(f), 0) == 0 ? 0 : errno; }

int renameOver(const std::string& from, const std::string& to) {
    if (MoveFileExW(windowsPath(from.c_str()).c_str(), windowsPath(to.c_str()).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return systemError(GetLastError());
}

int removePath(const std::string& path) {
    return DeleteFileW(windowsPath(path.c_str()).c_str()) ? 0 : systemError(GetLastError());
}

#else

// Where a write through `path` lands when `path` is a symlink to a file
// that does not exist yet: the end of its chain of links.
int endOfLinks(std::string& path) {
    // The limit ends a chain that runs in a circle, which then gives ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        // A name that does not exist is the end looked for, so ENOENT is success here.
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(size_t(n));
        // A relative link counts from the folder the link is in: "out/a" pointing to "b/c" leads
        // to "out/b/c".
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
    // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions, and
    // drops the file type.
    target.mode = uint32_t(st.st_mode & 07777);
    target.owner = uint32_t(st.st_uid);
    target.group = uint32_t(st.st_gid);
    struct stat link;
    // stat has followed the links, so lstat is needed to see whether the path itself is one. The
    // rename must then go to the real file, or it would replace the link.
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real == nullptr) return errno;
        target.path = real;
        std::free(real);
    }
    return 0;
}

FILE* streamOf(int fd, int& error) {
    FILE* f = fdopen(fd, "w+b");
    if (f == nullptr) {
        error = errno;
        close(fd);
    }
    return f;
}

// An unnamed file in `folder`, or nullptr where the file system makes none
// or the commit could not give it a name (linkat needs /proc/self/fd, or
// the privilege to link any descriptor).
FILE* createUnnamed(int folder, int& error) {
#ifdef O_TMPFILE
    if (geteuid() != 0 && access("/proc/self/fd", X_OK) != 0) return nullptr;
    int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return streamOf(fd, error);
#endif
    (void)folder;
    (void)error;
    return nullptr;
}

// A new file of that name, made here and now: never one that exists, nor
// one at the end of a link.
FILE* createNamed(int folder, const std::string& name, int& error) {
    int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    FILE* f = streamOf(fd, error);
    if (f == nullptr) unlinkat(folder, name.c_str(), 0);
    return f;
}

// Names the unnamed file `fd` in `folder`; EEXIST where that name is taken.
int linkUnnamed(int fd, int folder, const std::string& name) {
    if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The mode of a plain create: 0666 less the umask, or, in a folder with a
// default ACL, which takes the umask's place, 0666.
uint32_t plainCreateMode(const std::string& folder) {
    mode_t mask = umask(0);
    umask(mask);
    std::string where = folder.empty() ? "." : folder;
    if (getxattr(where.c_str(), "system.posix_acl_default", nullptr, 0) > 0) return 0666;
    return uint32_t(0666 & ~mask);
}

bool sameFileAt(int folder, const std::string& name, int fd) {
    struct stat named, open;
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The mode bits an access ACL leaves for the owning group where the ACL
// itself is not kept: the group's own entry within the mask.
uint32_t modeWithoutAcl(uint32_t mode, const std::string& acl) {
    constexpr uint16_t kGroupObject = 0x04, kMask = 0x10;
    uint32_t group = 7, mask = 7;
    for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
        uint16_t tag, perm;
        std::memcpy(&tag, acl.data() + at, 2);
        std::memcpy(&perm, acl.data() + at + 2, 2);
        if (tag == kGroupObject) group = perm & 7u;
        if (tag == kMask) mask = perm & 7u;
    }
    return (mode & ~070u) | ((group & mask & (mode >> 3)) << 3);
}

std::string attributeValue(ssize_t (*get)(const char*, const char*, void*, size_t), const char* path,
                           const char* name, bool& read) {
    std::string value;
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t n = get(path, name, nullptr, 0);
        if (n < 0) break;
        value.resize(size_t(n));
        n = get(path, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(size_t(n));
            read = true;
            return value;
        }
        if (errno != ERANGE) break;
    }
    read = false;
    return value;
}

std::vector<std::string> attributeNames(const char* path) {
    std::vector<std::string> names;
    ssize_t n = llistxattr(path, nullptr, 0);
    if (n <= 0) return names;
    std::string list(size_t(n), '\0');
    n = llistxattr(path, list.data(), list.size());
    for (size_t at = 0; n > 0 && at < size_t(n); at += std::strlen(list.c_str() + at) + 1)
        if (list[at] != '\0') names.emplace_back(list.c_str() + at);
    return names;
}

// Copies the old file's extended attributes to `fd`: "NAME: reason" for
// each that could not be given. An ACL that is not kept narrows the mode.
void copyAttributes(const OutputTarget& target, int fd, std::vector<std::string>& notKept) {
    const char* path = target.path.c_str();
    for (const std::string& name : attributeNames(path)) {
        bool read = false;
        std::string value = attributeValue(lgetxattr, path, name.c_str(), read);
        if (!read) continue;  // gone since it was listed
        std::string now(value.size(), '\0');
        ssize_t had = fgetxattr(fd, name.c_str(), now.data(), now.size());
        if (had == ssize_t(value.size()) && now == value) continue;  // the system gave it already
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
        std::string item = name + ": " + std::strerror(errno);
        if (name == "system.posix_acl_access") {
            fchmod(fd, mode_t(modeWithoutAcl(target.mode, value)));
            item += " (its mode gives no one more than that ACL did)";
        }
        notKept.push_back(item);
    }
}

// The old file's owner (where this process may give it), mode and
// extended attributes; a new file's plain mode.
void takeOver(int fd, const OutputTarget& target, uint32_t newMode, std::vector<std::string>& notKept) {
    if (!target.exists) {
        fchmod(fd, mode_t(newMode));
        return;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_uid != target.owner || st.st_gid != target.group)) {
        int ignored = fchown(fd, target.owner, target.group);
        (void)ignored;
    }
    fchmod(fd, mode_t(target.mode));
    copyAttributes(target, fd, notKept);
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

int truncateToStart(FILE* f) { return ftruncate(fileno(f), 0) == 0 ? 0 : errno; }

#endif

}  // namespace

int examineOutput(const char* path, OutputTarget& target) {
    target = OutputTarget{};
    target.path = path;
    // Tested before examine, which may look at the path's last character.
    if (target.path.empty()) return ENOENT;
    return examine(path, target);
}

Replacement::~Replacement() { discard(); }

int Replacement::finishWriting() {
    // Once read, the file holds what was written, whatever its reads met.
    if (stream_ == nullptr || reading_) return 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) return lastStreamError();
    return 0;
}

int Replacement::rewindForReading() {
    if (int error = finishWriting(); error != 0) return error;
    reading_ = true;
    return std::fseek(stream_, 0, SEEK_SET) == 0 ? 0 : errno;
}

int Replacement::empty() {
    if (int error = finishWriting(); error != 0) return error;
    if (int error = truncateToStart(stream_); error != 0) return error;
    std::clearerr(stream_);
    reading_ = false;
    return std::fseek(stream_, 0, SEEK_SET) == 0 ? 0 : errno;
}

#ifdef _WIN32

int Replacement::create(const OutputTarget& target, const char* tag, const char* shownPath) {
    discard();
    target_ = target;
    tag_ = tag;
    std::vector<char> rules = accessRulesOf(target);
    int error = EEXIST;
    // An interrupt finds the file either not made yet or armed for removal.
    holdInterrupts();
    for (int attempt = 0; attempt < kMostTries && error == EEXIST; ++attempt) {
        temporary_ = folderOf(target.path) + temporaryName(target.path, tag_, processId(), attempt);
        error = 0;
        stream_ = createNew(temporary_, rules, error);
    }
    if (stream_ != nullptr) {
        pending_ = true;
        armInterruptCleanup(temporary_.c_str(), shownPath);
    }
    releaseInterrupts();
    return stream_ == nullptr ? error : 0;
}

int Replacement::nameAndRename() {
    if (stream_ == nullptr) return EBADF;
    int error = finishWriting();
    if (std::fclose(stream_) != 0 && error == 0) error = lastStreamError();
    stream_ = nullptr;
    if (error != 0) return error;
    return renameOver(temporary_, target_.path);
}

int Replacement::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!pending_) return 0;
    disarmInterruptCleanup();
    pending_ = false;
    removalError_ = removePath(temporary_);
    return removalError_;
}

#else

int Replacement::create(const OutputTarget& target, const char* tag, const char* shownPath) {
    discard();
    target_ = target;
    tag_ = tag;
    std::string folder = folderOf(target.path);
    folder_ = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return errno;
    newMode_ = plainCreateMode(folder);
    int error = 0;
    // An interrupt finds the file either not made yet or armed for removal.
    holdInterrupts();
    stream_ = createUnnamed(folder_, error);
    unnamed_ = stream_ != nullptr;
    temporary_.clear();
    error = stream_ == nullptr ? EEXIST : 0;
    for (int attempt = 0; stream_ == nullptr && attempt < kMostTries && error == EEXIST; ++attempt) {
        std::string name = temporaryName(target.path, tag_, processId(), attempt);
        stream_ = createNamed(folder_, name, error);
        if (stream_ != nullptr) temporary_ = folder + name;
    }
    if (stream_ != nullptr) {
        pending_ = true;
        armInterruptCleanup(temporary_.c_str(), shownPath);
    }
    releaseInterrupts();
    return stream_ == nullptr ? error : 0;
}

// Under held interrupts: an unnamed file gets its name; a named one is
// renamed only while its name still names it.
int Replacement::nameAndRename() {
    if (stream_ == nullptr) return EBADF;
    if (int error = finishWriting(); error != 0) return error;
    int fd = fileno(stream_);
    takeOver(fd, target_, newMode_, notKept_);
    std::string folder = folderOf(target_.path), name = nameOf(temporary_);
    for (int attempt = 0; unnamed_ && attempt < kMostTries; ++attempt) {
        name = temporaryName(target_.path, tag_, processId(), attempt);
        int error = linkUnnamed(fd, folder_, name);
        if (error == EEXIST) continue;
        if (error != 0) return error;
        temporary_ = folder + name;  // removed by discard, within the same held interrupts
        unnamed_ = false;
    }
    if (unnamed_) return EEXIST;
    if (!sameFileAt(folder_, name, fd)) {
        pending_ = false;  // what has the name now is not ours to remove
        return kReplacedMeanwhile;
    }
    if (renameat(folder_, name.c_str(), folder_, nameOf(target_.path).c_str()) != 0) return errno;
    pending_ = false;
    return 0;
}

int Replacement::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    int error = 0;
    if (pending_) disarmInterruptCleanup();
    if (pending_ && !unnamed_)
        error = unlinkat(folder_, nameOf(temporary_).c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    pending_ = false;
    unnamed_ = false;
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
    if (error != 0) removalError_ = error;
    return error;
}

#endif

int Replacement::commit() {
    // An interrupt now finds the file either still to be renamed or in place.
    holdInterrupts();
    int error = nameAndRename();
    if (error == 0) pending_ = false;
    disarmInterruptCleanup();
    discard();
    releaseInterrupts();
    return error;
}

}  // namespace quorvander
