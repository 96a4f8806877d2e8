// What the stages of the scan hand on to each other: the listed paths, the
// files a prefetcher fetched, and the chunks of file bytes that are cut,
// tokenized into per-group batches, stored and shown.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "store/store_batch.h"

namespace quorvander {

// The sizes of the pieces the reader cuts, of the window of chunks ahead
// of the console and of the runs of pools the parallel flush hands over.
// Tests make them small, so that cuts fall inside the words, runs and
// lines of small inputs, and small forests are flushed a pool a run.
struct PieceOptions {
    size_t pieceBytes = 256 * 1024;  // at least 64
    unsigned windowChunks = 0;       // 0: four chunks per thread, 256 at most
    // A run of pools ends once it holds this many bytes of nodes: few
    // hand-overs, each of which wakes a thread on another core, and small
    // buffers in flight.
    uint64_t flushRunNodeBytes = 256 * 1024;
};
PieceOptions& pieceOptions();

constexpr size_t kMostSegments = 1024;
constexpr uint32_t kCarriedLetters = kLongestWord + 1;  // a longer run is dropped anyway
constexpr size_t kFilesPerBatch = 32;
constexpr int kLineTooLong = -2;               // the error of the path of a list line too long
constexpr uint64_t kWholeFileBytes = 1 << 20;  // larger files are read in pieces by the reader
constexpr size_t kBatchBytes = 2 << 20;        // a batch's later files are left to the reader beyond this

// A chunk with less room than this left is handed on rather than topped
// up. Every read that leaves a file open takes at least this many bytes,
// so a piece without a separator holds a run too long to be a word.
inline size_t leastRead(size_t pieceBytes) { return pieceBytes < 8192 ? pieceBytes / 2 : 4096; }

// The list's paths, read before the scan starts, with where each line ends.
struct ListedPaths {
    struct Line {
        std::string path;
        uint64_t number = 0;    // the line's number in the list, from 1
        uint64_t bytesTo = 0;   // list bytes up to its end, its line feed included
        bool tooLong = false;   // the first 255 characters of a longer line: the last path
    };
    std::vector<Line> lines;
    uint64_t listSize = 0;
};

// Reads the list's lines up to the first that is too long.
ListedPaths readListedPaths(FileList& list);

enum class SegmentEvent : uint8_t { Bytes, CantOpen, CantRead };

// One stretch of one listed file inside a chunk, or the failure of a file.
struct Segment {
    SegmentEvent event = SegmentEvent::Bytes;
    bool startsFile = false;  // its size line comes before its bytes
    bool endsFile = false;    // its end-of-file line comes after them
    bool isOutput = false;    // startsFile, and the file is the one at the output path
    size_t line = 0;          // of the ListedPaths
    int error = 0;            // the system's code, for the failures
    uint64_t fileSize = 0;
    // The bytes are data[begin, begin + count). The first `carried` of them
    // are the letters of a run that the previous piece of the file left
    // open (at most 32 of them, so a longer run stays too long to be a
    // word); the byte after them is at `fileOffset` in the file.
    size_t begin = 0;
    size_t count = 0;
    uint32_t carried = 0;
    uint64_t fileOffset = 0;
    // Set by the tokenizer.
    uint32_t firstWord = 0;  // chunk-wide index of its first word
    uint64_t words = 0;
    uint64_t lines = 0;
};

// The room a chunk's batches start in, for each byte of the chunk: six
// bytes hold the entries of a piece of one-letter words. Taken with the
// chunk's data (the threaded scan takes the whole window's in one block),
// it spares the workers the growing of their heaps, each of which stops
// every thread's page faults; its pages are the system's only once written.
constexpr size_t kBatchRoomPerByte = 6;

// The bytes of one chunk: its data and its batches' room.
inline size_t chunkBytes(size_t capacity) { return (1 + kBatchRoomPerByte) * capacity; }

struct Chunk {
    // In `room` of chunkBytes(capacity) bytes, which outlives the chunk.
    Chunk(uint8_t* room, size_t capacity, unsigned groups)
        : data(room), capacity(capacity), batches(groups), results(groups) {
        lendBatchRoom();
    }
    // In room of its own.
    Chunk(size_t capacity, unsigned groups)
        : ownRoom(new uint8_t[chunkBytes(capacity)]), data(ownRoom.get()), capacity(capacity), batches(groups),
          results(groups) {
        lendBatchRoom();
    }
    std::unique_ptr<uint8_t[]> ownRoom;  // of a chunk made alone
    uint8_t* data;                       // the first `size` bytes are in use
    size_t capacity;
    size_t size = 0;
    std::vector<Segment> segments;
    bool last = false;                 // no chunk follows
    std::vector<WordBatch> batches;    // per store group
    std::vector<BatchResult> results;  // per store group
    uint32_t groupsLeft = 0;
    bool tokenized = false;

    void clear() {
        size = 0;
        segments.clear();
        last = false;
        tokenized = false;
        for (WordBatch& b : batches) b.used = 0;
        for (BatchResult& r : results) r.reset();
    }

private:
    // The room after the data is shared out among the groups' batches.
    void lendBatchRoom() {
        size_t share = kBatchRoomPerByte * capacity / batches.size();
        for (size_t g = 0; g < batches.size(); ++g) batches[g].lend(data + capacity + g * share, share);
    }
};

// A listed file as a prefetcher leaves it for the reader: read whole into
// its batch's bytes, or left for the reader to open at its turn (a large
// file, one past the batch's bytes, one that did not open). A prefetcher
// keeps no file open, so the files open at once are at most one a
// prefetcher and the reader's one, however long the list.
struct FetchedFile {
    bool read = false;       // its bytes are in the batch
    int error = 0;           // why its read failed, or kLineTooLong
    uint64_t size = 0;       // measured when it was opened
    size_t at = 0;           // batch bytes [at, at + count)
    size_t count = 0;
    bool readError = false;  // a read of it failed after `count` bytes
    bool isOutput = false;   // the file at the output path
};

// Consecutive listed files, fetched together.
struct FileBatch {
    std::vector<FetchedFile> files;
    std::unique_ptr<uint8_t[]> bytes;  // kBatchBytes, taken at the first fetch, never cleared
    size_t used = 0;
    bool ready = false;
};

// The listed files of batch b, every one left for the reader to open.
void listBatch(const ListedPaths& paths, size_t b, FileBatch& batch);

// Opens (and measures) the listed files of batch b, and reads the small ones whole.
void fetchBatch(const ListedPaths& paths, const FileIdentity& output, size_t b, FileBatch& batch);

// Pools are dealt out to the groups in turn, so that every group gets
// short and long words of many letters.
struct PoolGroups {
    unsigned count;
    uint16_t of[kPools];
    explicit PoolGroups(unsigned groups) : count(groups) {
        for (int p = 0; p < kPools; ++p) of[p] = uint16_t(unsigned(p) % groups);
    }
};

// The chunk's segments into per-group batches of words, with their counts.
void tokenizeChunk(Chunk& c, const WordArena& arena, const PoolGroups& groups);

// On one thread: tokenizes the chunk into its one batch a stretch at a
// time, asks for the stretch's buckets and stores its words but the last
// few, which wait for the next stretch so that the roots after them are
// asked for in time.
void tokenizeAndStoreChunk(Chunk& c, TreeMethod method, WordArena& arena, WalkStack* stack);

// Stores the group's batch of the chunk; after a failure of the group its
// pools are no longer those of the one-thread scan, and nothing is stored.
void storeGroup(Chunk& c, unsigned group, TreeMethod method, WordArena& arena, WalkStack* stack,
                bool& groupFailed);

}  // namespace quorvander
