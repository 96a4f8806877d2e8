// A file made whole under a temporary name and then put in the place of
// the file it replaces.
//
// The new file is written beside the file it replaces: in the same folder,
// or for a symlink in the folder of the file the link leads to, so that
// one rename puts it in place and the link stays. Until that rename the old
// file is untouched; a reader never sees a part of the new one.
//
// While it is written the new file is private: on Linux an unnamed file
// (O_TMPFILE) where the file system makes one, else a file created
// exclusively with mode 0600, never a link followed; on Windows a file
// created new, with the old file's access rules or the folder's. It is
// used through the one descriptor it was created with, for every write and
// read, and is never opened again by its name. Only once it is whole does it
// get the old file's owner, mode and extended attributes (ACLs among them),
// or for a new file the mode a plain create gives, and its name; the rename
// happens only while that name still names this file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "port/files.h"

namespace quorvander {

// A path that the program is to write, as it stands before the run writes it.
struct OutputTarget {
    std::string path;  // the file the rename replaces: the path given, or where its symlinks lead
    bool exists = false;
    FileIdentity identity;  // of the existing file
    uint32_t mode = 0;      // its permission bits (Linux)
    uint32_t owner = 0, group = 0;
};

// Looks at `path` as an output. 0 and `target`; or why it cannot be one:
// EISDIR for a folder, kNotRegularFile for a FIFO, socket or device, or
// the failure that opening an existing file for writing gives, as a
// shell's `>` would meet it (EACCES, EROFS, ...).
int examineOutput(const char* path, OutputTarget& target);

// The temporary file of a replacement, and where it goes.
class Replacement {
public:
    Replacement() = default;
    ~Replacement();  // removes the temporary file unless it was put in place
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Creates the temporary file beside target.path, open for reading and
    // writing in `stream`. A name it takes is "NAME.TAG-unfinished-PID"
    // after the target, or "TAG-unfinished-PID" where that would be too long
    // a name, with a number of its own where another file has it. An
    // interrupt from now on removes it (interrupts.h), saying that
    // `shownPath` is left as it was. 0, or why it failed.
    int create(const OutputTarget& target, const char* tag, const char* shownPath);

    // Where the file is, for messages: its name, or while it has none, "".
    const std::string& temporaryPath() const { return temporary_; }
    FILE* stream() const { return stream_; }

    // Writes out what the stream holds; 0, or the failure of its writes.
    int finishWriting();

    // finishWriting, and the stream back at the file's start to read it.
    int rewindForReading();

    // Empties the file and puts the stream at its start, for the next
    // version of its contents. 0, or why it failed.
    int empty();

    // Gives the whole file the old file's owner, mode and attributes, names
    // it beside the target and renames it over the target (on Windows with
    // write-through). 0, or why it failed (kReplacedMeanwhile: its name no
    // longer names it); the temporary file is then removed where it is ours.
    int commit();

    // What the commit could not give the new file of the old one's, each
    // "ATTRIBUTE: reason", for standard error.
    const std::vector<std::string>& notKept() const { return notKept_; }

    // Closes the stream if it is open and removes the temporary file: 0, or
    // why a named temporary file could not be removed.
    int discard();

    // Why the temporary file, temporaryPath(), could not be removed when
    // the commit failed or the file was discarded; 0 when it was.
    int removalError() const { return removalError_; }

private:
    int nameAndRename();

    OutputTarget target_;
    std::string tag_;
    std::string temporary_;
    std::vector<std::string> notKept_;
    FILE* stream_ = nullptr;
    int removalError_ = 0;
    int folder_ = -1;        // Linux: the target's folder, which every name is taken in
    uint32_t newMode_ = 0;   // Linux: the mode of a new file
    bool unnamed_ = false;   // Linux: an O_TMPFILE, named only by the commit
    bool pending_ = false;   // the temporary file exists and is ours
    bool reading_ = false;   // rewound for reading since its last write
};

}  // namespace quorvander
