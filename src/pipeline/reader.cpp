#include "pipeline/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "port/files.h"

namespace quorvander {
namespace {

struct CloseStream {
    void operator()(FILE* f) const { std::fclose(f); }
};
using OwnedStream = std::unique_ptr<FILE, CloseStream>;

// A listed file opened and measured; whole pieces are read from it
// straight into their place: a stream buffer would only add a copy.
struct ListedFile {
    OwnedStream stream;
    uint64_t size = 0;
    bool isOutput = false;
    int error = 0;
};

ListedFile openListedFile(const std::string& path, const FileIdentity& output) {
    OpenedFile opened = openRegularFile(path.c_str(), &output);
    ListedFile f{OwnedStream(opened.stream), 0, false, opened.error};
    if (f.stream == nullptr) return f;
    std::setvbuf(f.stream.get(), nullptr, _IONBF, 0);
    f.size = uint64_t(opened.size);
    f.isOutput = sameFile(opened.identity, output);
    return f;
}

}  // namespace

ListedPaths readListedPaths(FileList& list) {
    ListedPaths paths;
    paths.listSize = list.size;
    ListLineReader reader;
    bool tooLongSeen = false;
    auto onPath = [&](const char* path, bool tooLong) {
        if (tooLongSeen) return;  // nothing after a line too long is read
        tooLongSeen = tooLong;
        paths.lines.push_back({path, reader.line(), reader.taken(), tooLong});
    };
    forEachListBlock(list, [&](const uint8_t* bytes, size_t n) {
        reader.take(bytes, n, onPath);
        return !tooLongSeen;
    });
    reader.finish(onPath);
    return paths;
}

void listBatch(const ListedPaths& paths, size_t b, FileBatch& batch) {
    size_t first = b * kFilesPerBatch;
    size_t n = std::min(kFilesPerBatch, paths.lines.size() - first);
    batch.files.assign(n, FetchedFile{});
    batch.used = 0;
    for (size_t i = 0; i < n; ++i)
        if (paths.lines[first + i].tooLong) batch.files[i].error = kLineTooLong;  // not opened: the run stops there
}

void fetchBatch(const ListedPaths& paths, const FileIdentity& output, size_t b, FileBatch& batch) {
    listBatch(paths, b, batch);
    const size_t first = b * kFilesPerBatch;
    for (size_t i = 0; i < batch.files.size(); ++i) {
        FetchedFile& f = batch.files[i];
        if (f.error == kLineTooLong) continue;
        ListedFile listed = openListedFile(paths.lines[first + i].path, output);
        if (listed.stream == nullptr || listed.size > kWholeFileBytes ||
            batch.used + listed.size > kBatchBytes)
            continue;
        if (batch.bytes == nullptr) batch.bytes.reset(new uint8_t[kBatchBytes]);
        f.read = true;
        f.size = listed.size;
        f.isOutput = listed.isOutput;
        f.at = batch.used;
        batch.used += size_t(f.size);
        f.count = f.size == 0 ? 0 : std::fread(batch.bytes.get() + f.at, 1, size_t(f.size), listed.stream.get());
        f.readError = f.count < f.size && std::ferror(listed.stream.get()) != 0;
        if (f.readError) f.error = errno;
    }
}

// Where the reader takes a file's bytes from: the stream it opened, or the
// bytes a prefetcher read.
struct ChunkReader::Source {
    FetchedFile& file;
    FILE* stream;          // nullptr: the batch's bytes
    const uint8_t* bytes;  // of its batch
    size_t taken = 0;

    // Up to `want` bytes; fewer at the file's real end or at a failed read.
    size_t pull(uint8_t* to, size_t want, bool& readError) {
        if (stream != nullptr) {
            size_t got = want == 0 ? 0 : std::fread(to, 1, want, stream);
            readError = got < want && std::ferror(stream) != 0;
            if (readError) file.error = errno;
            return got;
        }
        size_t got = std::min(want, file.count - taken);
        if (got != 0) std::memcpy(to, bytes + file.at + taken, got);  // an empty batch may have no bytes at all
        taken += got;
        readError = got < want && file.readError;
        return got;
    }
};

void ChunkReader::run() {
    Chunk* chunk = links_.firstChunk();
    bool going = chunk != nullptr;
    for (size_t b = 0; going && b * kFilesPerBatch < paths_.lines.size(); ++b) {
        FileBatch* batch = links_.fetched(b);
        if (batch == nullptr) return;
        for (size_t i = 0; going && i < batch->files.size(); ++i)
            going = readFile(b * kFilesPerBatch + i, batch->files[i], batch->bytes.get(), chunk);
        links_.doneWith(b);
    }
    if (chunk != nullptr) links_.handOn(chunk, true);
}

// A file that cannot be opened or read ends the list: its failure is the
// last segment of the last chunk.
void ChunkReader::endWithFailure(Chunk*& chunk, SegmentEvent event, size_t line, int error) {
    Segment failure;
    failure.event = event;
    failure.line = line;
    failure.error = error;
    chunk->segments.push_back(failure);
    chunk = links_.handOn(chunk, true);
}

// Reads one listed file into chunks, opening it first unless a prefetcher
// read it whole. False ends the list: the file cannot be opened or read,
// or the scan is stopping.
bool ChunkReader::readFile(size_t line, FetchedFile& file, const uint8_t* bytes, Chunk*& chunk) {
    if (file.read) {
        Source source{file, nullptr, bytes};
        return readPieces(line, source, chunk);
    }
    if (file.error == kLineTooLong) {
        endWithFailure(chunk, SegmentEvent::CantOpen, line, kLineTooLong);
        return false;
    }
    ListedFile listed = openListedFile(paths_.lines[line].path, output_);
    if (listed.stream == nullptr) {
        endWithFailure(chunk, SegmentEvent::CantOpen, line, listed.error);
        return false;
    }
    file.size = listed.size;
    file.isOutput = listed.isOutput;
    Source source{file, listed.stream.get(), bytes};
    return readPieces(line, source, chunk);
}

// The file's bytes into chunks, cut after a separator.
bool ChunkReader::readPieces(size_t line, Source& source, Chunk*& chunk) {
    FetchedFile& file = source.file;
    const uint64_t size = file.size;
    uint64_t offset = 0;
    uint8_t carry[kCarriedLetters];
    uint32_t carried = 0;
    for (bool first = true;; first = false) {
        if (chunk->segments.size() >= kMostSegments || pieceBytes_ - chunk->size < leastRead_ + carried) {
            chunk = links_.handOn(chunk, false);
            if (chunk == nullptr) break;
        }
        Segment seg;
        seg.startsFile = first;
        seg.isOutput = first && file.isOutput;
        seg.line = line;
        seg.fileSize = size;
        seg.begin = chunk->size;
        seg.carried = carried;
        seg.fileOffset = offset;
        size_t want = size_t(std::min<uint64_t>(pieceBytes_ - seg.begin - carried, size - offset));
        std::memcpy(chunk->data + seg.begin, carry, carried);
        bool readError = false;
        size_t got = source.pull(chunk->data + seg.begin + carried, want, readError);
        offset += got;
        bool atEnd = got < want || offset == size;  // a file that shrank ends at its real end
        size_t end = seg.begin + carried + got;
        carried = 0;
        if (!atEnd) {
            // Cut after the last separator; the letters after it go on with the next piece.
            size_t cut = end;
            while (cut > seg.begin && kLetterOf[chunk->data[cut - 1]] != 0) --cut;
            size_t run = end - cut;
            carried = uint32_t(std::min<size_t>(run, kCarriedLetters));
            std::memcpy(carry, chunk->data + end - carried, carried);
            end = cut;
        }
        chunk->size = end;
        seg.count = end - seg.begin;
        seg.endsFile = atEnd && !readError;
        chunk->segments.push_back(seg);
        if (readError) {
            endWithFailure(chunk, SegmentEvent::CantRead, line, file.error);
            break;
        }
        if (atEnd) break;
    }
    return chunk != nullptr;
}

}  // namespace quorvander
