// The sequencer: takes the chunks in list order once every group has
// stored them, and is the only stage that writes the scan's console lines
// and changes the ScanState's counters.
#pragma once
#include "pipeline/chunk.h"

namespace quorvander {

class Sequencer {
public:
    Sequencer(ScanState& s, const ListedPaths& paths, unsigned groups) : s_(s), paths_(paths), groups_(groups) {}

    enum class Shown {
        Going,    // the chunk is shown, the scan goes on
        Stopped,  // `outcome` tells why the scan ends here
        Replay,   // a group failed and groups are many: the scan is to be run again on one thread
    };
    Shown show(const Chunk& c, ScanOutcome& outcome);

private:
    uint64_t newWordsBefore(const Chunk& c, uint32_t index) const;
    Shown showFileEvents(const Segment& seg, ScanOutcome& outcome);
    Shown fail(const Chunk& c, const Segment& seg, uint64_t inSegment, const BatchResult& failed,
               uint64_t distinctBefore, ScanOutcome& outcome);

    ScanState& s_;
    const ListedPaths& paths_;
    unsigned groups_;
};

}  // namespace quorvander
