/*
 * Turns a request into a plan of files, a lexicon of weighted words, and then the text of one file
 * at a time. The plan fixes each file's name, size and seed before any text exists, so a file's
 * text depends on the lexicon and its own plan entry alone and files can be generated in any
 * order. A prose or source writer draws tokens from its own generator and pushes them into a
 * size-limited sink until that is full. The writers may overshoot, since the sink cuts the text at
 * the exact size.
 */
#include "corpus.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace bench {
namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

// Letter weights (per 10,000) of English text: first letters of words, and
// letters anywhere else.
constexpr uint64_t kFirstLetter[26] = {1170, 440, 520, 320, 280, 400, 160, 420, 730, 51,  86, 240, 380,
                                       230,  760, 430, 22,  280, 670, 1600, 120, 82, 550, 5,  76,  5};
constexpr uint64_t kLetter[26] = {820, 150, 280, 430, 1270, 220, 200, 610, 700, 15, 77, 400, 240,
                                  670, 750, 190, 10,  600,  630, 910, 280, 98,  240, 15, 200, 7};

// How many vocabulary words have each length 1..40 (relative weights).
constexpr uint64_t kProseLength[41] = {0,  1,  4,  20, 50, 80, 110, 130, 135, 125, 105, 85, 65, 48,
                                       34, 24, 16, 11, 8,  6,  4,   3,   3,   2,   2,   2,  1,  1,
                                       1,  1,  1,  1,  1,  1,  1,  1,   1,   1,   1,   1,  1};

// Copies a fixed table into the vector that the weighted picks are built from. The position in the
// table is the value drawn, so letter tables run from 0 for 'a' to 25 for 'z'.
std::vector<uint64_t> asWeights(const uint64_t* w, size_t n) { return std::vector<uint64_t>(w, w + n); }

// Buffers text and writes exactly `limit` bytes in all.
class TextOut {
public:
    // One of `f` and `memory` is null: writeText passes a stream, makeText a string. Neither is
    // owned here, so both must outlive this object.
    TextOut(FILE* f, std::string* memory, uint64_t limit) : f_(f), memory_(memory), limit_(limit) {}
    ~TextOut() { finish(); }

    // Counts buffered bytes too, so a writer stops as soon as it has produced enough, not when the
    // bytes have gone out. With a limit of 0 it is true from the start.
    bool full() const { return written_ + buf_.size() >= limit_; }
    void put(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= kMiB) drain();
    }
    // Does not check the buffer size; the next string put or finish() drains what has gathered.
    void put(char c) { buf_.push_back(c); }

    // Safe to call twice: generate() calls it, then the destructor does, and the flag turns the
    // second call into a no-op.
    void finish() {
        if (finished_) return;
        finished_ = true;
        drain();
    }

private:
    // Anything beyond the limit is dropped: the text is cut at exactly `limit` bytes.
    void drain() {
        // written_ grows by at most this difference, so it never passes limit_ and the subtraction
        // cannot wrap. With a limit of 100, 90 bytes written and 25 buffered, 10 go out and 15 are
        // dropped.
        size_t n = size_t(std::min<uint64_t>(limit_ - written_, buf_.size()));
        emit(buf_.data(), n);
        buf_.clear();
    }
    void emit(const char* p, size_t n) {
        written_ += n;
        if (f_ != nullptr) std::fwrite(p, 1, n, f_);
        if (memory_ != nullptr) memory_->append(p, n);
    }

    FILE* f_;
    std::string* memory_;
    uint64_t limit_;
    uint64_t written_ = 0;
    std::string buf_;
    bool finished_ = false;
};

// `length` must be at least 1, because the first letter is set without a check. The first letter
// has its own weights, as English words begin with other letters than they continue with.
std::string randomWord(Rng& rng, size_t length, const WeightedPick& first, const WeightedPick& rest) {
    std::string w(length, 'a');
    w[0] = char('a' + first.pick(rng));
    for (size_t i = 1; i < length; ++i) w[i] = char('a' + rest.pick(rng));
    return w;
}

// `count` distinct words with lengths drawn from `lengths`; short words are
// given the top ranks, as in natural text.
Vocabulary makeVocabulary(Rng& rng, size_t count, const std::vector<uint64_t>& lengths,
                          uint64_t zipfOffset) {
    WeightedPick length(lengths), first(asWeights(kFirstLetter, 26)), rest(asWeights(kLetter, 26));
    std::unordered_set<std::string> seen;
    struct Ranked {
        // Sort key: the noisy length above the low 24 bits, the draw order in them. A 3-letter
        // word gets 12,288 to 36,863 in the upper part, so it ranks like a word of 3 to just under
        // 9 letters. The draw order stays in its own bits while `count` is at most 2^24.
        uint64_t key;
        std::string word;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(count);
    // Repeated words count as misses, and the loop gives up after 100 misses per wanted word.
    // Without that bound a length table with too few possible words would loop forever; with it
    // the vocabulary can come out smaller than `count`.
    for (size_t misses = 0; ranked.size() < count && misses < 100 * count;) {
        size_t n = length.pick(rng);
        std::string w = randomWord(rng, n, first, rest);
        if (!seen.insert(w).second) {
            ++misses;
            continue;
        }
        // Length plus up to 6 letters of noise, then the draw order: unique keys.
        ranked.push_back({(n * 4096 + rng.below(6 * 4096)) << 24 | ranked.size(), std::move(w)});
    }
    // No two keys are equal, so the order does not depend on how std::sort treats ties.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    Vocabulary v;
    for (Ranked& r : ranked) v.words.push_back(std::move(r.word));
    // Weighted by the number of words really made, not by `count`, so that a pick cannot point
    // past the end of `words`.
    v.zipf = std::make_unique<WeightedPick>(zipfWeights(v.words.size(), zipfOffset));
    return v;
}

// Keeps the given order as the frequency rank and does not remove duplicates.
Vocabulary fixedVocabulary(std::vector<std::string> words, uint64_t zipfOffset) {
    Vocabulary v;
    v.words = std::move(words);
    v.zipf = std::make_unique<WeightedPick>(zipfWeights(v.words.size(), zipfOffset));
    return v;
}

void capitalize(std::string& w) {
    if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = char(w[0] - 32);
}
void upper(std::string& w) {
    for (char& c : w)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
}

// Identifiers of 1 to 4 pieces in camelCase, PascalCase, snake_case,
// UPPER_SNAKE or as one lower-case piece.
Vocabulary makeIdentifiers(Rng& rng, const Vocabulary& pieces, size_t count) {
    std::vector<std::string> ids;
    ids.reserve(count);
    // The index drawn is one less than the number of pieces: 30% of the identifiers have one
    // piece, 40% two, 22% three and 8% four.
    WeightedPick pieceCount({30, 40, 22, 8});
    for (size_t i = 0; i < count; ++i) {
        size_t k = pieceCount.pick(rng) + 1;
        uint64_t style = rng.below(100);
        std::string id;
        for (size_t j = 0; j < k; ++j) {
            // A copy, because the case change below must not touch the shared vocabulary.
            std::string p = pieces.pick(rng);
            if (style < 40) {  // camelCase
                if (j > 0) capitalize(p);
            } else if (style < 60) {  // PascalCase
                capitalize(p);
            } else if (style < 85) {  // snake_case
                if (j > 0) id += '_';
            } else {  // UPPER_SNAKE
                upper(p);
                if (j > 0) id += '_';
            }
            id += p;
        }
        ids.push_back(std::move(id));
    }
    // The rank is the draw order here. The same identifier can occur at several ranks, for
    // instance a single piece drawn once as camelCase and once as snake_case.
    return fixedVocabulary(std::move(ids), 8);
}

// The order matters: the position is the frequency rank, so moving or inserting a word changes the
// generated text.
const char* const kKeywords[] = {
    "if",       "return",   "int",      "const",    "else",     "for",      "void",     "static",
    "struct",   "char",     "while",    "unsigned", "include",  "define",   "case",     "break",
    "bool",     "true",     "false",    "auto",     "std",      "size_t",   "uint32_t", "uint64_t",
    "class",    "public",   "private",  "template", "typename", "namespace", "nullptr", "this",
    "new",      "delete",   "switch",   "default",  "continue", "do",       "sizeof",   "typedef",
    "enum",     "union",    "extern",   "inline",   "virtual",  "override", "final",    "goto",
    "volatile", "explicit", "operator", "friend",   "protected", "using",   "ifdef",    "endif",
    "pragma",   "once",     "def",      "self",     "import",   "from",     "None",     "lambda",
};

// ---------------------------------------------------------------- prose

class ProseWriter {
public:
    // width_ is drawn from rng_ in the initializer list, which works because rng_ is declared
    // before it; members are initialized in order of declaration. The width is 60 to 99 columns.
    ProseWriter(const Lexicon& lx, const PlannedFile& file, TextOut& out)
        : lx_(lx), rng_(file.seed), out_(out), eol_(file.crlf ? "\r\n" : "\n"),
          width_(uint32_t(60 + rng_.below(40))) {}

    void run() {
        while (!out_.full()) paragraph();
    }

private:
    void paragraph() {
        for (uint64_t k = rng_.between(2, 8); k > 0 && !out_.full(); --k) sentence();
        // The first line end closes the last line of text, the second leaves an empty line between
        // paragraphs.
        out_.put(eol_);
        out_.put(eol_);
        column_ = 0;
    }

    void sentence() {
        uint64_t n = rng_.between(3, 24);
        bool quoted = rng_.chance(40);
        for (uint64_t i = 0; i < n; ++i) {
            std::string t = word(i == 0);
            if (i == 0 && quoted) t.insert(0, "\"");
            if (i + 1 == n) {
                uint64_t e = rng_.below(100);
                t += e < 85 ? '.' : e < 93 ? '?' : '!';
                if (quoted) t += '"';
            } else {
                // Most words get no mark: 7% a comma, 0.7% a semicolon, 0.5% a colon, 0.4% an em
                // dash and 0.2% a hyphen. The dashes are joined to the word with their blank, so
                // the wrapping in token() cannot put one at the start of a line.
                uint64_t p = rng_.below(1000);
                if (p < 70) t += ',';
                else if (p < 77) t += ';';
                else if (p < 82) t += ':';
                else if (p < 86) t += " \xE2\x80\x94";  // an em dash in UTF-8
                else if (p < 88) t += " -";
            }
            token(t);
        }
    }

    // Returns one token without sentence punctuation. One in a hundred is a number, half of those
    // below 100 and the rest below 3000; a number skips the case change and the extras, even at
    // the start of a sentence.
    std::string word(bool sentenceStart) {
        uint64_t kind = rng_.below(1000);
        if (kind < 10) return std::to_string(rng_.below(kind < 5 ? 100 : 3000));
        std::string w = lx_.prose.pick(rng_);
        uint64_t c = rng_.below(1000);
        if (sentenceStart || c < 40) capitalize(w);
        else if (c < 50) upper(w);
        // The extras come after the case change, so the second half of a hyphenated word stays in
        // lower case even when the first is capitalized.
        uint64_t extra = rng_.below(1000);
        if (extra < 3) {
            // An 8-bit letter: Latin-1 or UTF-8, in place of one letter.
            size_t at = rng_.below(w.size());
            // Both forms cover the same range of characters, U+00C0 to U+00FF: as one byte 0xC0 to
            // 0xFF, or as 0xC3 followed by 0x80 to 0xBF. The UTF-8 form makes the word one byte
            // longer.
            if (rng_.chance(500)) w[at] = char(0xC0 + rng_.below(64));
            else w.replace(at, 1, std::string{char(0xC3), char(0x80 + rng_.below(64))});
        } else if (extra < 23) {
            w += '-';
            w += lx_.prose.pick(rng_);
        } else if (extra < 38) {
            w += "'s";
        } else if (extra < 43) {
            w += "n't";
        } else if (extra < 48) {
            w = "(" + w + ")";
        }
        return w;
    }

    void token(const std::string& t) {
        // The 1 is the blank before the token. With a width of 60 and 55 columns used, a token of
        // 4 still fits (60) and one of 5 wraps (61). At column 0 nothing wraps, so a token wider
        // than the line gets a line of its own without an empty one before it.
        if (column_ > 0 && column_ + 1 + t.size() > width_) {
            out_.put(eol_);
            column_ = 0;
        }
        if (column_ > 0) {
            out_.put(' ');
            ++column_;
        }
        out_.put(t);
        // Columns are bytes, so an em dash counts as 3.
        column_ += uint32_t(t.size());
    }

    const Lexicon& lx_;
    Rng rng_;
    TextOut& out_;
    std::string_view eol_;
    uint32_t width_;
    uint32_t column_ = 0;
};

// ---------------------------------------------------------------- source code

class SourceWriter {
public:
    // indentUnit_ is drawn from rng_, which must stay declared before it. A quarter of the files
    // use tabs, 22.5% two blanks (30% of the rest) and the others four.
    SourceWriter(const Lexicon& lx, const PlannedFile& file, TextOut& out)
        : lx_(lx), rng_(file.seed), out_(out), eol_(file.crlf ? "\r\n" : "\n"),
          indentUnit_(rng_.chance(250) ? "\t" : rng_.chance(300) ? "  " : "    ") {}

    // The header is written without looking at the limit; for a very small or empty file the sink
    // cuts it down.
    void run() {
        header();
        while (!out_.full()) {
            if (rng_.chance(150)) structure();
            else function();
        }
    }

private:
    const std::string& id() { return lx_.identifiers.pick(rng_); }
    const std::string& keyword() { return lx_.keywords.pick(rng_); }

    // Indents by the current depth, so an empty line inside a body still carries its indentation.
    void line(const std::string& s) {
        for (int i = 0; i < depth_; ++i) out_.put(indentUnit_);
        out_.put(s);
        out_.put(eol_);
    }

    // Comment and string text: lower-case vocabulary words, with an identifier in place of about
    // every tenth.
    std::string prose(uint64_t lo, uint64_t hi) {
        std::string s;
        for (uint64_t n = rng_.between(lo, hi); n > 0; --n) {
            if (!s.empty()) s += ' ';
            s += rng_.chance(100) ? id() : lx_.prose.pick(rng_);
        }
        return s;
    }

    void header() {
        line("/*");
        for (uint64_t n = rng_.between(2, 12); n > 0; --n) line(" * " + prose(4, 12));
        line(" */");
        for (uint64_t n = rng_.between(1, 10); n > 0; --n)
            line("#include " + std::string(rng_.chance(500) ? "<" : "\"") + id() + "/" + id() + ".h" +
                 (rng_.chance(500) ? ">" : "\""));
        line("");
    }

    std::string number() {
        uint64_t k = rng_.below(100);
        if (k < 50) return std::to_string(rng_.below(k < 30 ? 10 : 1000));
        static const char kHex[] = "0123456789abcdef0123456789ABCDEF";
        if (k < 75) {
            std::string s = "0x";
            bool caps = rng_.chance(300);
            // The table holds the 16 digits twice, with small and then capital letters. Digit 10
            // is 'a' at index 10, or 'A' at index 26 when `caps` adds 16.
            for (uint64_t n = rng_.between(2, 8); n > 0; --n) s += kHex[rng_.below(16) + (caps ? 16 : 0)];
            return s;
        }
        if (k < 90) return std::to_string(rng_.below(100)) + "." + std::to_string(rng_.below(1000)) + "f";
        return std::to_string(rng_.below(10)) + "e-" + std::to_string(rng_.below(20)) +
               (rng_.chance(500) ? "u" : "");
    }

    // `nest` limits the recursion through call() and expr(): from 2 on, the share of calls becomes
    // plain identifiers. From term(0) the path is call(1), term(1), call(2), term(2), which makes
    // no further call. Index brackets also raise `nest`, but are stopped by chance alone, at 6% a
    // level.
    std::string term(int nest) {
        uint64_t k = rng_.below(100);
        if (k < 45) return id();
        if (k < 62) return number();
        if (k < 70) return id() + (rng_.chance(500) ? "." : "->") + id();
        if (k < 76) return id() + "[" + term(nest + 1) + "]";
        if (k < 82) return "\"" + prose(1, 6) + (rng_.chance(300) ? "\\n" : "") + "\"";
        if (nest < 2) return call(nest + 1);
        return id();
    }

    std::string call(int nest) {
        std::string s = id() + "(";
        for (uint64_t n = rng_.below(4), i = 0; i < n; ++i) s += (i ? ", " : "") + expr(nest);
        return s + ")";
    }

    std::string expr(int nest = 0) {
        static const char* const kOps[] = {" + ", " - ", " * ", " / ", " == ", " != ", " < ",
                                           " >= ", " && ", " || ", " & ", " | ", " << ", " % "};
        std::string s = term(nest);
        // Up to three operators at the top level but at most one inside calls and brackets, which
        // keeps nested expressions short.
        for (uint64_t n = rng_.below(nest == 0 ? 4 : 2); n > 0; --n) s += kOps[rng_.below(14)] + term(nest);
        return s;
    }

    // Draws one line or one whole block. Blocks take the last 24%, and only below depth 6; at that
    // depth the same share becomes a `+=` line, which ends the recursion between statement() and
    // block().
    void statement() {
        uint64_t k = rng_.below(1000);
        if (k < 220) line(id() + " = " + expr() + ";");
        else if (k < 380) line(keyword() + " " + id() + " = " + expr() + ";");
        else if (k < 540) line(call(0) + ";");
        else if (k < 600) line("return " + expr() + ";");
        else if (k < 680) line("// " + prose(3, 14));
        else if (k < 720) line("");
        else if (k < 760) line(id() + "++;");
        else if (depth_ < 6) block();
        else line(id() + " += " + term(0) + ";");
    }

    void block() {
        uint64_t k = rng_.below(100);
        bool branch = k < 45;
        if (branch) line("if (" + expr() + ") {");
        else if (k < 70) line("for (" + keyword() + " " + id() + " = 0; " + id() + " < " + term(1) + "; ++" +
                              id() + ") {");
        else if (k < 85) line("while (" + expr() + ") {");
        else line("switch (" + id() + ") {");
        ++depth_;
        // When the text is full, the loops at every level stop and the closing braces are still
        // put, to be cut off by the sink.
        for (uint64_t n = rng_.between(1, 6); n > 0 && !out_.full(); --n) statement();
        --depth_;
        // Three in ten `if` blocks get an else part. It is written at the same depth as the first
        // part, with depth_ back at the outer level for the line between.
        if (branch && rng_.chance(300)) {
            line("} else {");
            ++depth_;
            for (uint64_t n = rng_.between(1, 3); n > 0 && !out_.full(); --n) statement();
            --depth_;
        }
        line("}");
    }

    void function() {
        if (rng_.chance(500)) {
            line("/**");
            for (uint64_t n = rng_.between(1, 5); n > 0; --n) line(" * " + prose(3, 12));
            line(" */");
        }
        std::string sig = keyword() + " " + id() + "(";
        for (uint64_t n = rng_.below(5), i = 0; i < n; ++i)
            sig += (i ? ", " : "") + keyword() + (rng_.chance(300) ? "* " : " ") + id();
        line(sig + ") {");
        // Set to 1, not incremented: functions and structs are opened at depth 0 only, and the
        // closing brace must land there again.
        depth_ = 1;
        for (uint64_t n = rng_.between(2, 30); n > 0 && !out_.full(); --n) statement();
        depth_ = 0;
        line("}");
        line("");
    }

    void structure() {
        line("struct " + id() + " {");
        depth_ = 1;
        for (uint64_t n = rng_.between(1, 12); n > 0; --n)
            line(keyword() + " " + id() + (rng_.chance(200) ? "[" + number() + "]" : "") + ";");
        depth_ = 0;
        line("};");
        line("");
    }

    const Lexicon& lx_;
    Rng rng_;
    TextOut& out_;
    std::string_view eol_;
    std::string indentUnit_;
    int depth_ = 0;
};

void generate(const Lexicon& lexicon, const PlannedFile& file, TextOut& out) {
    if (file.text == Text::Prose) ProseWriter(lexicon, file, out).run();
    else SourceWriter(lexicon, file, out).run();
    // Needed although the destructor also finishes: makeText returns its string before the sink is
    // destroyed, so the buffered tail has to be in the string by now.
    out.finish();
}

// Depends on the corpus seed and the index alone. The multiplier is odd, so the products differ
// for different indexes even when they wrap, and no two files of a corpus start their generator
// from the same value.
uint64_t fileSeed(uint64_t seed, uint64_t index) {
    Rng r(seed ^ (0xF11E5EEDull + index * 0x9E3779B97F4A7C15ull));
    return r.next();
}


std::vector<PlannedFile> planProse(const CorpusRequest& request, Rng& rng) {
    std::vector<PlannedFile> files;
    uint64_t left = request.bytes;
    // Files of 160 to 352 MiB, the last one taking what is left, or the
    // count asked for, of one size.
    for (uint64_t i = 0; left > 0; ++i) {
        uint64_t size = 160 * kMiB + rng.below(192 * kMiB);
        // With a count, the last file also takes the remainder: 10 bytes in 3 files are 3, 3 and
        // 4. With more files than bytes, all but the last are empty.
        if (request.files > 0) size = i + 1 < request.files ? request.bytes / request.files : left;
        else if (size >= left || left - size < 64 * kMiB) size = left;
        char name[32];
        std::snprintf(name, sizeof name, "prose-%02u.txt", unsigned(i));
        files.push_back({name, size, fileSeed(request.seed, i), rng.chance(250), Text::Prose});
        left -= size;
    }
    return files;
}

std::vector<PlannedFile> planSmallFiles(const CorpusRequest& request, Rng& rng) {
    std::vector<PlannedFile> files;
    uint64_t left = request.bytes;
    static const char* const kExt[] = {".c", ".h", ".cpp", ".hpp", ".cc", ".py", ".java", ".rs"};
    // Sizes are log-uniform-ish: one of 8 octaves from `base` to 128 `base`,
    // then uniform in it, a mean of 765/16 `base`. A file count asks for the
    // base that gives that mean.
    uint64_t base = kKiB;
    // For 1,000,000 bytes in 100 files the base is 16,000,000 / 76,500 = 209, a mean of about
    // 9,993 bytes. It is at least 1, as a base of 0 would make each octave empty. The count is
    // only approached, because sizes are random.
    if (request.files > 0) base = std::max<uint64_t>(1, request.bytes * 16 / (request.files * 765));
    for (uint64_t i = 0; left > 0; ++i) {
        uint64_t k = rng.below(1000);
        uint64_t size;
        // Three files in a thousand are empty and three more have at most 100 bytes. An empty file
        // leaves `left` as it is, and the loop goes on until later files use it up.
        if (k < 3) size = 0;
        else if (k < 6) size = rng.between(1, 100);
        else {
            uint64_t octave = base << rng.below(8);
            size = octave + rng.below(octave);
        }
        size = std::min(size, left);
        char name[48];
        // 1000 files to a folder: file 1234 is d001/f001234 plus its extension. The index keeps
        // the names unique.
        std::snprintf(name, sizeof name, "d%03u/f%06u%s", unsigned(i / 1000), unsigned(i),
                      kExt[rng.below(8)]);
        files.push_back({name, size, fileSeed(request.seed, i), rng.chance(333), Text::Source});
        left -= size;
    }
    return files;
}

// A folder of the source tree as the walk that plans it sees it.
struct TreeFolder {
    std::string path;
    bool docs;  // mostly documentation prose
};

// The walk through the tree goes down into a new folder or back up to the
// parent before a file now and then: about 16 files a folder, 8 levels at
// most, in the order find lists them.
void stepTree(std::vector<TreeFolder>& stack, Rng& rng, const WeightedPick& first, const WeightedPick& rest) {
    uint64_t k = rng.below(1000);
    // 6% of the steps go down and 6% go up. With 8 folders on the stack the first test fails and
    // its draws fall through to the second, so the walk then goes up in 12%. The root is never
    // popped, so stack.back() stays valid.
    if (k < 60 && stack.size() < 8) {
        std::string name = randomWord(rng, rng.between(2, 9), first, rest);
        if (rng.chance(200)) name += (rng.chance(500) ? "_" : "-") + randomWord(rng, rng.between(2, 7), first, rest);
        const TreeFolder& parent = stack.back();
        // The new folder is built in full before push_back can move the stack's storage, so
        // `parent` is still valid where it is read. Folders below a documentation folder are
        // documentation too.
        stack.push_back({parent.path + "/" + name, parent.docs || rng.chance(60)});
    } else if (k < 120 && stack.size() > 1) {
        stack.pop_back();
    }
}

uint64_t treeFileSize(Rng& rng, const WeightedPick& octaves) {
    // One of 16 octaves from 64 bytes to 2 MiB, most of 1 to 16 KiB, then
    // uniform in it: a mean of about 17 KiB.
    uint64_t octave = uint64_t(64) << octaves.pick(rng);
    // The top octave starts at 2 MiB, so sizes stay below 4 MiB; the smallest is 64 bytes before
    // the caller cuts the last file to fit.
    return octave + rng.below(octave);
}

std::vector<PlannedFile> planTree(const CorpusRequest& request, Rng& rng) {
    // Files without an extension are the build files of their folder.
    static const char* const kExt[] = {".c", ".h", ".S", ".dts", ".py", ".sh", ".rs", ""};
    static const char* const kBuildFiles[] = {"Makefile", "Kconfig"};
    static const char* const kDocsExt[] = {".rst", ".txt"};
    const WeightedPick octaves({200, 400, 700, 1000, 1300, 1500, 1500, 1300, 1000, 600, 300, 120, 40, 12, 4, 1});
    const WeightedPick ext({500, 340, 30, 40, 30, 20, 10, 30});
    const WeightedPick first(asWeights(kFirstLetter, 26)), rest(asWeights(kLetter, 26));
    std::vector<TreeFolder> stack{{"tree", false}};
    std::unordered_set<std::string> names;
    std::vector<PlannedFile> files;
    for (uint64_t i = 0, left = request.bytes; left > 0; ++i) {
        stepTree(stack, rng, first, rest);
        // Fetched again after each step, since stepTree may have pushed or popped.
        const TreeFolder& folder = stack.back();
        const bool prose = rng.chance(folder.docs ? 800 : 20);
        const char* suffix = prose ? kDocsExt[rng.below(2)] : kExt[ext.pick(rng)];
        std::string stem = randomWord(rng, rng.between(2, 10), first, rest);
        if (*suffix == '\0') stem = kBuildFiles[rng.below(2)];
        else if (rng.chance(400)) stem += "_" + randomWord(rng, rng.between(2, 8), first, rest);
        std::string name = folder.path + "/" + stem + suffix;
        // A name already taken gets the file's index, as in Makefile_123. Two entries with one
        // name would have two threads writing the same path.
        if (!names.insert(name).second) name = folder.path + "/" + stem + "_" + std::to_string(i) + suffix;
        const uint64_t size = std::min(treeFileSize(rng, octaves), left);
        files.push_back({name, size, fileSeed(request.seed, i), rng.chance(10),
                         prose ? Text::Prose : Text::Source});
        left -= size;
    }
    return files;
}

}  // namespace

// The plan and the lexicon each mix the seed with a constant of their own, so they draw from
// separate generators and the number of draws in one does not shift the other.
std::vector<PlannedFile> planCorpus(const CorpusRequest& request) {
    Rng rng(request.seed ^ 0x51A7E5ull);
    switch (request.shape) {
        case Shape::Prose: return planProse(request, rng);
        case Shape::SourceTree: return planTree(request, rng);
        case Shape::SmallFiles: break;
    }
    return planSmallFiles(request, rng);
}

Lexicon makeLexicon(const CorpusRequest& request) {
    Lexicon lx;
    Rng rng(request.seed ^ 0x1E71C0Eull);
    std::vector<uint64_t> lengths = asWeights(kProseLength, 41);
    if (request.shape == Shape::Prose) {
        // Identifiers and keywords stay empty, with no weights to pick from. That holds because
        // planProse plans prose files only, so SourceWriter never runs on this lexicon.
        lx.prose = makeVocabulary(rng, request.proseVocabulary, lengths, 3);
        return lx;
    }
    lx.prose = makeVocabulary(rng, 20000, lengths, 3);
    std::vector<uint64_t> pieceLengths(11, 0);
    // Weight by piece length: 10 for 2 to 5 letters, then 8, 7, 6, 5 and 4 for 6 to 10. Lengths 0
    // and 1 keep weight 0.
    for (int n = 2; n <= 10; ++n) pieceLengths[n] = n <= 5 ? 10 : 14 - n;
    Vocabulary pieces = makeVocabulary(rng, 6000, pieceLengths, 2);
    lx.identifiers = makeIdentifiers(rng, pieces, 120000);
    lx.keywords = fixedVocabulary(std::vector<std::string>(std::begin(kKeywords), std::end(kKeywords)), 2);
    return lx;
}

void writeText(FILE* out, const Lexicon& lexicon, const PlannedFile& file) {
    TextOut text(out, nullptr, file.bytes);
    generate(lexicon, file, text);
}

std::string makeText(const Lexicon& lexicon, const PlannedFile& file) {
    std::string s;
    // The text is never longer than this, so appending does not reallocate.
    s.reserve(file.bytes);
    TextOut text(nullptr, &s, file.bytes);
    generate(lexicon, file, text);
    return s;
}

}  // namespace bench
