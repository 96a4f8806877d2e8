// The few places where Linux and Windows differ: 64-bit seek and tell on
// stdio streams, and the size of an open regular file.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quorvander {

inline int seek64(FILE* f, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, offset, whence);
#else
    static_assert(sizeof(off_t) == 8, "build with 64-bit off_t");
    return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

inline int64_t tell64(FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<int64_t>(ftello(f));
#endif
}

// The errno-style code of a path that names no regular file (a FIFO, a
// device); a directory gives EISDIR.
constexpr int kNotRegularFile = -1;

// The system's reason for an errno-style code.
inline const char* reasonOf(int error) {
    return error == kNotRegularFile ? "not a regular file" : std::strerror(error);
}

// A file opened for reading, with its size at the time it was opened.
struct OpenedFile {
    FILE* stream = nullptr;  // nullptr: missing, unreadable or not a regular file
    int64_t size = -1;
    int error = 0;  // why the stream is nullptr
};

// The size of an open regular file; -1 for directories, FIFOs and devices,
// which open fine but have no size to scan.
inline int64_t regularFileSize(FILE* f) {
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
#else
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
#endif
    return st.st_size < 0 ? -1 : int64_t(st.st_size);
}

// Opens a regular file for reading. The path is looked at before it is
// opened, since opening a FIFO blocks until a writer comes, and the open
// stream is looked at again afterwards; that look also gives the size.
inline OpenedFile openRegularFile(const char* path) {
#ifdef _WIN32
    struct _stat64 st;
    if (_stat64(path, &st) != 0) return {nullptr, -1, errno};
    bool directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    bool regular = (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    if (stat(path, &st) != 0) return {nullptr, -1, errno};
    bool directory = S_ISDIR(st.st_mode);
    bool regular = S_ISREG(st.st_mode);
#endif
    if (!regular) return {nullptr, -1, directory ? EISDIR : kNotRegularFile};
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return {nullptr, -1, errno};
    int64_t size = regularFileSize(f);
    if (size < 0) {
        std::fclose(f);
        return {nullptr, -1, kNotRegularFile};
    }
    return {f, size, 0};
}

// A file list opened for reading: a regular file with its size, or a
// stream to be read to its end (standard input, a FIFO, a socket).
struct OpenedList {
    OpenedFile file;          // size -1 when toItsEnd
    bool toItsEnd = false;
};

// Opens the file list: "-" is standard input, taken in binary mode; a
// regular file, a FIFO (a pipe given by path, such as /dev/stdin or a
// process substitution) or a socket open as they are. Directories and
// devices are refused. A FIFO's open waits for its writer, as it should.
inline OpenedList openFileList(const char* path) {
    if (std::strcmp(path, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return {{stdin, -1, 0}, true};
    }
#ifndef _WIN32
    struct stat st;
    if (stat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        FILE* f = std::fopen(path, "rb");
        if (f == nullptr) return {{nullptr, -1, errno}, false};
        return {{f, -1, 0}, true};
    }
#endif
    return {openRegularFile(path), false};
}

// Seeks to the end, takes the position as the size and seeks back.
// Returns -1 when the stream cannot be measured.
inline int64_t measureSize(FILE* f) {
    if (seek64(f, 0, SEEK_END) != 0) return -1;
    int64_t size = tell64(f);
    if (seek64(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace quorvander
