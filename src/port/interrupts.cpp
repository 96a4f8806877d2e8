#include "port/interrupts.h"

#include <atomic>
#include <cstring>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include <string>

#include "port/files.h"
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvander {
namespace {

// A handler reaches nothing but what is global: the armed path, written
// before `armed` is set and only read while it is. Windows removes the file
// by the wide path that opened it.
char armedPath[4096];
#ifdef _WIN32
wchar_t armedWidePath[32768];
#endif
std::atomic<bool> armed{false};

void writeError(const char* text) {
#ifdef _WIN32
    _write(2, text, unsigned(std::strlen(text)));
#else
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
#endif
}

// Removes the armed file if it is a regular file and says so; only calls
// that an interrupt handler may make.
void removeArmedFile() {
    if (!armed.exchange(false)) return;
#ifdef _WIN32
    DWORD attributes = GetFileAttributesW(armedWidePath);
    bool regular = attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    if (!regular || !DeleteFileW(armedWidePath)) return;
#else
    struct stat st;
    if (lstat(armedPath, &st) != 0 || !S_ISREG(st.st_mode) || unlink(armedPath) != 0) return;
#endif
    writeError("Quorvander: interrupted; removed the incomplete '");
    writeError(armedPath);
    writeError("'\n");
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (!armed.load()) return FALSE;  // the usual ending
    removeArmedFile();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
#else
void onSignal(int signal) {
    removeArmedFile();
    // The usual ending of the signal, so the parent sees it as before.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

}  // namespace

void installInterruptCleanup() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        // A signal that the process was started to ignore stays ignored.
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
#endif
}

void armInterruptCleanup(const char* path) {
    size_t n = std::strlen(path);
    if (n >= sizeof armedPath) return;  // not a path this system opens
#ifdef _WIN32
    std::wstring wide = windowsPath(path);
    if (wide.size() >= sizeof armedWidePath / sizeof armedWidePath[0]) return;
    std::wmemcpy(armedWidePath, wide.c_str(), wide.size() + 1);
#endif
    std::memcpy(armedPath, path, n + 1);
    armed.store(true);
}

void disarmInterruptCleanup() { armed.store(false); }

}  // namespace quorvander
