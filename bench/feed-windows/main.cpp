// feed-windows: the floor for the Windows program on a file list. On one
// thread it opens, measures and reads every listed file the way the
// program's one-thread scan does (an unbuffered "rb" stream, the size from
// the open file, 98,304-byte reads) and prints nothing but the bytes read.
//
//   feed-windows LIST
//
// The list is read as the program reads it: LF ends a line, CR is dropped, a
// last line without LF is not taken, empty lines and lines of more than 255
// characters are skipped.
//
// Built with the program's toolchain, static:
//   x86_64-w64-mingw32-g++-posix -O2 -static -o feed-windows.exe main.cpp
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace {

constexpr size_t kBlock = 98304;
char block[kBlock];

// Adds the file's bytes to `total`; false when it cannot be opened, measured
// or read to its size.
bool readFile(const char* path, unsigned long long& total) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    struct _stat64 st;
    bool ok = _fstat64(_fileno(f), &st) == 0;
    for (long long left = ok ? st.st_size : 0; left > 0;) {
        size_t want = left > (long long)kBlock ? kBlock : size_t(left);
        size_t got = std::fread(block, 1, want, f);
        if (got == 0) {
            ok = false;
            break;
        }
        total += got;
        left -= (long long)got;
    }
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: feed-windows LIST\n");
        return 2;
    }
    FILE* list = std::fopen(argv[1], "rb");
    if (list == nullptr) {
        std::fprintf(stderr, "feed-windows: cannot open %s\n", argv[1]);
        return 1;
    }
    unsigned long long total = 0;
    std::string path;
    bool tooLong = false;
    for (int c; (c = std::getc(list)) != EOF;) {
        if (c == '\r') continue;
        if (c != '\n') {
            if (path.size() < 255) path.push_back(char(c));
            else tooLong = true;
            continue;
        }
        if (!path.empty() && !tooLong && !readFile(path.c_str(), total)) {
            std::fprintf(stderr, "feed-windows: cannot read %s\n", path.c_str());
            return 1;
        }
        path.clear();
        tooLong = false;
    }
    std::fclose(list);
    std::printf("%llu\n", total);
    return 0;
}
