#include "driver/advice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "numtext/numtext.h"
#include "port/files.h"
#include "report/log_record.h"
#include "report/run_report.h"
#include "store/arena.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/walk_stack.h"

namespace quorvander {

namespace {

// What the heap grows by for the small pieces that a scan of a short list
// takes before its room (its paths, its chunks' tables): the C library
// grows its heap by 128 KiB more than it is asked for. A long list's paths
// take more.
constexpr uint64_t kHeapGrowth = 140 << 10;

// The BufferSize whose pool of `length` holds every word of that length
// with one first letter (26^(length-1) of them), each in a node of its own;
// 0 when no BufferSize does.
uint32_t kbForEveryWord(uint32_t length, TreeMethod method) {
    // Computed in double because 26^(length-1) soon outgrows 64 bits. For length 3 it is 26^2 =
    // 676 words.
    double words = std::pow(double(kLetters), double(length - 1));
    double node = method == TreeMethod::Y ? btreeNodeBytes(length) : bstNodeBytes(length);
    double pool = kBucketTableBytes + words * node + 1;  // the last byte is never granted
    double kb = std::ceil(pool * kLengthWeightUnit / kLengthWeights[length] / 1024) + 1;
    // The comparison is made before the cast, as a huge double does not fit uint32_t. The caller's
    // test all > kb also discards the 0.
    return kb > kMaxMemoryPerLetterKB ? 0 : uint32_t(kb);
}

}  // namespace

void adviseFullPool(FILE* console, const ScanOutcome& outcome, uint32_t kb, TreeMethod method) {
    // A negative pool means that none ran out. Otherwise the index counts lengths within letters:
    // with 31 lengths, pool 33 is letter 33 / 31 = 1, 'b', and length 33 % 31 + 1 = 3.
    if (outcome.pool < 0) return;
    char letter = char('a' + outcome.pool / kMaxWordLength);
    unsigned length = unsigned(outcome.pool % kMaxWordLength) + 1;
    if (kb >= uint32_t(kMaxMemoryPerLetterKB)) {
        writeNote(console,
                  "the memory for words of %u letters that begin with '%c' ran out at the largest "
                  "BufferSize, %d: split the list, run each part, and merge their word lists with "
                  "quorvander-merge-wordlists",
                  length, letter, kMaxMemoryPerLetterKB);
        return;
    }
    // The part of the corpus still to come needs room in proportion, at least as much again.
    double share = std::clamp(outcome.shareOfList, 0.01, 1.0);
    // At least doubles the size. With kb 2000, a stop at share 0.25 asks for 8000, while one at
    // 0.8 would need 2500 and gets 4000. The lower clamp of 0.01 prevents a division by zero and
    // limits growth to a hundredfold.
    double wanted = std::max(2.0 * kb, std::ceil(kb / share));
    uint32_t next = uint32_t(std::min(wanted, double(kMaxMemoryPerLetterKB)));
    // Short words are few: no more than holds them all.
    if (uint32_t all = kbForEveryWord(length, method); all > kb && all < next) next = all;
    writeNote(console,
              "the memory for words of %u letters that begin with '%c' ran out at BufferSize %u, "
              "about %d%% into the list: try BufferSize %u; after a complete run, the log's "
              "\"Use next time as third parameter\" is the value to keep",
              length, letter, unsigned(kb), int(share * 100), unsigned(next));
}

void adviseRefusedArena(FILE* console, uint32_t kb, unsigned threads) {
    WordArena wanted;
    arenaComputeSizes(wanted, kb);
    // Beside the block: the log record's first piece, the walk stack, the
    // heap's growth and then the scan's room.
    const uint64_t alongside = kLogPieceBytes + sizeof(WalkStack) + scanRoomBytes(threads) + kHeapGrowth;
    uint32_t fits = largestGrantedMemoryPerLetter(kb, alongside);
    NumberBuffer mb;
    std::string run = " for a run on " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    std::string rest = fits == 0 ? "not even the least, BufferSize 1023, is granted now" + run
                                 : "the largest BufferSize granted now is " + std::to_string(fits) + run;
    writeNote(console, "BufferSize %u asks for one block of %s MB, which the system refused; %s",
              unsigned(kb), commaText(wanted.allocatedMB, mb), rest.c_str());
}

void adviseRefusedMemory(FILE* console, const char* doing) {
    writeNote(console,
              "the system refused memory while %s; a smaller BufferSize, or fewer threads "
              "(QUORVANDER_THREADS), needs less",
              doing);
}

void adviseRelativePath(FILE* console, const char* path) {
    if (!isRelativePath(path)) return;
    writeNote(console,
              "'%s' is relative to the working directory, %s: list absolute paths, or run from "
              "the folder that the list's paths start from",
              path, workingDirectory().c_str());
}

void adviseUtf16List(FILE* console, const char* listPath) {
    writeNote(console,
              "'%s' begins with a UTF-16 byte-order mark: save the list as UTF-8 (in PowerShell, "
              "Set-Content -Encoding utf8)",
              listPath);
}

}  // namespace quorvander
