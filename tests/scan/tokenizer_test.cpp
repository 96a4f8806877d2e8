#include "scan/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvander {
namespace {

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

TEST(Tokenizer, RunsNeverJoinAcrossFiles) {
    Tokenized t = tokenize({"abc", "def "});
    EXPECT_EQ(t.words, std::vector<std::string>{"def"});
}

TEST(Tokenizer, ALongRunIsDroppedWholeWhateverItsLength) {
    // 2^32 + 3 letters would wrap a 32-bit count back to a 3-letter word.
    WordBuffer w;
    RunCounters c;
    CollectingSink sink;
    sink.counters = &c;
    std::string block(1 << 20, 'q');
    for (int i = 0; i < 4096; ++i)
        takeBytes(w, c, reinterpret_cast<const uint8_t*>(block.data()), block.size(), sink);
    takeBytes(w, c, reinterpret_cast<const uint8_t*>("qqq "), 4, sink);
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
    takeBytes(w, c, reinterpret_cast<const uint8_t*>(text.data()), text.size() - 2, sink);
    EXPECT_EQ(sink.progressAtWord, std::vector<uint64_t>{1 << 20});
    EXPECT_EQ(sink.words.size(), (1u << 21) - 1);
    takeBytes(w, c, reinterpret_cast<const uint8_t*>("a "), 2, sink);
    EXPECT_EQ(sink.progressAtWord, (std::vector<uint64_t>{1 << 20, 1 << 21}));
}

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
