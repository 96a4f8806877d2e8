#include "pipeline/sequencer.h"

#include <algorithm>

namespace quorvander {
namespace {

// The byte that completed the segment's word number `word` (from 0): where
// it lies in its file and the segment's line feeds up to it. The tokenizer
// is run over the segment again up to it; it tells where a word ends only
// through progress(), so the words counter starts where the wanted word
// is a multiple of 1,048,576.
struct WordAt {
    uint64_t position = 0;
    uint64_t lines = 0;
};

WordAt wordAt(const Chunk& c, const Segment& seg, uint64_t word) {
    struct AtSink {
        uint64_t at = 0;
        bool found = false;
        void progress(size_t i) {
            at = i;
            found = true;
        }
        bool word(const char*, uint32_t) { return !found; }
    };
    WordBuffer w;
    RunCounters counts;
    counts.words = (kProgressMask + 1) - (word + 1);
    AtSink sink;
    takeBytes(w, counts, c.data + seg.begin, seg.count, sink);
    return WordAt{seg.fileOffset + sink.at - seg.carried, counts.lines};
}

const BatchResult* firstFailed(const Chunk& c) {
    for (const BatchResult& r : c.results)
        if (r.failed) return &r;
    return nullptr;
}

}  // namespace

uint64_t Sequencer::newWordsBefore(const Chunk& c, uint32_t index) const {
    uint64_t n = 0;
    for (const BatchResult& r : c.results)
        n += uint64_t(std::lower_bound(r.newWords.begin(), r.newWords.end(), index) - r.newWords.begin());
    return n;
}

// A file that did not open ends the scan; one that opened shows its size line.
Sequencer::Shown Sequencer::showFileEvents(const Segment& seg, ScanOutcome& outcome) {
    const ListedPaths::Line& line = paths_.lines[seg.line];
    if (seg.event == SegmentEvent::CantOpen) {
        outcome = seg.error == kLineTooLong ? ScanOutcome{ScanStop::LineTooLong, line.path, 0, line.number}
                                            : ScanOutcome{ScanStop::CantOpen, line.path, seg.error, line.number};
        return Shown::Stopped;
    }
    if (seg.startsFile) {
        if (seg.isOutput) s_.outputListed = true;
        showSizeLine(s_, seg.fileSize);
        s_.counters.bytes += seg.fileSize;
        s_.counters.files += 1;
    }
    return Shown::Going;
}

Sequencer::Shown Sequencer::show(const Chunk& c, ScanOutcome& outcome) {
    const BatchResult* failed = firstFailed(c);
    if (failed != nullptr && groups_ > 1) {
        outcome.replay = true;
        outcome.replayThroughLine = paths_.lines[c.segments.back().line].number;
        return Shown::Replay;
    }
    const uint32_t stopAt = failed != nullptr ? failed->failedIndex : UINT32_MAX;
    RunCounters& counters = s_.counters;
    const uint64_t distinctBefore = counters.distinct;
    // A failing file can only end a chunk, so every attempt of the chunk comes before it.
    for (const BatchResult& r : c.results) counters.attempts += r.tally.attempts;
    for (const Segment& seg : c.segments) {
        if (showFileEvents(seg, outcome) == Shown::Stopped) return Shown::Stopped;
        const bool failsHere = failed != nullptr && stopAt >= seg.firstWord && stopAt - seg.firstWord < seg.words;
        const uint64_t words = failsHere ? stopAt - seg.firstWord + 1 : seg.words;
        const uint64_t wordsAfter = counters.words + words;
        for (uint64_t m = (counters.words | kProgressMask) + 1; m <= wordsAfter; m += kProgressMask + 1) {
            uint64_t inSegment = m - counters.words - 1;
            RunCounters atWord = counters;
            atWord.words = m;
            atWord.distinct = uint32_t(distinctBefore + newWordsBefore(c, uint32_t(seg.firstWord + inSegment)));
            showProgressLine(s_, ProgressForm::Running, atWord, wordAt(c, seg, inSegment).position, seg.fileSize);
        }
        if (failsHere) return fail(c, seg, words - 1, *failed, distinctBefore, outcome);
        counters.words = wordsAfter;
        counters.lines += seg.lines;
        counters.distinct = uint32_t(distinctBefore + newWordsBefore(c, uint32_t(seg.firstWord + seg.words)));
        if (seg.event == SegmentEvent::CantRead) {
            const ListedPaths::Line& line = paths_.lines[seg.line];
            outcome = ScanOutcome{ScanStop::CantRead, line.path, seg.error, line.number};
            return Shown::Stopped;
        }
        if (seg.endsFile) showProgressLine(s_, ProgressForm::EndOfFile, counters, seg.fileSize, seg.fileSize);
    }
    return Shown::Going;
}

// The store of one group failed at a word: the counters as they were at
// that word, and how much of the list had been read when the one-thread
// scan of blocks of kReadBlockBytes met it.
Sequencer::Shown Sequencer::fail(const Chunk& c, const Segment& seg, uint64_t inSegment,
                                 const BatchResult& failed, uint64_t distinctBefore, ScanOutcome& outcome) {
    RunCounters& counters = s_.counters;
    const WordAt at = wordAt(c, seg, inSegment);
    counters.words += inSegment + 1;
    counters.lines += at.lines;
    counters.distinct = uint32_t(distinctBefore + failed.tally.distinct);
    const ListedPaths::Line& line = paths_.lines[seg.line];
    s_.failedPool = int(failed.failedPool);
    bool exhausted = failed.failure == FindPutOutcome::PoolExhausted;
    outcome = ScanOutcome{exhausted ? ScanStop::PoolExhausted : ScanStop::PathOverflow, line.path, 0, line.number};
    if (!exhausted) return Shown::Stopped;
    outcome.pool = int(failed.failedPool);
    uint64_t pieceStart = at.position - at.position % kReadBlockBytes;
    double inFile = seg.fileSize == 0 ? 0 : double(pieceStart) / double(seg.fileSize);
    double unread = double(line.path.size() + 1) * (1 - inFile);
    outcome.shareOfList = paths_.listSize == 0 ? 1.0 : (double(line.bytesTo) - unread) / double(paths_.listSize);
    return Shown::Stopped;
}

}  // namespace quorvander
