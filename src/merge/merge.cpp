#include "merge/merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>

#include "port/files.h"
#include "port/replacement.h"

namespace quorvander {
namespace {

constexpr size_t kBlockBytes = 1 << 16;
constexpr uint8_t kLongestWord = 31;

struct Word {
    char letters[kLongestWord];
    uint8_t length = 0;
};

// Unsigned byte order of the lines: a word sorts before the longer words it
// begins, as CR sorts below every letter.
bool before(const Word& a, const Word& b) {
    int c = std::memcmp(a.letters, b.letters, std::min(a.length, b.length));
    return c < 0 || (c == 0 && a.length < b.length);
}

struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<FILE, Closer>;

struct ListReader {
    const std::string* path = nullptr;
    Stream stream;
    std::unique_ptr<char[]> block;
    size_t at = 0;
    size_t end = 0;
    uint64_t line = 0;
    Word word;      // the line read last
    int error = 0;  // the failure of a read, kept from the moment it came
};

// The next byte, or EOF at the end of the list or at a read that failed
// (r.error tells which). After a failure nothing more is read: the bytes
// beyond it are not the list's next ones.
int nextByte(ListReader& r) {
    if (r.at == r.end) {
        if (r.error != 0) return EOF;
        r.end = std::fread(r.block.get(), 1, kBlockBytes, r.stream.get());
        r.at = 0;
        if (r.end < kBlockBytes && std::ferror(r.stream.get())) {
            r.error = lastStreamError();
            if (r.error == 0) r.error = EIO;
        }
        if (r.end == 0) return EOF;
    }
    return static_cast<unsigned char>(r.block[r.at++]);
}

MergeResult failure(MergeStatus status, const std::string& path, uint64_t line, int error) {
    MergeResult r;
    r.status = status;
    r.path = path;
    r.line = line;
    if (error != 0) r.reason = reasonOf(error);
    return r;
}

// Reads the next line into r.word. false: the list ended (`failed` stays
// Merged) or a line or the stream failed (`failed` tells which).
bool readWord(ListReader& r, MergeResult& failed) {
    int c = nextByte(r);
    if (c == EOF) {
        if (r.error != 0) failed = failure(MergeStatus::CantRead, *r.path, 0, r.error);
        return false;
    }
    ++r.line;
    Word w;
    while (c >= 'a' && c <= 'z' && w.length < kLongestWord) {
        w.letters[w.length++] = char(c);
        c = nextByte(r);
    }
    bool ended = w.length > 0 && c == '\r' && nextByte(r) == '\n';
    if (r.error != 0 && r.at == r.end) {
        failed = failure(MergeStatus::CantRead, *r.path, 0, r.error);
        return false;
    }
    if (!ended) {
        failed = failure(MergeStatus::NotAWord, *r.path, r.line, 0);
        return false;
    }
    if (r.line > 1 && !before(r.word, w)) {
        failed = failure(MergeStatus::OutOfOrder, *r.path, r.line, 0);
        return false;
    }
    r.word = w;
    return true;
}

bool openAll(const std::vector<std::string>& inputs, std::vector<ListReader>& readers,
             MergeResult& failed) {
    readers.resize(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        ListReader& r = readers[i];
        r.path = &inputs[i];
        OpenedStream opened = openStream(inputs[i].c_str(), "rb");
        r.stream.reset(opened.stream);
        if (!r.stream) {
            failed = failure(MergeStatus::CantOpen, inputs[i], 0, opened.error);
            return false;
        }
        r.block = std::make_unique<char[]>(kBlockBytes);
    }
    return true;
}

bool writeWord(FILE* out, const Word& w) {
    static constexpr char kLineEnd[2] = {'\r', '\n'};
    return std::fwrite(w.letters, 1, w.length, out) == w.length &&
           std::fwrite(kLineEnd, 1, 2, out) == 2;
}

// The k-way merge: the reader whose word is lowest is taken next, and a
// word equal to the one written last is passed over.
MergeResult mergeInto(FILE* out, const std::string& output, std::vector<ListReader>& readers) {
    auto later = [&readers](size_t a, size_t b) { return before(readers[b].word, readers[a].word); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> lowest(later);
    MergeResult failed;
    for (size_t i = 0; i < readers.size(); ++i) {
        if (readWord(readers[i], failed)) lowest.push(i);
        else if (failed.status != MergeStatus::Merged) return failed;
    }
    MergeResult merged;
    Word last;
    while (!lowest.empty()) {
        size_t i = lowest.top();
        lowest.pop();
        const Word& w = readers[i].word;
        if (merged.words == 0 || before(last, w)) {
            if (!writeWord(out, w)) return failure(MergeStatus::CantWrite, output, 0, lastStreamError());
            last = w;
            ++merged.words;
        }
        if (readWord(readers[i], failed)) lowest.push(i);
        else if (failed.status != MergeStatus::Merged) return failed;
    }
    return merged;
}

// The temporary file that is to replace `output`, created as the main
// program creates its word list: refused where a shell's `>` would refuse
// the path, and never in the place of a folder, FIFO, socket or device.
int createReplacement(const std::string& output, Replacement& replacement) {
    OutputTarget target;
    int error = examineOutput(output.c_str(), target);
    if (error == 0) error = replacement.create(target, "merging", output.c_str());
    return error;
}

}  // namespace

MergeResult mergeWordLists(const std::string& output, const std::vector<std::string>& inputs) {
    std::vector<ListReader> readers;
    MergeResult result;
    if (!openAll(inputs, readers, result)) return result;
    Replacement replacement;
    if (int error = createReplacement(output, replacement); error != 0)
        return failure(MergeStatus::CantWrite, output, 0, error);
    result = mergeInto(replacement.stream(), output, readers);
    if (result.status != MergeStatus::Merged) return result;  // the temporary file goes with `replacement`
    readers.clear();  // Windows renames nothing over a file that is open
    if (int error = replacement.commit(); error != 0) return failure(MergeStatus::CantWrite, output, 0, error);
    return result;
}

std::string describe(const MergeResult& r) {
    const std::string file = "'" + r.path + "'";
    const std::string line = file + " line " + std::to_string(r.line);
    switch (r.status) {
        case MergeStatus::Merged:
            return {};
        case MergeStatus::CantOpen:
            return "cannot open " + file + ": " + r.reason;
        case MergeStatus::CantRead:
            return "cannot read " + file + ": " + r.reason;
        case MergeStatus::NotAWord:
            return line + " is not a word of 1 to 31 letters a-z ended by CR LF";
        case MergeStatus::OutOfOrder:
            return line + " is not above the line before it: a word list is in ascending byte order without repeats";
        case MergeStatus::CantWrite:
            return "cannot write " + file + ": " + r.reason;
    }
    return {};
}

}  // namespace quorvander
