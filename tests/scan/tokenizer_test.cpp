/*
 * Checks how bytes become lower-case words, and what the sink is told and when. The bytes go
 * through takeBytes in pieces; the WordBuffer carries an unfinished run from one piece to the
 * next, and the RunCounters hold the totals. Fixed cases pin the word rule, and a model working
 * byte by byte supplies the expected words, hashes and counts for random text, whatever the piece
 * size. Further tests pin the moment and index of the progress call, the handling of endless runs
 * and the stop asked for by a sink.
 */
#include "scan/tokenizer.h"

#include <gtest/gtest.h>

#include "../support/word_model.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quorvander {
namespace {

// The counters must be set before the first feed, as progress reads them. The words counter is
// noted at that moment, which shows whether the coming word is already counted.
struct CollectingSink {
    std::vector<std::string> words;
    std::vector<uint64_t> progressAtWord;
    const RunCounters* counters = nullptr;
    void progress(size_t) { progressAtWord.push_back(counters->words); }
    bool word(const char* letters, uint32_t length) {
        EXPECT_EQ(letters[length], '\0');
        words.emplace_back(letters, length);
        return true;
    }
};

struct Tokenized {
    std::vector<std::string> words;
    RunCounters counters;
};

// Feeds each file separately, as the scan does: the run length restarts at 0.
Tokenized tokenize(const std::vector<std::string>& files) {
    Tokenized t;
    CollectingSink sink;
    sink.counters = &t.counters;
    for (const std::string& bytes : files) {
        // A new buffer for each file drops a run left open at the end of the last one, while the
        // counters go on.
        WordBuffer w;
        takeBytes(w, t.counters, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink);
    }
    t.words = sink.words;
    return t;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> words;
    uint64_t lines;
};

TEST(Tokenizer, SplitsBytesIntoWords) {
    const std::string w31 = "dichlorodiphenyltrichloroethane";
    // A run of 32 letters gives no word at all, not a shortened one, and letters at the very end
    // wait for a byte to end them. Only line feeds count as lines. The NUL case passes its length
    // because the literal would end at the NUL, and adds the c apart because it would otherwise be
    // read as part of the hex escape.
    const Case cases[] = {
        {"punctuation", "Hello, World!\n", {"hello", "world"}, 1},
        {"case folding", "HELLO hello HeLLo\n", {"hello", "hello", "hello"}, 1},
        {"separators", "don't e-mail abc123def snake_case\n",
         {"don", "t", "e", "mail", "abc", "def", "snake", "case"}, 1},
        {"31 letters", w31 + " ", {w31}, 0},
        {"32 letters dropped", "x" + w31 + " ", {}, 0},
        {"no byte after the last letters", "end", {}, 0},
        {"line feed ends the word", "end\n", {"end"}, 1},
        {"utf-8 letter", "caf\xc3\xa9 ", {"caf"}, 0},
        {"latin-1 letter", "caf\xe9 ", {"caf"}, 0},
        {"CR LF lines", "a\r\nb\r\nc\r\n", {"a", "b", "c"}, 3},
        {"CR lines", "a\rb\rc\r", {"a", "b", "c"}, 0},
        {"NUL and 255", std::string("a\0b\xff", 4) + "c", {"a", "b"}, 0},
        {"edges of the letter ranges", "@AZ[`az{", {"az", "az"}, 0},
    };
    for (const Case& c : cases) {
        Tokenized t = tokenize({c.bytes});
        EXPECT_EQ(t.words, c.words) << c.name;
        EXPECT_EQ(t.counters.words, c.words.size()) << c.name;
        EXPECT_EQ(t.counters.lines, c.lines) << c.name;
    }
}

// What the sink is told of one word.
struct SeenWord {
    std::string word;
    uint32_t hash;
    uint64_t lines;  // through the byte that ends the word
    uint64_t words;
    bool operator==(const SeenWord&) const = default;
};

struct RecordingSink {
    const WordBuffer* w;
    const RunCounters* c;
    std::vector<SeenWord> seen;
    void progress(size_t) {}
    bool word(const char* letters, uint32_t length) {
        // Hash and line count are read from the buffer during the call, so they are checked as
        // they stand for this word. The words counter already includes it, hence the + 1 in the
        // model.
        seen.push_back({std::string(letters, length), w->hash, w->lines(), c->words});
        return true;
    }
};

// The word rule one byte at a time, with the hash from its definition.
std::vector<SeenWord> modelWords(const std::string& bytes) {
    std::vector<SeenWord> out;
    model::WordModel rule;
    for (unsigned char b : bytes)
        if (rule.take(b))
            out.push_back({rule.word(), dovHashBytewise(rule.word().c_str()), rule.lines(), out.size() + 1});
    return out;
}

// Runs of every length up to 40 and a few far longer, in mixed case, between
// separators of every kind: words start and end at every offset of the
// 64-byte blocks, straddle them and fill the last bytes of a feed.
std::string mixedText(size_t size, unsigned seed) {
    // The standard fixes this generator's output, and plain remainders are used on it, so a seed
    // gives the same text on every platform.
    std::mt19937 random(seed);
    // The explicit length of 11 keeps the NUL and what follows it.
    const std::string separators = std::string(" \n\r,\0\xc3\xff@[`{", 11);
    std::string text;
    while (text.size() < size) {
        size_t r = random() % 50;
        // Of the 50 values, 0 to 40 are taken as the length itself, four give 64, three give 100
        // and two give 300. Length 0 puts separators next to each other.
        size_t length = r < 41 ? r : r < 45 ? 64 : r < 48 ? 100 : 300;
        for (size_t k = 0; k < length; ++k) {
            char letter = char('a' + random() % 26);
            text += random() % 4 == 0 ? char(letter - 32) : letter;
        }
        for (size_t k = 1 + random() % 3; k > 0; --k) text += separators[random() % separators.size()];
    }
    // The cut may fall inside a run, which then stays unfinished and must give no word.
    text.resize(size);
    return text;
}

TEST(Tokenizer, AgreesWithTheByteRuleHoweverTheBytesAreFed) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // The sizes 20037, 20074 and 20111 leave 5, 42 and 15 bytes after the last whole 64-byte
        // block.
        const std::string text = mixedText(20000 + seed * 37, seed);
        const std::vector<SeenWord> expected = modelWords(text);
        // Whole, byte by byte, exactly one block, and sizes that drift against the 64-byte blocks,
        // so that runs are cut at many places.
        for (size_t feed : {text.size(), size_t(1), size_t(31), size_t(64), size_t(97), size_t(2048)}) {
            WordBuffer w;
            RunCounters c;
            RecordingSink sink{&w, &c, {}};
            for (size_t at = 0; at < text.size(); at += feed) {
                size_t n = std::min(feed, text.size() - at);
                takeBytes(w, c, reinterpret_cast<const uint8_t*>(text.data()) + at, n, sink);
            }
            EXPECT_EQ(sink.seen, expected) << "seed " << seed << ", fed " << feed << " at a time";
            EXPECT_EQ(c.words, expected.size());
            EXPECT_EQ(c.lines, uint64_t(std::count(text.begin(), text.end(), '\n')));
        }
    }
}

TEST(Tokenizer, RunsNeverJoinAcrossFiles) {
    Tokenized t = tokenize({"abc", "def "});
    EXPECT_EQ(t.words, std::vector<std::string>{"def"});
}

TEST(Tokenizer, ALongRunIsDroppedWholeWhateverItsLength) {
    // 2^32 + 3 letters would wrap a 32-bit count back to a 3-letter word.
    // The run is taken up at 2^32 - 3 letters, as such a count would hold it
    // there, rather than fed in full.
    WordBuffer w;
    RunCounters c;
    CollectingSink sink;
    sink.counters = &c;
    const std::string letters(100, 'q');
    takeBytes(w, c, reinterpret_cast<const uint8_t*>(letters.data()), letters.size(), sink);
    // The 100 letters fed before have already made the run too long. UINT32_MAX - 2 is 2^32 - 3,
    // and the six letters that follow would carry a plain count past zero to 3.
    w.length = UINT32_MAX - 2;
    takeBytes(w, c, reinterpret_cast<const uint8_t*>("qqqqqq "), 7, sink);
    EXPECT_EQ(c.words, 0u);
    EXPECT_TRUE(sink.words.empty());
}

TEST(Tokenizer, ProgressComesAtEveryMultipleOf2To20WordsBeforeTheWordIsStored) {
    std::string text;
    for (int i = 0; i < (1 << 21); ++i) text += "a ";
    RunCounters c;
    CollectingSink sink;
    sink.counters = &c;
    WordBuffer w;
    // Without the last two bytes there are 2^21 - 1 words, so only the multiple 2^20 is passed;
    // the two bytes fed next complete word 2^21.
    takeBytes(w, c, reinterpret_cast<const uint8_t*>(text.data()), text.size() - 2, sink);
    EXPECT_EQ(sink.progressAtWord, std::vector<uint64_t>{1 << 20});
    EXPECT_EQ(sink.words.size(), (1u << 21) - 1);
    takeBytes(w, c, reinterpret_cast<const uint8_t*>("a "), 2, sink);
    EXPECT_EQ(sink.progressAtWord, (std::vector<uint64_t>{1 << 20, 1 << 21}));
}

TEST(Tokenizer, ProgressComesOnceBeforeTheWordWhereverTheWordEnds) {
    // What the sink is told, in order: "progress I at word N", with I the
    // index in the piece and N the words counter then, and "word W".
    struct EventSink {
        const RunCounters* c;
        std::vector<std::string> events;
        void progress(size_t at) {
            events.push_back("progress " + std::to_string(at) + " at word " + std::to_string(c->words));
        }
        bool word(const char* letters, uint32_t length) {
            events.push_back("word " + std::string(letters, length));
            return true;
        }
    };
    // The second word of each case becomes number 2^20 = 1048576 and sets off the progress call.
    const uint64_t before = (uint64_t(1) << 20) - 2;  // words counted before the first piece
    const std::string dots(64, '.');
    // The index is that of the byte that ends the word. In the second case 64 bytes come before
    // tail, whose letters are at 64 to 67, so the dot is at 68. In the third, abcd starts at 62,
    // runs over the block border and ends at the comma at 66.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> events;
    } cases[] = {
        {"a run carried into a piece and ended by its first byte", {"one tw", "," + dots + "x "},
         {"word one", "progress 0 at word 1048576", "word tw", "word x"}},
        {"a word inside a tail after whole blocks", {"first" + dots.substr(5) + "tail."},
         {"word first", "progress 68 at word 1048576", "word tail"}},
        {"a run from the last block ended in the tail", {"first" + dots.substr(7) + "abcd,z "},
         {"word first", "progress 66 at word 1048576", "word abcd", "word z"}},
    };
    for (const auto& t : cases) {
        RunCounters c;
        c.words = before;
        WordBuffer w;
        EventSink sink{&c, {}};
        for (const std::string& piece : t.pieces)
            takeBytes(w, c, reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), sink);
        EXPECT_EQ(sink.events, t.events) << t.name;
        EXPECT_EQ(c.words, before + t.events.size() - 1) << t.name;  // every event but the progress
    }
}

// A word is counted before the sink answers, so the refused second word is in the total, while
// three is neither delivered nor counted.
TEST(Tokenizer, AFalseFromTheSinkStopsTheFeed) {
    struct StopAtSecond {
        int seen = 0;
        void progress(size_t) {}
        bool word(const char*, uint32_t) { return ++seen < 2; }
    } sink;
    RunCounters c;
    WordBuffer w;
    const std::string text = "one two three ";
    EXPECT_FALSE(takeBytes(w, c, reinterpret_cast<const uint8_t*>(text.data()), text.size(), sink));
    EXPECT_EQ(sink.seen, 2);
    EXPECT_EQ(c.words, 2u);
}

}  // namespace
}  // namespace quorvander
