// The console flusher: a thread that shows the buffered console while the
// run goes on. It writes nothing of its own, and only flushes the stream.
#pragma once
#include <cstdio>

namespace quorvander {

// Flushes a buffered console every tenth of a second from a thread of its
// own, so that a terminal sees the lines live without a write per line.
class ConsoleFlusher {
public:
    explicit ConsoleFlusher(FILE* console);
    ~ConsoleFlusher();
    ConsoleFlusher(const ConsoleFlusher&) = delete;
    ConsoleFlusher& operator=(const ConsoleFlusher&) = delete;

private:
    struct Shared;
    Shared* shared_;
};

}  // namespace quorvander
