// gen-corpus: writes a deterministic benchmark corpus and its file list.
//
//   gen-corpus --shape small|prose|tree --size 1G [--seed N] [--jobs N] [--files N] --out DIR
//
// --files asks the small shape for about N files of the same total size,
// the prose shape for exactly N.
//
// DIR/files/ receives the files, DIR/list.txt their absolute paths (one per
// LF line) and DIR/corpus.info, written last, the parameters and totals.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "corpus.h"

namespace {

// Ends the process with status 2. Also used for a few failures that are not about the options,
// such as an output folder that cannot be resolved.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "gen-corpus: %s\n"
                 "usage: gen-corpus --shape small|prose|tree --size BYTES[K|M|G] [--seed N] [--jobs N]\n"
                 "                  [--vocabulary N] [--files N] --out DIR\n",
                 why);
    std::exit(2);
}

// Accepts fractions: 1.5G is 1.5 * 2^30 = 1,610,612,736 bytes. The suffixes are powers of 1024,
// and a number without one is in bytes.
uint64_t parseSize(const char* s) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || v < 0) usage("bad --size");
    uint64_t unit = 1;
    if (*end == 'K' || *end == 'k') unit = 1ull << 10;
    else if (*end == 'M' || *end == 'm') unit = 1ull << 20;
    else if (*end == 'G' || *end == 'g') unit = 1ull << 30;
    else if (*end != '\0') usage("bad --size");
    return uint64_t(v * double(unit));
}

void makeDirs(const std::string& path) {
    // Creates each leading part in turn: for a/b/c it makes a, a/b and a/b/c. Starting at 1 keeps
    // the slash of an absolute path from giving an empty first part.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // An existing folder is no error. The worker threads rely on this, as several may
            // create the same folder at the same time.
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "gen-corpus: cannot create %s: %s\n", part.c_str(), std::strerror(errno));
                std::exit(1);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::CorpusRequest request;
    std::string out, shape;
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    // The cap of 8 applies to the default only; --jobs may ask for more.
    unsigned jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    bool haveSize = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Each option takes a value, so an option in last place is reported as missing one before
        // its name is checked.
        if (i + 1 >= argc) usage(("missing value after " + a).c_str());
        const char* v = argv[++i];
        if (a == "--shape") shape = v;
        else if (a == "--size") request.bytes = parseSize(v), haveSize = true;
        else if (a == "--seed") request.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--jobs") jobs = unsigned(std::max(1l, std::strtol(v, nullptr, 10)));
        else if (a == "--vocabulary") request.proseVocabulary = uint32_t(std::strtoul(v, nullptr, 10));
        else if (a == "--files") request.files = std::strtoull(v, nullptr, 10);
        else if (a == "--out") out = v;
        else usage(("unknown option " + a).c_str());
    }
    if (shape == "small") request.shape = bench::Shape::SmallFiles;
    else if (shape == "prose") request.shape = bench::Shape::Prose;
    else if (shape == "tree") request.shape = bench::Shape::SourceTree;
    else usage("--shape must be small, prose or tree");
    // haveSize tells an explicit --size 0, which gives an empty corpus, from no --size at all.
    if (!haveSize || out.empty()) usage("--size and --out are required");
    if (request.files > 0 && request.shape == bench::Shape::SourceTree) usage("--files is for --shape small or prose");

    // Must come before realpath, which resolves existing paths only.
    makeDirs(out + "/files");
    char absolute[PATH_MAX];
    if (realpath(out.c_str(), absolute) == nullptr) usage("cannot resolve --out");
    const std::string root = absolute;
    // Removed before any file is written and written again at the very end, so a run that stops
    // halfway does not leave the old one beside changed files.
    std::remove((root + "/corpus.info").c_str());

    // The plan and the lexicon are complete before the threads start and are only read after that,
    // so the workers need no lock.
    const std::vector<bench::PlannedFile> files = bench::planCorpus(request);
    const bench::Lexicon lexicon = bench::makeLexicon(request);

    std::atomic<size_t> nextFile{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The atomic increment gives each index to one thread only. A thread ends when it draws an
        // index past the last file.
        for (size_t i; (i = nextFile++) < files.size();) {
            const bench::PlannedFile& f = files[i];
            std::string path = root + "/files/" + f.name;
            size_t slash = path.rfind('/');
            makeDirs(path.substr(0, slash));
            FILE* fp = std::fopen(path.c_str(), "wb");
            if (fp == nullptr) {
                std::fprintf(stderr, "gen-corpus: cannot write %s\n", path.c_str());
                // This thread stops, while the others carry on with the files that remain; the
                // failure is acted on after the join.
                failed = true;
                return;
            }
            bench::writeText(fp, lexicon, f);
            // fclose writes out what the stream still buffers, so an error can first show here.
            if (std::fclose(fp) != 0) failed = true;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(work);
    // All threads must be joined before `failed` is judged and before the locals that `work`
    // captures by reference go away.
    for (std::thread& t : threads) t.join();
    if (failed) return 1;

    FILE* list = std::fopen((root + "/list.txt").c_str(), "wb");
    if (list == nullptr) usage("cannot write list.txt");
    // Follows the plan's order, whichever thread wrote a file and whenever it finished.
    for (const bench::PlannedFile& f : files) std::fprintf(list, "%s/files/%s\n", root.c_str(), f.name.c_str());
    std::fclose(list);

    FILE* info = std::fopen((root + "/corpus.info").c_str(), "wb");
    if (info == nullptr) usage("cannot write corpus.info");
    std::set<std::string> folders;
    // Keeps the part up to and including the last slash: d001/f001234.c gives d001/. A prose name
    // has no slash, so npos + 1 wraps to 0 and the folder is the empty string, which counts files/
    // itself as one folder.
    for (const bench::PlannedFile& f : files) folders.insert(f.name.substr(0, f.name.rfind('/') + 1));
    // `files` is the number really planned and `wanted_files` the number asked for, 0 if none was.
    // The vocabulary is given as 0 for the other shapes, whose lexicon does not use the option.
    std::fprintf(info, "shape=%s\nseed=%llu\nbytes=%llu\nfiles=%zu\nfolders=%zu\nvocabulary=%u\nwanted_files=%llu\n",
                 shape.c_str(), (unsigned long long)request.seed, (unsigned long long)request.bytes,
                 files.size(), folders.size(), request.shape == bench::Shape::Prose ? request.proseVocabulary : 0u,
                 (unsigned long long)request.files);
    std::fclose(info);
    return 0;
}
