// feed: writes every file named in a file list to standard output, each
// without the letters at its very end, so that the concatenation splits into
// the same words as the files one by one do: no run of letters continues
// from one file into the next, and a run that ends a file forms no word.
//
//   feed LIST
//
// The list is read by Quorvander's own reader (ListLineReader of
// src/scan/scan.h): LF ends a line, CR is dropped, a UTF-8 byte-order mark
// at the start is dropped, empty lines are skipped and a last line without
// LF is taken. A line of more than 255 characters stops feed, as it stops
// Quorvander. Costs what cat costs: one pass, 128 KiB reads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/scan.h"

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
    FILE* stream = std::fopen(argv[1], "rb");
    if (stream == nullptr) {
        std::fprintf(stderr, "feed: cannot open %s\n", argv[1]);
        return 1;
    }
    quorvander::FileList list;
    int error = 0;
    if (!quorvander::readListToEnd(stream, list, error)) {
        std::fprintf(stderr, "feed: cannot read %s: %s\n", argv[1], std::strerror(error));
        return 1;
    }
    std::fclose(stream);
    std::vector<char> chunk(kChunk);
    std::string pending;
    quorvander::ListLineReader lines;
    bool ok = true;
    auto onPath = [&](const char* path, bool tooLong) {
        if (!ok) return;
        if (tooLong) {
            std::fprintf(stderr, "feed: line %" PRIu64 " of %s is longer than %u characters\n",
                         lines.line(), argv[1], unsigned(quorvander::kLongestPath));
            ok = false;
            return;
        }
        ok = feedFile(path, chunk, pending);
    };
    quorvander::forEachListBlock(list, [&](const uint8_t* bytes, size_t n) {
        lines.take(bytes, n, onPath);
        return ok;
    });
    if (ok) lines.finish(onPath);
    return ok ? 0 : 1;
}
