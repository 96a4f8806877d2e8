// 64-bit seek and tell on stdio streams, which Linux and Windows spell
// differently; the opening of files by path is in files.h.
#pragma once
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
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

// The size of the file open as `f`, from the system; -1 when it has none.
inline int64_t openFileSize(FILE* f) {
#ifdef _WIN32
    return _filelengthi64(_fileno(f));
#else
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : -1;
#endif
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
