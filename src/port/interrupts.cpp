#include "port/interrupts.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include "port/files.h"
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "port/shown_name.h"

namespace quorvander {
namespace {

// A handler reaches nothing but what is global: the texts, written before
// `armed` is set and only read while it is. Windows removes the file by the
// wide path that its create took. The names shown are escaped as they are
// armed (shown_name.h), each byte in at most four.
char programName[64] = "Quorvander";
char armedPath[4096];
char shownName[4 * sizeof armedPath];
char shownTemporary[4 * sizeof armedPath];
#ifdef _WIN32
wchar_t armedWidePath[32768];
#endif
std::atomic<bool> armed{false};
// 0: interrupts act at once; -1: held; above 0: held, and this signal (on
// Windows a console event) waits; kEnding: an interrupt is ending the
// process.
constexpr int kEnding = -2;
std::atomic<int> held{0};

void writeError(const char* text) {
#ifdef _WIN32
    _write(2, text, unsigned(std::strlen(text)));
#else
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
#endif
}

// Removes the armed file and says what became of the run's output; only
// calls that an interrupt handler may make.
void cleanUp() {
    if (!armed.exchange(false)) return;
#ifdef _WIN32
    DWORD attributes = GetFileAttributesW(armedWidePath);
    bool left = attributes != INVALID_FILE_ATTRIBUTES && !DeleteFileW(armedWidePath);
#else
    struct stat st;
    bool left = lstat(armedPath, &st) == 0 && unlink(armedPath) != 0;
#endif
    writeError(programName);
    writeError(": interrupted; '");
    writeError(shownName);
    writeError("' is left as it was");
    if (left) {
        writeError("; remove the unfinished '");
        writeError(shownTemporary);
        writeError("'");
    }
    writeError("\n");
}

#ifdef _WIN32
[[noreturn]] void endByConsoleEvent() {
    cleanUp();
    // At once: no stream is flushed and no thread is waited for.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;) Sleep(INFINITE);
}

// The handler runs on a thread of its own, beside the one that may hold
// interrupts: the ending is claimed in `held`, so that no held work starts
// after it, and work already held ends the run when it is released.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    for (;;) {
        int expected = 0;
        if (held.compare_exchange_strong(expected, kEnding)) endByConsoleEvent();
        // Held: releaseInterrupts ends the run. Another event already ends it.
        if (expected != -1 || held.compare_exchange_strong(expected, 1)) break;
    }
    for (;;) Sleep(INFINITE);
}

// The handler is in place from the process's start, before the program's
// own code and its static objects: the system calls this as it attaches
// the program, and a Ctrl-C's thread waits until that is done. Without the
// handler a Ctrl-C ends the process the system's way, which under Wine can
// be status 0 with nothing said.
void NTAPI onProcessAttach(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
// The C runtime's TLS directory calls what lies in .CRT$XLA to .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK quorvanderProcessAttach =
    onProcessAttach;
#else
void endBySignal(int signal) {
    cleanUp();
    // The usual ending of the signal, so the parent sees it as before.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A signal may land on any thread, beside the one that holds interrupts:
// the ending is claimed in `held`, so that no held work (a rename, a log
// append) starts after it, and work already held ends the run when it is
// released. Only one ending writes its message.
void onSignal(int signal) {
    for (;;) {
        int expected = 0;
        if (held.compare_exchange_strong(expected, kEnding)) {
            endBySignal(signal);
            return;
        }
        // Held: releaseInterrupts ends the run. One is waiting, or ending, already.
        if (expected != -1 || held.compare_exchange_strong(expected, signal)) return;
    }
}
#endif

}  // namespace

void installInterruptCleanup(const char* program) {
    std::strncpy(programName, program, sizeof programName - 1);
#ifdef _WIN32
    // The handler itself is set as the process starts (onProcessAttach).
#else
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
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

void armInterruptCleanup(const char* temporary, const char* shownPath) {
    size_t n = std::strlen(temporary);
    std::string shown = escapedName(shownPath), shownFile = escapedName(temporary);
    if (n >= sizeof armedPath || shown.size() >= sizeof shownName) return;  // not a path this system opens
#ifdef _WIN32
    std::wstring wide = windowsPath(temporary);
    if (wide.size() >= sizeof armedWidePath / sizeof armedWidePath[0]) return;
    std::wmemcpy(armedWidePath, wide.c_str(), wide.size() + 1);
#endif
    std::memcpy(armedPath, temporary, n + 1);
    std::memcpy(shownName, shown.c_str(), shown.size() + 1);
    std::memcpy(shownTemporary, shownFile.c_str(), shownFile.size() + 1);
    armed.store(true);
}

void disarmInterruptCleanup() { armed.store(false); }

void holdInterrupts() {
    int expected = 0;
    held.compare_exchange_strong(expected, -1);
    // The handler's thread is ending the process: nothing more is begun.
    if (expected == kEnding)
        for (;;) {
#ifdef _WIN32
            Sleep(INFINITE);
#else
            pause();
#endif
        }
}

void releaseInterrupts() {
#ifdef _WIN32
    int expected = -1;
    if (held.compare_exchange_strong(expected, 0) || expected <= 0) return;
    endByConsoleEvent();
#else
    int expected = -1;
    if (held.compare_exchange_strong(expected, 0) || expected <= 0) return;
    // A signal waits: this thread ends the run, as the handler would have.
    if (held.compare_exchange_strong(expected, kEnding)) endBySignal(expected);
#endif
}

}  // namespace quorvander
