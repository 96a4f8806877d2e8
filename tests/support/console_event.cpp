// console_event.exe NAME EVENT: sends a console control event (0 Ctrl-C,
// 1 Ctrl-Break) to the running process whose program file is NAME, the way
// the console does: a thread of that process starts at CtrlRoutine with the
// event. Under Wine a Unix signal gives only Ctrl-C, and the console's own
// GenerateConsoleCtrlEvent reaches no process started from a Unix shell.
// Exit code 0 once the thread is made; 2 when there is no such process.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

namespace {

DWORD processNamed(const wchar_t* name) {
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(all, &entry); more && found == 0; more = Process32NextW(all, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    CloseHandle(all);
    return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 1;
    DWORD pid = processNamed(argv[1]);
    HANDLE process = pid == 0 ? nullptr : OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (process == nullptr) {
        std::fprintf(stderr, "console_event: no process %ls\n", argv[1]);
        return 2;
    }
    auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    DWORD event = DWORD(std::wcstoul(argv[2], nullptr, 10));
    HANDLE thread = routine == nullptr ? nullptr
        : CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<LPVOID>(uintptr_t(event)), 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "console_event: no thread (%lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
