/*
 * Merges word lists held in real files and checks the status, the word count, the path and line
 * reported, the output's bytes and the names left in the folder. Each MergeFiles test works in a
 * folder of its own, and lines() turns plain words into both the inputs and the expected output.
 * Malformed inputs run against an output that already exists, so that a merge which damages it
 * shows. The wording of describe() is checked last, without files.
 */
#include "merge/merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace quorvander {
namespace {

namespace fs = std::filesystem;

// Every word gets CR LF, the last one too, since a list without its last line end is refused. No
// words give an empty string.
std::string lines(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += w + "\r\n";
    return s;
}

class MergeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Other builds may run the same test at the same time.
        dir_ = fs::temp_directory_path() /
               (std::string("merge_test.") + info->name() + "." + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before a merge opens it. Binary mode keeps Windows from turning LF into CR LF.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    std::string read(const std::string& name) const {
        // Binary, so that the line ends compared are those on disk. A file that cannot be opened
        // reads as an empty string.
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The names in the folder, so that a temporary file left behind shows.
    std::set<std::string> names() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(dir_)) s.insert(e.path().filename().string());
        return s;
    }

    fs::path dir_;
};

struct MergeCase {
    const char* name;
    std::vector<std::vector<std::string>> inputs;
    std::vector<std::string> merged;
};

TEST_F(MergeFiles, MergesEveryWordOnceInByteOrder) {
    // A word comes before the longer words it begins; otherwise the first differing byte decides.
    // So abcd precedes abd, because c is below d in the third place.
    const MergeCase cases[] = {
        {"one list", {{"a", "b", "c"}}, {"a", "b", "c"}},
        {"interleaved", {{"a", "c", "e"}, {"b", "d", "f"}}, {"a", "b", "c", "d", "e", "f"}},
        {"a word before the longer words it begins", {{"abc"}, {"ab"}, {"a"}}, {"a", "ab", "abc"}},
        {"prefix against a longer word", {{"ab", "abd"}, {"abc", "abcd"}}, {"ab", "abc", "abcd", "abd"}},
        {"repeats across lists", {{"be", "go"}, {"be", "it"}, {"go", "it"}}, {"be", "go", "it"}},
        {"same list twice", {{"x", "yy", "zzz"}, {"x", "yy", "zzz"}}, {"x", "yy", "zzz"}},
        {"empty and full", {{}, {"m", "n"}}, {"m", "n"}},
        {"all empty", {{}, {}}, {}},
        {"31 letters",
         {{"dichlorodiphenyltrichloroethane"}, {"dichlorodiphenyltrichloroethan", "z"}},
         {"dichlorodiphenyltrichloroethan", "dichlorodiphenyltrichloroethane", "z"}},
    };
    for (const MergeCase& c : cases) {
        std::vector<std::string> inputs;
        for (size_t i = 0; i < c.inputs.size(); ++i)
            inputs.push_back(write("in" + std::to_string(i), lines(c.inputs[i])));
        MergeResult r = mergeWordLists(path("out"), inputs);
        EXPECT_EQ(r.status, MergeStatus::Merged) << c.name << ": " << describe(r);
        EXPECT_EQ(read("out"), lines(c.merged)) << c.name;
        // Counts words written, not words read: the three lists of "repeats across lists" hold six
        // words and merge to three.
        EXPECT_EQ(r.words, c.merged.size()) << c.name;
        fs::remove(path("out"));
    }
}

// Lists of many blocks: the cuts between blocks fall inside words and line ends.
TEST_F(MergeFiles, LargeListsMergeAsTheirUnion) {
    // The seed fixes the generator's numbers, but the standard leaves the distributions' results
    // to the library. The lists may differ between platforms, so the expected values come from the
    // sets.
    std::mt19937 random(11);
    std::set<std::string> lists[3], all;
    for (auto& list : lists) {
        // A repeated draw leaves the size unchanged, so this counts distinct words; the set also
        // keeps them in the order an input needs.
        while (list.size() < 20000) {
            std::string w(std::uniform_int_distribution<int>(1, 31)(random), 'a');
            for (char& ch : w) ch = char('a' + std::uniform_int_distribution<int>(0, 3)(random));
            list.insert(w);
        }
        all.insert(list.begin(), list.end());
    }
    std::vector<std::string> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.push_back(write("in" + std::to_string(i), lines({lists[i].begin(), lists[i].end()})));
    // Three lists of 20,000 words have a union of 60,000 only if they are disjoint; a smaller one
    // means there are repeats to drop.
    ASSERT_LT(all.size(), 60000u) << "the lists share no word";
    MergeResult r = mergeWordLists(path("out"), inputs);
    ASSERT_EQ(r.status, MergeStatus::Merged) << describe(r);
    EXPECT_EQ(read("out"), lines({all.begin(), all.end()}));
    EXPECT_EQ(r.words, all.size());
}

TEST_F(MergeFiles, TheOutputMayBeAnInputAndNoTemporaryFileStays) {
    std::string total = write("total", lines({"b", "d"}));
    std::string more = write("more", lines({"a", "c", "d"}));
    // The first input is also the output, so its b and d must be read before the new list replaces
    // them.
    MergeResult r = mergeWordLists(total, {total, more});
    ASSERT_EQ(r.status, MergeStatus::Merged) << describe(r);
    EXPECT_EQ(read("total"), lines({"a", "b", "c", "d"}));
    EXPECT_EQ(names(), (std::set<std::string>{"more", "total"}));
}

struct BadCase {
    const char* name;
    std::string bytes;
    MergeStatus status;
    // The first bad line, counted from 1. For a repeat it is the second copy: a, b, b gives 3.
    uint64_t line;
};

TEST_F(MergeFiles, AnInputThatIsNotAWordListLeavesTheOutputAlone) {
    // 85,000 bytes: more than one block.
    std::string ascending;
    // Writes i in base 26 as three letters, so the words ascend: 0 is aaa, 27 is abb and the last,
    // 16,999, is zdv. After that, zzz0 is wrong only for its digit and aaa only for its place.
    for (int i = 0; i < 17000; ++i) {
        ascending += char('a' + i / 676);
        ascending += char('a' + i / 26 % 26);
        ascending += char('a' + i % 26);
        ascending += "\r\n";
    }
    const BadCase cases[] = {
        {"LF ends", "a\nb\n", MergeStatus::NotAWord, 1},
        {"unsorted", "b\r\na\r\n", MergeStatus::OutOfOrder, 2},
        {"repeated", "a\r\nb\r\nb\r\n", MergeStatus::OutOfOrder, 3},
        {"longer word first", "ab\r\na\r\n", MergeStatus::OutOfOrder, 2},
        {"capital", "Abc\r\n", MergeStatus::NotAWord, 1},
        {"digit", "a\r\na1\r\n", MergeStatus::NotAWord, 2},
        {"8-bit byte", "caf\xc3\xa9\r\n", MergeStatus::NotAWord, 1},
        {"NUL", std::string("a\0\r\n", 4), MergeStatus::NotAWord, 1},
        {"CR inside the line", "a\rb\r\n", MergeStatus::NotAWord, 1},
        {"no last line end", "a\r\nb", MergeStatus::NotAWord, 2},
        {"last line ends with CR only", "a\r\nb\r", MergeStatus::NotAWord, 2},
        {"32 letters", "abcdefghijklmnopqrstuvwxyzabcdef\r\n", MergeStatus::NotAWord, 1},
        {"empty line", "a\r\n\r\nb\r\n", MergeStatus::NotAWord, 2},
        {"CR LF alone", "\r\n", MergeStatus::NotAWord, 1},
        {"bad line after the first block", ascending + "zzz0\r\n", MergeStatus::NotAWord, 17001},
        {"out of order after the first block", ascending + "aaa\r\n", MergeStatus::OutOfOrder, 17001},
    };
    std::string good = write("good", lines({"a", "b"}));
    for (const BadCase& c : cases) {
        std::string bad = write("bad", c.bytes);
        // Written anew for each case, so that a change by the merge shows even when the bad line
        // follows 17,000 good ones.
        write("out", "old\r\n");
        MergeResult r = mergeWordLists(path("out"), {good, bad});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << describe(r);
        EXPECT_EQ(r.path, bad) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(read("out"), "old\r\n") << c.name;
        EXPECT_EQ(names(), (std::set<std::string>{"bad", "good", "out"})) << c.name;
    }
}

TEST_F(MergeFiles, AMissingInputIsNamedAndNothingIsWritten) {
    std::string good = write("good", lines({"a"}));
    MergeResult r = mergeWordLists(path("out"), {good, path("missing")});
    EXPECT_EQ(r.status, MergeStatus::CantOpen);
    EXPECT_EQ(r.path, path("missing"));
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(names(), (std::set<std::string>{"good"}));
}

TEST_F(MergeFiles, AnOutputThatCannotBeWrittenOrReplacedIsNamed) {
    std::string good = write("good", lines({"a"}));
    fs::create_directory(path("folder"));
    // The first path lies in a folder that does not exist; the second is itself a folder, which
    // the merged file cannot replace. The path reported is the output as the caller gave it.
    for (const std::string& out : {path("no-such-folder/out"), path("folder")}) {
        MergeResult r = mergeWordLists(out, {good});
        EXPECT_EQ(r.status, MergeStatus::CantWrite) << out;
        EXPECT_EQ(r.path, out);
        EXPECT_FALSE(r.reason.empty()) << out;
        EXPECT_EQ(names(), (std::set<std::string>{"folder", "good"})) << out;
    }
}

TEST(DescribeMerge, NamesTheFileAndTheLine) {
    MergeResult r;
    EXPECT_EQ(describe(r), "");
    r.status = MergeStatus::OutOfOrder;
    r.path = "shard/words.txt";
    r.line = 7;
    EXPECT_EQ(describe(r), "'shard/words.txt' line 7 is not above the line before it: "
                           "a word list is in ascending byte order without repeats");
    r.status = MergeStatus::CantOpen;
    // The line number is still 7 from the check above; the text for CantOpen leaves it out.
    r.reason = "No such file or directory";
    EXPECT_EQ(describe(r), "cannot open 'shard/words.txt': No such file or directory");
}

}  // namespace
}  // namespace quorvander
