// feed: writes every file named in a file list to standard output, each
// without the letters at its very end, so that the concatenation splits into
// the same words as the files one by one do: no run of letters continues
// from one file into the next, and a run that ends a file forms no word.
//
//   feed LIST
//
// The list is read as Quorvander reads it: LF ends a line, CR is dropped, a
// last line without LF is not taken, empty lines and lines of more than 255
// characters are skipped. Costs what cat costs: one pass, 128 KiB reads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 128 * 1024;

bool isLetter(unsigned char c) { return unsigned((c | 0x20) - 'a') < 26; }

bool writeAll(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Copies one file, holding back the letter run at the end of each chunk
// until a later byte shows that the run does not end the file.
bool feedFile(const char* path, std::vector<char>& chunk, std::string& pending) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "feed: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    pending.clear();
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size_t n = size_t(got);
        size_t cut = n;
        while (cut > 0 && isLetter(static_cast<unsigned char>(chunk[cut - 1]))) --cut;
        if (cut == 0) {
            pending.append(chunk.data(), n);
            continue;
        }
        if (!pending.empty() && !writeAll(pending.data(), pending.size())) return false;
        if (!writeAll(chunk.data(), cut)) return false;
        pending.assign(chunk.data() + cut, n - cut);
    }
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: feed LIST\n");
        return 2;
    }
    FILE* list = std::fopen(argv[1], "rb");
    if (list == nullptr) {
        std::fprintf(stderr, "feed: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<char> chunk(kChunk);
    std::string pending, path;
    bool tooLong = false;
    for (int c; (c = std::getc(list)) != EOF;) {
        if (c == '\r') continue;
        if (c != '\n') {
            if (path.size() < 255) path.push_back(char(c));
            else tooLong = true;
            continue;
        }
        if (!path.empty() && !tooLong && !feedFile(path.c_str(), chunk, pending)) return 1;
        path.clear();
        tooLong = false;
    }
    return 0;
}
