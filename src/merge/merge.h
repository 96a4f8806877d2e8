// Merging word lists: lines of 1 to 31 letters a-z, each ended by CR LF, in
// ascending unsigned byte order without repeats (an empty file is an empty
// list). The inputs are read as streams, a block at a time, so they may be
// far larger than memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quorvander {

enum class MergeStatus {
    Merged,
    CantOpen,     // an input is missing or cannot be opened
    CantRead,     // an input cannot be read to its end
    NotAWord,     // a line of an input is not 1 to 31 letters a-z with CR LF
    OutOfOrder,   // a line of an input is not above the line before it
    CantWrite,    // the output cannot be written or put in place
};

struct MergeResult {
    MergeStatus status = MergeStatus::Merged;
    std::string path;     // the file the failure concerns
    uint64_t line = 0;    // NotAWord, OutOfOrder: the line of `path`, from 1
    std::string reason;   // CantOpen, CantRead, CantWrite: the system's reason
    uint64_t words = 0;   // Merged: the words written
    // Told beside the outcome: what of the old output's attributes the new
    // one could not keep, a temporary file that could not be removed.
    std::vector<std::string> notes;
};

// Writes every word of `inputs` once, in ascending order, to a temporary
// file beside `output` and renames it over `output` at the end, so `output`
// may be one of the inputs, and a merge that fails leaves it as it was.
// `output` is taken as the main program takes its word list (replacement.h):
// a symlink stays and the file it leads to is replaced, an existing file
// keeps its mode, owner and extended attributes, and a folder, FIFO, socket, device or a file that a
// shell's `>` could not write is refused (CantWrite). An interrupt removes
// the temporary file when the process installed interrupts.h's cleanup.
MergeResult mergeWordLists(const std::string& output, const std::vector<std::string>& inputs);

// One line of text that tells what went wrong, without a line end; empty
// for a merge that succeeded. The file's name is shown with its control
// bytes escaped (port/shown_name.h), so that the line stays one line.
std::string describe(const MergeResult& r);

}  // namespace quorvander
