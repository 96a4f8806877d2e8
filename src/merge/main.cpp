// quorvander-merge-wordlists OUT IN...: merges word lists into one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "merge/merge.h"
#include "port/arguments.h"
#include "port/interrupts.h"
#include "port/shown_name.h"
#include "version.h"

namespace {

constexpr const char* kName = "quorvander-merge-wordlists";

// The stream is the caller's choice: stdout when help was asked for, stderr when the usage was
// wrong.
void printUsage(FILE* to) {
    std::fprintf(to, "Usage: %s OUT IN...\n", kName);
}

void printHelp() {
    printUsage(stdout);
    std::fputs(
        "Merges the Quorvander word lists IN... into the one word list OUT: every\n"
        "word of any of them once, in ascending byte order, each line ended by CR LF.\n"
        "\n"
        "Every IN must be such a word list: lines of 1 to 31 letters a-z, each ended\n"
        "by CR LF, in ascending byte order without repeats; an empty file is an empty\n"
        "list. OUT is written under a temporary name beside it and renamed at the\n"
        "end, so OUT may be one of the inputs, and a merge that fails leaves it as it\n"
        "was.\n"
        "\n"
        "Exit status: 0 merged; 1 an input is missing or not a word list, or OUT\n"
        "cannot be written; 2 wrong usage.\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    quorvander::installInterruptCleanup(kName);
    std::vector<std::string> params = quorvander::programArguments(argc, argv);
    if (params.size() == 1 && params[0] == "--help") {
        printHelp();
        return 0;
    }
    if (params.size() == 1 && params[0] == "--version") {
        std::printf("%s %s\n", kName, QUORVANDER_VERSION);
        return 0;
    }
    if (params.size() < 2) {
        printUsage(stderr);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kName);
        return 2;
    }
    std::vector<std::string> inputs(params.begin() + 1, params.end());
    quorvander::MergeResult r = quorvander::mergeWordLists(params[0], inputs);
    bool merged = r.status == quorvander::MergeStatus::Merged;
    if (!merged) std::fprintf(stderr, "%s: %s\n", kName, quorvander::describe(r).c_str());
    for (const std::string& note : r.notes)
        std::fprintf(stderr, "%s: %s\n", kName, quorvander::escapedName(note).c_str());
    return merged ? 0 : 1;
}
