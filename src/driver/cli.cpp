/*
 * Turns the command line and the thread setting into values for a run, and prints the version,
 * banner and usage texts. Parsing is lenient: unusable numbers and unknown letters fall back to
 * defaults, and only a BufferSize above the limit is reported as an error value. parseArguments
 * decides silently, so unknownMethodLetters goes over the same parameters again to word the
 * warnings. Both must agree on which position holds which letter, and a change to one needs the
 * same change in the other.
 */
#include "driver/cli.h"

#include <cstring>

#include "store/arena.h"

namespace quorvander {

// Reads a number as atoi would: leading white space, one sign, then digits up to the first other
// character. Text without digits counts as 0 and yields the default, so a method letter in this
// position does no harm. On TooLarge, kb is left as it was.
MemoryParameter parseMemoryPerLetter(const char* text, int32_t& kb) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    // Digits are still consumed once the value has passed the limit, but no longer added. The
    // value thus stays below about ten times the limit and cannot overflow, however long the text
    // is.
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Saturate well above the limit: the exact size no longer matters.
        if (value <= kMaxMemoryPerLetterKB) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > kMaxMemoryPerLetterKB) return MemoryParameter::TooLarge;
    // 1023 is the least size taken as given; 1022, 0 and negative numbers all select the default.
    kb = value > 1022 ? int32_t(value) : kDefaultMemoryPerLetterKB;
    return MemoryParameter::Usable;
}

// An unset or empty setting means all available threads. The result 0 stands for a setting that
// cannot be used: "0" itself, a number above kMostThreads, or text with anything but digits, such
// as "+4" or " 4".
unsigned threadsFromSetting(const char* value, unsigned available) {
    if (value == nullptr || *value == '\0') return available;
    unsigned n = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        // Testing n before the next digit is added keeps the multiplication from overflowing. The
        // last digit can still take n past the limit, hence the second test at the return.
        if (*p < '0' || *p > '9' || n > kMostThreads) return 0;
        n = n * 10 + unsigned(*p - '0');
    }
    return n <= kMostThreads ? n : 0;
}

// Needs at least two parameters, as the first two are read without looking at n; the program's
// name is not among them. With only two, the other settings keep the defaults of RunConfig.
ParsedArguments parseArguments(int n, const char* const* params) {
    ParsedArguments parsed;
    RunConfig& c = parsed.config;
    c.listPath = params[0];
    c.outputPath = params[1];
    if (n >= 3) {
        // The last parameter gives the tree letter, whatever its position. "list out 2000 C"
        // therefore means BufferSize 2000, sort letter C and, since C is not Y, tree method X. In
        // "list out Y" the third parameter serves three times: as tree letter, as sort letter and
        // as a BufferSize without digits, which gives the default.
        char treeLetter = params[n - 1][0];
        c.treeMethod = (treeLetter == 'Y' || treeLetter == 'y') ? TreeMethod::Y : TreeMethod::X;
        parsed.memory = parseMemoryPerLetter(params[2], c.memoryPerLetterKB);
        c.sortLetter = n >= 4 ? params[3][0] : params[2][0];
    }
    return parsed;
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// strchr also finds the terminating zero of its string, so without the first test an empty
// parameter would pass as a known letter.
bool namesSortMethod(char c) { return c != '\0' && std::strchr("ABCDabcd", c) != nullptr; }
bool namesTreeMethod(char c) { return c != '\0' && std::strchr("XYxy", c) != nullptr; }

std::string quoted(const char* param) {
    std::string text(1, '\'');
    text += param;
    text += '\'';
    return text;
}

}  // namespace

std::vector<std::string> unknownMethodLetters(int n, const char* const* params) {
    std::vector<std::string> lines;
    // With three or four parameters the last one gives both letters.
    const char* both = n == 3 ? params[2] : n == 4 ? params[3] : nullptr;
    if (both != nullptr) {
        char c = both[0];
        // With three parameters "2000" draws no warning but "Q" does; with four, the last must be
        // a letter, so a digit or an empty text is reported as well.
        bool isLetter = n == 4 || isAsciiLetter(c);  // a third parameter may be the BufferSize
        if (isLetter && !namesSortMethod(c) && !namesTreeMethod(c))
            lines.push_back(quoted(both) + " is neither a SortMethod (A, B, C or D) nor a TreeMethod "
                            "(X or Y): SortMethod D and TreeMethod X are used");
    }
    // With five parameters each letter has its own place, so each is checked alone and both lines
    // can appear.
    if (n == 5 && !namesSortMethod(params[3][0]))
        lines.push_back("SortMethod " + quoted(params[3]) + " is not A, B, C or D: D is used");
    if (n == 5 && !namesTreeMethod(params[4][0]))
        lines.push_back("TreeMethod " + quoted(params[4]) + " is not X or Y: X is used");
    return lines;
}

void printVersion(FILE* console) {
    std::fputs("Quorvander(Fast Greedy Word-Ripper), revision 13++, 64-bit console build\n", console);
}

void printBanner(FILE* console) {
    printVersion(console);
    std::fputs(
        "Quorvander: 'Oh, well, didn't you hear? Bigger is good, but jumbo is dear.'\n"
        "Zolt: Let's see what a 4-way hash + 6,602,752 Binary-Search-Trees can give us,\n"
        "      also the performance of a 4-way hash + 6,602,752 B-Trees of order 3.\n",
        console);
}

// The text repeats limits and defaults that the parser applies, such as the minimum of 1023, so it
// must be changed along with them.
void printUsage(FILE* console) {
    std::fputs(
        "\n"
        "Short notes:\n"
        "Note1: Thanks to J. Bentley and R. Sedgewick for the multikey quicksort.\n"
        "Note2: Run it without parameters to get usage and short notes.\n"
        "Note3: Quorvander creates the word list of a group of files, which are given\n"
        "       one per line in a file list.\n"
        "Note4: Only words of 1 to 31 letters are processed: the longest common English\n"
        "       word, 'dichlorodiphenyltrichloroethane', has 31 letters.\n"
        "Note5: The console cursor stays visible while Quorvander runs.\n"
        "Note6: The default third parameter is 1023, which allocates 399MB; the largest\n"
        "       one a Windows allocation accepts is 5174, which allocates 2018MB.\n"
        "Note7: File Quorvander.LOG is a log, where new statistics are appended.\n"
        "Note8: Revision 12+ can handle files larger than 4GB.\n"
        "Note9: Revision 9 added the sorted word list with CR LF line ends.\n"
        "NoteA: Revision 10 added B-trees of order 3 as the second tree method.\n"
        "NoteB: Revision 11 added the memory utilization lines of the log.\n"
        "NoteC: Revision 13 reads files in blocks of 98,304 bytes.\n"
        "NoteD: The scan runs close to the speed at which the files can be read.\n"
        "NoteE: The third parameter that the log suggests fits the next run.\n"
        "\n"
        "Usage: Quorvander InFile OutFile [BufferSize] [SortMethod] [TreeMethod]\n"
        "      <InFile>: Input file with files for Quorvandering, in WINDOWS console\n"
        "                you can create it by 'E:\\ZOLTHOME>dir *.txt/s/b>Quorvander.lst'\n"
        "      <OutFile>: Output WORDLIST(sorted since r.9, CRLF) file\n"
        "      <BufferSize>: Optional Dynamic RAM buffer in KB, default(and minimum\n"
        "                    in the same time) is 1023, i.e. omit or specify greater one\n"
        "      <SortMethod>: Optional Sort Method, default is 'D',\n"
        "                    A - InsertionSort\n"
        "                    B - InsertionX26Sort\n"
        "                    C - MultiKeyQuickSortSort by J. Bentley, R. Sedgewick\n"
        "                    D - MultiKeyQuickSortX26Sort' by J. Bentley, R. Sedgewick\n"
        "      <TreeMethod>: Optional Tree Method, default is 'X',\n"
        "                    X - Binary-Search-Trees\n"
        "                    Y - B-Trees of order 3\n"
        "\n"
        "Have a nice Quorvandering.\n",
        console);
}

}  // namespace quorvander
