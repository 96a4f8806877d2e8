// The log that every run appends one record to, each record whole.
#pragma once
#include <string>
#include <vector>

#include "port/files.h"

namespace quorvander {

// What became of a record's append.
struct LogAppend {
    int error = 0;      // 0, or why the record could not be written
    int lockError = 0;  // 0, or why the log could not be locked
};

class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `path` for appending. A missing log is created private (0600 on
    // Linux), never through a symbolic link; an existing one is opened as it
    // is (a link to a device included). 0, or why it failed.
    int open(const char* path);

    FileIdentity identity() const;

    // Appends the bytes of `pieces` as one record at the log's end, under an
    // exclusive advisory lock on the log, which other runs wait for and hold
    // only for their own append; a write that fails cuts the log back to
    // where the record began. Where the lock is refused (a filesystem that
    // keeps no locks), the whole record goes in one write on the append
    // descriptor, the largest unit a local filesystem keeps whole beside
    // other writers, and a failure cuts it away only while nothing follows
    // it. Lines end with "\n"; on Windows the file gets CR LF. An interrupt
    // waits until the record is written or cut away.
    LogAppend appendRecord(const std::vector<std::string>& pieces);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace quorvander
