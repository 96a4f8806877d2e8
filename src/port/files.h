// Files opened by path, and the reasons of the failures.
//
// A path is the bytes the program was given, on the command line or in the
// file list. Linux hands them to the system as they are. Windows takes them
// as UTF-8 when they are valid UTF-8 and in the ANSI code page otherwise,
// and opens the wide path in its \\?\ form (wide_path.h), so that names
// outside the code page open, reserved device names with an extension
// (aux.c, con.txt) are files, and long paths work.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvander {

// The failures that `int error` fields carry: an errno value (EISDIR for a
// directory), kNotRegularFile, or on Windows a system error code as
// GetLastError gives it, with kSystemErrorFlag set.
constexpr int kNotRegularFile = -1;  // a FIFO, a device
constexpr int kReplacedMeanwhile = -2;  // a temporary file's name names another file now
constexpr int kSystemErrorFlag = 1 << 30;

// The reason of a failure in words, for standard error: the system's own,
// but "Is a directory" and "not a regular file".
std::string reasonOf(int error);

// What tells one file from another whatever path names it: the device and
// the file's number on it (on Windows the volume's serial number and the
// file index). Two paths name the same file when both are known and equal.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool known = false;
};

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

// The identity of an open stream's file; unknown when the system cannot tell.
FileIdentity identityOf(FILE* stream);

// The identity of the file at `path`, symlinks followed; unknown when
// there is none.
FileIdentity identityOfPath(const char* path);

// Whether standard output or standard error goes to `file`.
bool isConsoleOutput(const FileIdentity& file);

// The failure of the stream write, flush or close that has just failed, in
// the form of the `int error` fields: on Windows the system's own code where
// the C runtime kept it, and a write of which the system took only some
// bytes as the full disk it is ("There is not enough space on the disk.");
// else errno.
int lastStreamError();

struct OpenedStream {
    FILE* stream = nullptr;
    int error = 0;  // why the stream is nullptr
};

// std::fopen with the path taken as above.
OpenedStream openStream(const char* path, const char* mode);

// A file opened for reading, with its size at the time it was opened.
struct OpenedFile {
    FILE* stream = nullptr;  // nullptr: missing, unreadable or not a regular file
    int64_t size = -1;
    int error = 0;  // why the stream is nullptr
    FileIdentity identity;
};

// Opens a regular file for reading ("rb"). The path is looked at before it
// is opened, so that no device is opened, and the file is opened without
// waiting (on Linux O_NONBLOCK: a FIFO put in its place meanwhile waits for
// no writer); the open file is looked at again, which refuses what is not
// a regular file and gives the size.
// With `comparedWith`, the identity is left unknown when it cannot be that
// one: on Windows the whole identity costs a look at the volume.
OpenedFile openRegularFile(const char* path, const FileIdentity* comparedWith = nullptr);

// Opens the file list: "-" is standard input, taken in binary mode; a
// regular file, and on Linux a FIFO (a pipe given by path, such as
// /dev/stdin or a process substitution) or a socket. Directories and
// devices are refused. A FIFO's open waits for its writer, as it should.
// A stream without a size (size -1) is to be read to its end.
OpenedFile openFileList(const char* path);

// The working directory, as bytes of the form the paths above take.
std::string workingDirectory();

// Whether `path` is taken from the working directory (on Windows also a
// drive-relative C:a; a rooted \a is not).
bool isRelativePath(const char* path);

// Puts `from` in the place of `to`, which may exist; 0, or why it failed.
int replaceFile(const char* from, const char* to);

// Removes a file; 0, or why it failed.
int removeFile(const char* path);

#ifdef _WIN32
// The wide path that the calls above open for `path`.
std::wstring windowsPath(const char* path);

// The UTF-8 of a wide string; an unpaired surrogate becomes U+FFFD.
std::string utf8Of(std::wstring_view wide);
#endif

}  // namespace quorvander
