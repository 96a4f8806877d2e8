// The reader: takes the fetched batches of listed files in list order and
// cuts their bytes, and those of the large files, which it reads itself,
// into chunks. Where batches come from and where chunks go is the
// scheduler's: on one thread the reader fetches and hands on itself.
#pragma once
#include <cstdio>

#include "pipeline/chunk.h"

namespace quorvander {

class ReaderLinks {
public:
    // Batch b fetched, or nullptr when the scan is stopping.
    virtual FileBatch* fetched(size_t b) = 0;
    virtual void doneWith(size_t b) = 0;
    // Hands the chunk on; the next free chunk, or nullptr after the last
    // one or when the scan is stopping.
    virtual Chunk* handOn(Chunk* chunk, bool last) = 0;
    // The first free chunk, or nullptr when the scan is stopping.
    virtual Chunk* firstChunk() = 0;

protected:
    ~ReaderLinks() = default;
};

class ChunkReader {
public:
    ChunkReader(const ListedPaths& paths, const FileIdentity& output, ReaderLinks& links)
        : paths_(paths), output_(output), links_(links), pieceBytes_(pieceOptions().pieceBytes),
          leastRead_(leastRead(pieceBytes_)) {}
    void run();

private:
    struct Source;
    void endWithFailure(Chunk*& chunk, SegmentEvent event, size_t line, int error);
    bool readFile(size_t line, FetchedFile& file, const uint8_t* bytes, Chunk*& chunk);
    bool readPieces(size_t line, Source& source, Chunk*& chunk);

    const ListedPaths& paths_;
    const FileIdentity& output_;
    ReaderLinks& links_;
    size_t pieceBytes_;
    size_t leastRead_;
};

}  // namespace quorvander
