#include "merge/merge.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "port/builtins.h"

#include "port/files.h"
#include "port/replacement.h"
#include "port/shown_name.h"

namespace quorvander {
namespace {

constexpr size_t kBlockBytes = 1 << 16;
constexpr size_t kWriteBytes = 1 << 20;
constexpr uint8_t kLongestWord = 31;

// A word as four big-endian numbers of its letters, zero beyond its length:
// comparing them compares the lines in unsigned byte order, a word before
// the longer words it begins (as CR sorts below every letter).
struct Word {
    uint64_t key[4] = {};
    uint8_t length = 0;
};

uint64_t bigEndianAt(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = byteSwap(v);
    return v;
}

// The word of the first `length` of the 32 bytes at p.
Word wordAt(const char* p, unsigned length) {
    Word w;
    for (unsigned k = 0; k < 4; ++k) {
        unsigned keep = length > 8 * k ? std::min(length - 8 * k, 8u) : 0;
        uint64_t mask = keep == 0 ? 0 : ~uint64_t(0) << (64 - 8 * keep);
        w.key[k] = bigEndianAt(p + 8 * k) & mask;
    }
    w.length = uint8_t(length);
    return w;
}

bool before(const Word& a, const Word& b) {
    for (int k = 0; k < 4; ++k)
        if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
    return false;
}

// How many of the 32 bytes at p, from the first, are letters a-z.
unsigned leadingLetters(const char* p) {
#if defined(QUORVANDER_SSE2)
    const __m128i a = _mm_set1_epi8('a');
    const __m128i z = _mm_set1_epi8('z' - 'a');
    uint32_t letters = 0;
    for (int half = 0; half < 2; ++half) {
        __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * half)), a);
        __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(t, z), t);
        letters |= uint32_t(_mm_movemask_epi8(in)) << (16 * half);
    }
    return letters == ~uint32_t(0) ? 32 : unsigned(std::countr_one(letters));
#else
    unsigned n = 0;
    while (n < 32 && p[n] >= 'a' && p[n] <= 'z') ++n;
    return n;
#endif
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

// The number of letters of the line at r.at when the block holds all of it
// and it is a word: the case of nearly every line, read without a check for
// the block's end; 0 for any other line.
unsigned lettersInBlock(const ListReader& r) {
    if (r.error != 0 || r.end - r.at < kLongestWord + 2u) return 0;
    const char* p = r.block.get() + r.at;
    prefetchLine(p + 256);  // 64 lists take turns: their next lines have left the cache
    unsigned n = leadingLetters(p);
    return n <= kLongestWord && p[n] == '\r' && p[n + 1] == '\n' ? n : 0;
}

// The line at r.at read byte by byte, across blocks. false: the list ended
// (`failed` stays Merged) or a line or the stream failed (`failed` tells which).
bool wordAcrossBlocks(ListReader& r, Word& w, MergeResult& failed) {
    int c = nextByte(r);
    if (c == EOF) {
        if (r.error != 0) failed = failure(MergeStatus::CantRead, *r.path, 0, r.error);
        return false;
    }
    char letters[32] = {};
    unsigned length = 0;
    while (c >= 'a' && c <= 'z' && length < kLongestWord) {
        letters[length++] = char(c);
        c = nextByte(r);
    }
    bool ended = length > 0 && c == '\r' && nextByte(r) == '\n';
    if (r.error != 0 && r.at == r.end) {
        failed = failure(MergeStatus::CantRead, *r.path, 0, r.error);
        return false;
    }
    if (!ended) {
        failed = failure(MergeStatus::NotAWord, *r.path, r.line + 1, 0);
        return false;
    }
    w = wordAt(letters, length);
    return true;
}

// Takes w as the list's next word, if it is above the one before it.
bool accept(ListReader& r, const Word& w, MergeResult& failed) {
    ++r.line;
    if (r.line > 1 && !before(r.word, w)) {
        failed = failure(MergeStatus::OutOfOrder, *r.path, r.line, 0);
        return false;
    }
    r.word = w;
    return true;
}

// Reads the next line into r.word. false: the list ended (`failed` stays
// Merged) or a line or the stream failed (`failed` tells which).
bool readWord(ListReader& r, MergeResult& failed) {
    if (unsigned n = lettersInBlock(r); n != 0) {
        // Kept apart from the word read across blocks, so that this one stays in registers.
        Word w = wordAt(r.block.get() + r.at, n);
        r.at += n + 2u;
        return accept(r, w, failed);
    }
    Word w;
    return wordAcrossBlocks(r, w, failed) && accept(r, w, failed);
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

// The merged lines, written a large block at a time.
class LineWriter {
public:
    explicit LineWriter(FILE* out) : out_(out), block_(std::make_unique<char[]>(kWriteBytes + 34)) {}

    bool put(const Word& w) {
        if (used_ >= kWriteBytes && !flush()) return false;
        char* p = block_.get() + used_;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 8; ++i) p[8 * k + i] = char(w.key[k] >> (56 - 8 * i));
        p[w.length] = '\r';
        p[w.length + 1] = '\n';
        used_ += w.length + 2u;
        return true;
    }

    bool flush() {
        bool ok = std::fwrite(block_.get(), 1, used_, out_) == used_;
        used_ = 0;
        return ok;
    }

private:
    FILE* out_;
    std::unique_ptr<char[]> block_;  // room beyond kWriteBytes for the 32 bytes of a key and CR LF
    size_t used_ = 0;
};

// A tournament over the readers' words: the reader with the lowest word
// wins (the lower index among equal words), and every inner node keeps the
// loser of its match with the first key of its word, so that a new word of
// the winner takes one match a level, mostly decided by that key without a
// branch. A reader whose list has ended has a word above every word.
class Tournament {
public:
    explicit Tournament(std::vector<const Word*> words) : words_(std::move(words)) {
        for (uint64_t& k : ended_.key) k = ~uint64_t(0);
        while (size_ < words_.size()) size_ *= 2;
        words_.resize(size_, nullptr);
        for (const Word*& w : words_)
            if (w == nullptr) w = &ended_;
        std::vector<size_t> winners(2 * size_);
        for (size_t i = 0; i < size_; ++i) winners[size_ + i] = i;
        loserKey_.resize(size_);
        loser_.resize(size_);
        for (size_t n = size_ - 1; n >= 1; --n) {
            size_t a = winners[2 * n], b = winners[2 * n + 1];
            bool aWins = wins(words_[a]->key[0], a, words_[b]->key[0], b);
            winners[n] = aWins ? a : b;
            loser_[n] = aWins ? b : a;
            loserKey_[n] = words_[loser_[n]]->key[0];
        }
        winner_ = winners[1];
    }

    // The reader whose word is lowest; false when every list has ended.
    bool lowest(size_t& reader) const {
        reader = winner_;
        return words_[winner_] != &ended_;
    }

    // The winner's next word (nullptr: its list has ended).
    void replace(const Word* word) {
        words_[winner_] = word != nullptr ? word : &ended_;
        size_t reader = winner_;
        uint64_t key = words_[reader]->key[0];
        for (size_t n = (size_ + reader) / 2; n >= 1; n /= 2) {
            size_t other = loser_[n];
            uint64_t otherKey = loserKey_[n];
            // All ones when the loser kept here wins this time: the two
            // change places by masks, as a branch would be a guess missed
            // every other match.
            uint64_t swap = uint64_t(0) - uint64_t(wins(otherKey, other, key, reader));
            loser_[n] = size_t((reader & swap) | (other & ~swap));
            loserKey_[n] = (key & swap) | (otherKey & ~swap);
            reader = size_t((other & swap) | (reader & ~swap));
            key = (otherKey & swap) | (key & ~swap);
        }
        winner_ = reader;
    }

private:
    bool wins(uint64_t aKey, size_t a, uint64_t bKey, size_t b) const {
        if (usually(aKey != bKey)) return aKey < bKey;
        const Word& x = *words_[a];
        const Word& y = *words_[b];
        for (int k = 1; k < 4; ++k)
            if (x.key[k] != y.key[k]) return x.key[k] < y.key[k];
        return a < b;
    }

    std::vector<const Word*> words_;
    std::vector<size_t> loser_;      // by inner node, from 1
    std::vector<uint64_t> loserKey_;  // the first key of the loser's word
    Word ended_;
    size_t size_ = 1;
    size_t winner_ = 0;
};

// The k-way merge: the reader whose word is lowest is taken next, and a
// word equal to the one written last is passed over.
MergeResult mergeInto(FILE* out, const std::string& output, std::vector<ListReader>& readers) {
    MergeResult failed;
    std::vector<const Word*> first(readers.size(), nullptr);
    for (size_t i = 0; i < readers.size(); ++i) {
        if (readWord(readers[i], failed)) first[i] = &readers[i].word;
        else if (failed.status != MergeStatus::Merged) return failed;
    }
    Tournament tournament(std::move(first));
    LineWriter writer(out);
    MergeResult merged;
    Word last;
    size_t i = 0;
    while (tournament.lowest(i)) {
        const Word& w = readers[i].word;
        if (merged.words == 0 || before(last, w)) {
            if (!writer.put(w)) return failure(MergeStatus::CantWrite, output, 0, lastStreamError());
            last = w;
            ++merged.words;
        }
        if (readWord(readers[i], failed)) tournament.replace(&readers[i].word);
        else if (failed.status != MergeStatus::Merged) return failed;
        else tournament.replace(nullptr);
    }
    if (!writer.flush()) return failure(MergeStatus::CantWrite, output, 0, lastStreamError());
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
    readers.clear();  // Windows renames nothing over a file that is open
    if (result.status == MergeStatus::Merged) {
        if (int error = replacement.commit(); error != 0) result = failure(MergeStatus::CantWrite, output, 0, error);
    }
    replacement.discard();
    for (const std::string& item : replacement.notKept())
        result.notes.push_back("'" + output + "' does not keep the old file's extended attribute " + item);
    if (int error = replacement.removalError(); error != 0)
        result.notes.push_back("cannot remove '" + replacement.temporaryPath() + "': " + reasonOf(error));
    return result;
}

std::string describe(const MergeResult& r) {
    std::string file = "'";
    file += escapedName(r.path);
    file += '\'';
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
