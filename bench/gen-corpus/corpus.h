// Deterministic benchmark corpora: a seed in, the same bytes out.
//
// Three shapes:
//  - SmallFiles: tens of thousands of source-code-like files of 1 KiB to
//    256 KiB, or smaller ones when a file count is asked for (identifiers
//    in several styles, keywords, numbers, strings, comments; about a third
//    of the files with CR LF line ends);
//  - Prose: a few large files of prose whose words are drawn Zipf-like from
//    a generated vocabulary of a few hundred thousand words of 1 to 40
//    letters, in mixed case, with punctuation and some 8-bit bytes, or
//    exactly the number of files asked for;
//  - SourceTree: what a kernel source tree looks like: about 60,000 files a
//    GiB of 64 bytes to 4 MiB (most of a few KiB) in nested folders, listed
//    folder by folder as find lists them; source code, with folders of
//    documentation prose here and there.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "random.h"

namespace bench {

enum class Shape { SmallFiles, Prose, SourceTree };

// What a file holds.
enum class Text { Source, Prose };

struct CorpusRequest {
    Shape shape = Shape::SmallFiles;
    uint64_t seed = 1;
    uint64_t bytes = 0;           // total size of all files
    uint64_t files = 0;           // SmallFiles: about this many files (0: sizes from 1 KiB up);
                                  // Prose: exactly this many (0: 160 to 352 MiB each)
    uint32_t proseVocabulary = 300000;
};

struct PlannedFile {
    std::string name;  // relative to the corpus' files/ folder
    uint64_t bytes;
    uint64_t seed;
    bool crlf;
    Text text;
};

// The files of a corpus, their sizes and seeds; sizes add up to request.bytes.
std::vector<PlannedFile> planCorpus(const CorpusRequest& request);

// Words of lower-case letters, most frequent first.
struct Vocabulary {
    std::vector<std::string> words;
    std::unique_ptr<WeightedPick> zipf;
    const std::string& pick(Rng& rng) const { return words[zipf->pick(rng)]; }
};

// Everything a shape's text is drawn from; built once from the seed alone,
// then only read (by several threads).
struct Lexicon {
    Vocabulary prose;        // prose words, or the comment words of source code
    Vocabulary identifiers;  // source code only: identifiers in their style
    Vocabulary keywords;     // source code only
};

Lexicon makeLexicon(const CorpusRequest& request);

// Writes exactly `file.bytes` bytes of the file's text to `out`.
void writeText(FILE* out, const Lexicon& lexicon, const PlannedFile& file);

// The same text in memory (for the microbenchmarks).
std::string makeText(const Lexicon& lexicon, const PlannedFile& file);

}  // namespace bench
