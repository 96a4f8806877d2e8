// Arbitrary bytes as one to four listed files, scanned the way the program
// scans them: on one thread (the word queue, the root shortcut, the
// counters told at a failing word) and on 2 to 8 (the pipeline, which the
// driver's scan step runs again on one thread when the word store fails). Memory per letter
// is the least allowed, so that pools run out. Checked against a plain
// model of the word rule and of the console lines, and against the word
// store fed the model's words directly: the outcome, every counter (as of
// the failing word when a pool runs out), the console bytes, every pool's
// bytes, every stored word found again and no other word present. On many
// threads the console, the counters and the pools must be those of one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/word_model.h"
#include "fuzz_check.h"
#include "driver/scan_step.h"
#include "pipeline/chunk.h"
#include "scan/scan.h"
#include "store/arena.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/hash.h"

namespace {

using namespace quorvander;
namespace fs = std::filesystem;

constexpr size_t kMostInputBytes = 4096;
constexpr uint32_t kMemoryPerLetterKB = 1023;
constexpr int kMissing = -1;  // a list line naming a file that does not exist

// ---- The input. ----

struct Input {
    bool methodY = false;
    unsigned threads = 1;      // above 1: the parallel scan too, compared with one thread
    uint64_t wordsBefore = 0;  // the words counter when the scan starts
    bool crlf = false;         // list lines end in CR LF
    bool listRead = false;     // the list's bytes read beforehand, as from a pipe
    std::vector<std::pair<const uint8_t*, size_t>> files;
    std::vector<int> list;  // the file of every list line, or kMissing
};

// Input: a flags byte (bit 0: method Y; bits 1-3: t, for 1 thread when 0
// and t + 1 threads else; bits 4-5: number of files less one; bits 6-7:
// the list, 0 each file once, 1 one of them twice, 2 a missing file as
// well, 3 one twice with CR LF line ends), a byte for the extra list line
// (bits 0-1: the file it repeats; bits 2-4: where it goes; bit 5: the list
// taken as bytes read beforehand, not from its file), a byte k for
// the running progress line (0: none; else the scan starts at 2^20 - k
// words, so that the k-th word is due one), one split byte per extra file,
// then the file bytes.
bool parseInput(const uint8_t* data, size_t size, Input& in) {
    if (size < 3 || size > kMostInputBytes) return false;
    const uint8_t flags = data[0], extra = data[1], progress = data[2];
    in.methodY = (flags & 1) != 0;
    unsigned t = (flags >> 1) & 7;
    in.threads = t == 0 ? 1 : t + 1;
    in.wordsBefore = progress == 0 ? 0 : (kProgressMask + 1) - progress;
    const size_t count = 1 + ((flags >> 4) & 3);
    size_t at = 3;
    in.files = splitIntoFiles(data, size, at, count);

    const int files = int(in.files.size());
    for (int i = 0; i < files; ++i) in.list.push_back(i);
    const unsigned kind = flags >> 6;
    if (kind != 0) {
        int line = kind == 2 ? kMissing : (extra & 3) % files;
        in.list.insert(in.list.begin() + ((extra >> 2) & 7) % (files + 1), line);
    }
    in.crlf = kind == 3;
    in.listRead = (extra & 0x20) != 0;
    return true;
}

// ---- The model: the word rule and the console lines, as plainly as possible. ----

struct ModelWord {
    std::string letters;
    size_t line;              // the list line of its file
    uint64_t position;        // of the byte that ends it, in its file
    uint64_t lines;           // line feeds up to that byte, in all files so far
    uint32_t distinctBefore;  // distinct words before it
};

struct Model {
    std::vector<ModelWord> words;
    std::vector<uint64_t> linesAfter;  // of every list line scanned
    std::vector<size_t> wordsAfter;
    size_t missingLine = SIZE_MAX;  // the first line naming a missing file
};

Model modelScan(const Input& in) {
    Model m;
    std::set<std::string> seen;
    model::WordModel rule;
    for (size_t line = 0; line < in.list.size(); ++line) {
        if (in.list[line] == kMissing) {
            m.missingLine = line;
            break;
        }
        const auto [p, n] = in.files[size_t(in.list[line])];
        for (size_t i = 0; i < n; ++i) {
            if (!rule.take(p[i])) continue;
            m.words.push_back({rule.word(), line, i, rule.lines(), uint32_t(seen.size())});
            seen.insert(rule.word());
        }
        rule.endFile();
        m.linesAfter.push_back(rule.lines());
        m.wordsAfter.push_back(m.words.size());
    }
    return m;
}

std::string commaText(uint64_t v) {
    const std::string digits = std::to_string(v);
    std::string s;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

void progressLine(std::string& out, unsigned& spinner, uint64_t words, uint64_t distinct,
                  uint64_t done, char end) {
    spinner = (spinner + 1) & 3;
    out += "|/-\\"[spinner];
    out += "; Word count: " + commaText(words) + " of them " + commaText(distinct) +
           " distinct; Done: " + std::to_string(done) + "/64" + end;
}

// ---- One arena per store, put back after every run. ----

struct Store {
    WordArena arena;
    uint32_t cursorAtStart[kPools];

    Store() {
        arenaComputeSizes(arena, kMemoryPerLetterKB);
        FUZZ_CHECK(arenaAllocate(arena));
        std::memcpy(cursorAtStart, arena.cursor, sizeof cursorAtStart);
    }
    ~Store() { arenaFree(arena); }

    uint32_t slotOf(const std::string& w) const {
        return bucketSlot(arena, w[0] - 'a', uint32_t(w.size()), DovHash3plus(w.c_str()));
    }

    // Clears the slots of the given words and every node carved since the
    // start.
    void reset(const std::vector<ModelWord>& words) {
        for (const ModelWord& w : words) storeRef(arena.block, slotOf(w.letters), 0);
        for (int p = 0; p < kPools; ++p) {
            std::memset(arena.block + cursorAtStart[p], 0, arena.cursor[p] - cursorAtStart[p]);
            arena.cursor[p] = cursorAtStart[p];
        }
    }
};

FindPutOutcome findPut(WordArena& arena, RunCounters& counters, WalkStack& stack, bool methodY,
                       const std::string& w) {
    return methodY ? btreeFindPut(arena, counters, stack, w.c_str(), uint32_t(w.size()))
                   : bstFindPut(arena, counters, w.c_str(), uint32_t(w.size()));
}

// ---- What the scan must give. ----

struct Expected {
    ScanOutcome outcome;
    RunCounters counters;  // with the words counter from 0
    size_t failing = SIZE_MAX;  // the word that found no room
    size_t linesOpened = 0;     // list lines whose file was opened
    bool treesIntact = true;    // false after a failed B-tree split
    std::set<std::string> stored;
};

// Feeds the model's words straight to the word store of `direct`, which
// then holds the trees the scan must build.
Expected storeDirectly(Store& direct, WalkStack& stack, const Input& in, const Model& m) {
    Expected e;
    RunCounters& c = e.counters;
    for (size_t i = 0; i < m.words.size(); ++i) {
        const std::string& w = m.words[i].letters;
        bool bucketHeld = loadRef(direct.arena.block, direct.slotOf(w)) != 0;
        FindPutOutcome o = findPut(direct.arena, c, stack, in.methodY, w);
        FUZZ_CHECK(o != FindPutOutcome::PathOverflow);
        if (o == FindPutOutcome::PoolExhausted) {
            FUZZ_CHECK(e.stored.count(w) == 0);
            e.failing = i;
            // A B-tree whose pool runs out in a split (the bucket held a
            // tree) has counted the word, and is left as the split got it.
            e.treesIntact = !(in.methodY && bucketHeld);
            break;
        }
        e.stored.insert(w);
    }
    if (e.failing != SIZE_MAX) {
        const ModelWord& f = m.words[e.failing];
        e.outcome.stop = ScanStop::PoolExhausted;
        e.linesOpened = f.line + 1;
        c.words = e.failing + 1;
        c.lines = f.lines;
        FUZZ_CHECK(c.distinct == f.distinctBefore + (e.treesIntact ? 0 : 1));
    } else {
        e.linesOpened = m.linesAfter.size();
        if (m.missingLine != SIZE_MAX) e.outcome = {ScanStop::CantOpen, {}};
        c.words = m.words.size();
        c.lines = e.linesOpened == 0 ? 0 : m.linesAfter.back();
        FUZZ_CHECK(c.distinct == e.stored.size());
    }
    for (size_t line = 0; line < e.linesOpened; ++line) c.bytes += in.files[size_t(in.list[line])].second;
    c.files = uint32_t(e.linesOpened);
    return e;
}

// The console lines of the scan up to where it stops.
std::string modelConsole(const Input& in, const Model& m, const Expected& e, uint64_t wordsBefore) {
    std::string out;
    unsigned spinner = 0;
    // With wordsBefore set, word number (2^20 - wordsBefore) is due a running line.
    size_t runningWord = wordsBefore == 0 ? SIZE_MAX : size_t(kProgressMask + 1 - wordsBefore) - 1;
    size_t lastWord = e.failing != SIZE_MAX ? e.failing : m.words.size();
    size_t word = 0;
    for (size_t line = 0; line < e.linesOpened; ++line) {
        uint64_t size = in.files[size_t(in.list[line])].second;
        out += "Size of Input TEXTual file: " + commaText(size) + "\n";
        for (; word < m.wordsAfter[line] && word <= lastWord; ++word) {
            if (word != runningWord) continue;
            progressLine(out, spinner, wordsBefore + word + 1, m.words[word].distinctBefore,
                         64 * m.words[word].position / size, '\r');
        }
        if (line == e.linesOpened - 1 && e.failing != SIZE_MAX) break;
        uint32_t distinct = word < m.words.size() ? m.words[word].distinctBefore : uint32_t(e.stored.size());
        progressLine(out, spinner, wordsBefore + word, distinct, 64, '\n');
    }
    return out;
}

// ---- The harness's files, arenas and buffers, one set per process. ----

struct Harness {
    fs::path dir;
    std::vector<std::string> filePaths;
    std::string missingPath, listPath, consolePath;
    FILE* list = nullptr;
    std::string listText;
    Store scanned, direct;
    std::unique_ptr<WalkStack> stack = makeWalkStack();

    Harness() {
        // A folder of its own: fuzzing processes may run side by side.
        fs::path tmp = fs::temp_directory_path();
        for (unsigned n = 0;; ++n) {
            dir = tmp / std::string("quorvander-scan-fuzz-").append(std::to_string(n));
            std::error_code ec;
            if (fs::create_directory(dir, ec)) break;
            FUZZ_CHECK(n < 100000);
        }
        for (char name : {'0', '1', '2', '3'}) filePaths.push_back((dir / std::string{'f', name}).string());
        missingPath = (dir / "missing").string();
        listPath = (dir / "list").string();
        consolePath = (dir / "console").string();
        // Pieces of 64 bytes and a window of 3 chunks, so that cuts fall
        // inside the words of small inputs.
        pieceOptions() = PieceOptions{64, 3};
    }

    ~Harness() {
        if (list != nullptr) std::fclose(list);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void writeFiles(const Input& in) {
        for (size_t i = 0; i < in.files.size(); ++i) {
            FILE* f = std::fopen(filePaths[i].c_str(), "wb");
            FUZZ_CHECK(f != nullptr);
            const auto [p, n] = in.files[i];
            FUZZ_CHECK(n == 0 || std::fwrite(p, 1, n, f) == n);
            FUZZ_CHECK(std::fclose(f) == 0);
        }
        std::string text;
        for (int line : in.list) {
            text += line == kMissing ? missingPath : filePaths[size_t(line)];
            text += in.crlf ? "\r\n" : "\n";
        }
        if (list != nullptr) std::fclose(list);
        list = std::fopen(listPath.c_str(), "w+b");
        FUZZ_CHECK(list != nullptr);
        FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), list) == text.size());
        FUZZ_CHECK(std::fflush(list) == 0);
        listText = text;
    }
};

Harness& harness() {
    static Harness h;
    return h;
}

struct Run {
    ScanOutcome outcome;
    RunCounters counters;
    std::string console;
};

Run runScan(Harness& h, const Input& in, unsigned threads, uint64_t wordsBefore) {
    const TreeMethod method = in.methodY ? TreeMethod::Y : TreeMethod::X;
    FILE* console = std::fopen(h.consolePath.c_str(), "w+b");
    FUZZ_CHECK(console != nullptr);
    Run r;
    r.counters.words = wordsBefore;
    std::rewind(h.list);
    // The scan does not write to the log.
    ScanState state{.treeMethod = method, .console = console, .counters = r.counters,
                    .arena = h.scanned.arena, .stack = *h.stack};
    FileList list = in.listRead ? FileList{nullptr, h.listText.size(), h.listText}
                                : FileList{h.list, h.listText.size(), {}};
    r.outcome = scanStep(list, state, threads);
    FUZZ_CHECK(std::fflush(console) == 0);
    long size = std::ftell(console);
    FUZZ_CHECK(size >= 0);
    r.console.resize(size_t(size));
    std::rewind(console);
    FUZZ_CHECK(size == 0 || std::fread(r.console.data(), 1, r.console.size(), console) == r.console.size());
    std::fclose(console);
    return r;
}

bool sameCounters(const RunCounters& a, const RunCounters& b) {
    return a.bytes == b.bytes && a.files == b.files && a.lines == b.lines && a.words == b.words &&
           a.distinct == b.distinct && a.attempts == b.attempts;
}

// Every pool of `a` byte for byte as in `b`: bucket table, sentinel and nodes.
void checkSamePools(const Store& a, const Store& b) {
    FUZZ_CHECK(std::memcmp(a.arena.cursor, b.arena.cursor, sizeof a.arena.cursor) == 0);
    for (int letter = 0; letter < kLetters; ++letter)
        for (uint32_t length = 1; length <= kMaxWordLength; ++length) {
            int p = poolIndex(letter, length);
            if (a.arena.cursor[p] == a.cursorAtStart[p]) continue;
            uint32_t start = poolStart(a.arena, letter, length);
            FUZZ_CHECK(std::memcmp(a.arena.block + start, b.arena.block + start, a.arena.cursor[p] - start) == 0);
        }
}

void checkRun(const Run& r, const Input& in, const Model& m, const Expected& e, uint64_t wordsBefore,
              const Harness& h) {
    FUZZ_CHECK(r.outcome.stop == e.outcome.stop);
    if (e.outcome.stop == ScanStop::CantOpen) FUZZ_CHECK(r.outcome.path == h.missingPath);
    RunCounters want = e.counters;
    want.words += wordsBefore;
    FUZZ_CHECK(sameCounters(r.counters, want));
    FUZZ_CHECK(r.console == modelConsole(in, m, e, wordsBefore));
    checkSamePools(h.scanned, h.direct);
}

// Every stored word is found again, and node storage holds no other key:
// nodes are never removed, so every key there is in a tree.
void checkStoredWords(Store& s, WalkStack& stack, bool methodY, const std::set<std::string>& stored) {
    RunCounters scratch;
    for (const std::string& w : stored)
        FUZZ_CHECK(findPut(s.arena, scratch, stack, methodY, w) == FindPutOutcome::Found);
    size_t keys = 0;
    for (int letter = 0; letter < kLetters; ++letter)
        for (uint32_t length = 1; length <= kMaxWordLength; ++length) {
            int p = poolIndex(letter, length);
            uint32_t nodeBytes = methodY ? btreeNodeBytes(length) : bstNodeBytes(length);
            FUZZ_CHECK((s.arena.cursor[p] - s.cursorAtStart[p]) % nodeBytes == 0);
            for (uint32_t n = s.cursorAtStart[p]; n < s.arena.cursor[p]; n += nodeBytes)
                keys += methodY && s.arena.block[n + btreeKey2(length)] != 0 ? 2 : 1;
        }
    FUZZ_CHECK(keys == stored.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in;
    if (!parseInput(data, size, in)) return 0;
    Harness& h = harness();
    h.writeFiles(in);
    const Model model = modelScan(in);
    const Expected want = storeDirectly(h.direct, *h.stack, in, model);

    Run one = runScan(h, in, 1, in.wordsBefore);
    checkRun(one, in, model, want, in.wordsBefore, h);
    if (want.treesIntact) checkStoredWords(h.scanned, *h.stack, in.methodY, want.stored);
    h.scanned.reset(model.words);

    if (in.threads > 1) {
        // After a store failure the parallel scan starts again from zero
        // counters, as the program's scan always starts; so does the
        // one-thread scan it is compared with.
        uint64_t wordsBefore = in.wordsBefore;
        if (wordsBefore != 0 && want.outcome.stop == ScanStop::PoolExhausted) {
            wordsBefore = 0;
            one = runScan(h, in, 1, 0);
            checkRun(one, in, model, want, 0, h);
            h.scanned.reset(model.words);
        }
        Run many = runScan(h, in, in.threads, wordsBefore);
        FUZZ_CHECK(many.console == one.console);
        FUZZ_CHECK(sameCounters(many.counters, one.counters));
        FUZZ_CHECK(many.outcome.stop == one.outcome.stop && many.outcome.path == one.outcome.path);
        checkRun(many, in, model, want, wordsBefore, h);
        h.scanned.reset(model.words);
    }
    h.direct.reset(model.words);
    return 0;
}
