#include "scan/scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "numtext/line_text.h"
#include "port/files.h"
#include "port/platform.h"
#include "store/store_batch.h"
#include "store/hash.h"

namespace quorvander {
namespace {

bool passOver(ScanState& s) { return s.filter != nullptr && s.filter->passOver(); }

}  // namespace

void showSizeLine(ScanState& s, uint64_t size) {
    if (passOver(s)) return;
    LineText().text("Size of Input TEXTual file: ").comma(size).character('\n').put(s.console);
}

void showProgressLine(ScanState& s, ProgressForm form, const RunCounters& counters,
                      uint64_t position, uint64_t size) {
    if (passOver(s)) {
        advanceSpinner(s.spinner);
        return;
    }
    showProgress(s.console, form, s.spinner, counters, position, size);
}

bool readListToEnd(FILE* stream, FileList& list, int& error) {
    list.stream = nullptr;
    list.bytes.clear();
    char piece[1 << 16];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, stream)) != 0) list.bytes.append(piece, got);
    if (std::ferror(stream) != 0) {
        error = errno;
        return false;
    }
    list.size = list.bytes.size();
    return true;
}

bool rewindFileList(FileList& list) {
    return list.stream == nullptr || seek64(list.stream, 0, SEEK_SET) == 0;
}

}  // namespace quorvander
