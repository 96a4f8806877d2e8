// The log that every run appends one record to, each record whole.
#pragma once
#include <string>
#include <vector>

#include "port/files.h"

namespace quorvander {

class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `path` for appending, creating it when missing (mode 0666 less
    // the umask). 0, or why it failed.
    int open(const char* path);

    FileIdentity identity() const;

    // Appends the bytes of `pieces` as one record: under an exclusive
    // advisory lock on the log, which other runs wait for and hold only for
    // their own append, at its end. A write that fails cuts the log back to
    // where the record began. Lines end with "\n"; on Windows the file gets
    // CR LF. An interrupt waits until the record is written or cut away.
    // 0, or why the record could not be written.
    int appendRecord(const std::vector<std::string>& pieces);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace quorvander
