#include "scan/scan.h"

#include <cstdlib>

#include "numtext/numtext.h"
#include "report/run_report.h"
#include "scan/platform.h"
#include "store/bst.h"
#include "store/btree.h"

namespace quorvander {
namespace {

[[noreturn]] void failWithFile(FILE* console, const char* message, const char* path) {
    std::fprintf(console, "Quorvander: %s %s \n", message, path);
    std::exit(1);
}

// Hands completed words to the word store and acts on its outcome.
struct StoreSink {
    ScanState& s;
    uint64_t piecePosition;

    void progress(size_t index) {
        showProgress(s.console, ProgressForm::Running, s.spinner, s.counters,
                     piecePosition + index, s.file.size);
    }

    bool word(const char* letters, uint32_t length) {
        FindPutOutcome outcome =
            s.config.treeMethod == TreeMethod::X
                ? bstFindPut(s.arena, s.counters, letters, length)
                : btreeFindPut(s.arena, s.counters, s.stack, letters, length);
        if (outcome == FindPutOutcome::PoolExhausted) {
            writeFailureReport(s.console, s.log, s.counters, s.config, s.arena);
            std::exit(1);
        }
        if (outcome == FindPutOutcome::PathOverflow) {
            std::fputs("\nQuorvander: Failure! 'B-tree order 3' simulated stack overflow!\n",
                       s.console);
            std::exit(13);
        }
        return true;
    }
};

void scanBytes(const char* path, ScanState& s) {
    s.word.length = 0;
    s.file.position = 0;
    for (;;) {
        Piece piece = readPiece(s.file, s.buffer);
        if (piece.status == PieceStatus::End) return;
        if (piece.status == PieceStatus::ReadError) failWithFile(s.console, "Can't read file", path);
        StoreSink sink{s, s.file.position};
        takeBytes(s.word, s.counters, piece.bytes, piece.count, sink);
        s.file.position += piece.count;
    }
}

}  // namespace

void scanFile(const char* path, ScanState& s) {
    FILE* f = openRegularFile(path);
    if (f == nullptr) failWithFile(s.console, "Can't open file", path);
    int64_t size = measureSize(f);
    if (size < 0) failWithFile(s.console, "Can't open file", path);
    s.file = CurrentFile{f, uint64_t(size), 0};

    NumberBuffer sizeText;
    std::fprintf(s.console, "Size of Input TEXTual file: %s\n", commaText(s.file.size, sizeText));
    std::fflush(s.console);
    s.counters.bytes += s.file.size;
    s.counters.files += 1;

    scanBytes(path, s);
    showProgress(s.console, ProgressForm::EndOfFile, s.spinner, s.counters, s.file.size,
                 s.file.size);
    std::fclose(f);
    s.file = CurrentFile{};
}

void scanFileList(FILE* list, uint64_t listSize, ScanState& s) {
    ListLineReader lines;
    for (uint64_t position = 0; position < listSize; ++position) {
        int c = std::getc(list);
        if (c == EOF) break;  // the list shrank: there is nothing more to take
        lines.take(uint8_t(c), [&](const char* path) { scanFile(path, s); });
    }
}

}  // namespace quorvander
