// A file made whole under a temporary name and then put in the place of
// the file it replaces.
//
// The new file is written beside the file it replaces: in the same folder,
// or for a symlink in the folder of the file the link leads to, so that
// one rename puts it in place and the link stays. Until that rename the old
// file is untouched; a reader never sees a part of the new one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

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
    // writing in `stream`, named "NAME.TAG-unfinished-PID" after the target,
    // with the existing file's mode and owner or, for a new one, the mode a
    // plain create gives. An interrupt from now on removes it (interrupts.h),
    // saying that `shownPath` is left as it was. 0, or why it failed.
    int create(const OutputTarget& target, const char* tag, const char* shownPath);

    const std::string& temporaryPath() const { return temporary_; }
    FILE* stream() const { return stream_; }

    // Closes the stream; 0, or the failure of its last writes.
    int closeStream();

    // Opens the temporary file again, emptied ("wb+"), for the next
    // version of its contents. 0, or why it failed.
    int reopen();

    // Closes the stream if it is open and renames the temporary file over
    // the target (on Windows with write-through). 0, or why it failed; the
    // temporary file is then removed.
    int commit();

    // Closes the stream if it is open and removes the temporary file.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    FILE* stream_ = nullptr;
    bool pending_ = false;  // the temporary file exists and is ours
};

}  // namespace quorvander
