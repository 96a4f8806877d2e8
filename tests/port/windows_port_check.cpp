// The path rules of the Windows program against the system's own
// conversions, run under Wine: the UTF-8 table against MultiByteToWideChar,
// the \\?\ form against GetFullPathNameW where that names the same file, and
// the ANSI code page for bytes that are not UTF-8; the reason of an open
// when the C runtime has no stream left; and a listed file's identity, which
// is looked up in whole only when it may be the one compared with.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "port/files.h"
#include "wide_path_cases.h"

namespace {

int failures = 0;

void check(bool ok, const char* what, const std::wstring& detail = L"") {
    if (ok) return;
    ++failures;
    std::printf("FAIL %s %s\n", what, quorvander::utf8Of(detail).c_str());
}

void checkUtf8Table() {
    for (const quorvander::cases::Utf8Case& c : quorvander::cases::kUtf8Cases) {
        if (c.bytes.empty()) continue;  // the system takes no empty input
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), int(c.bytes.size()),
                                    nullptr, 0);
        std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
        if (n > 0)
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), int(c.bytes.size()),
                                wide.data(), n);
        std::wstring expected = c.units ? std::wstring(c.units->begin(), c.units->end()) : L"";
        check((n > 0) == c.units.has_value() && wide == expected, "UTF-8 case", wide);
    }
}

std::wstring fullPath(const wchar_t* path) {
    wchar_t full[4096];
    DWORD n = GetFullPathNameW(path, 4096, full, nullptr);
    std::wstring text(full, n);
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

std::wstring currentDirectory() {
    wchar_t cwd[4096];
    DWORD n = GetCurrentDirectoryW(4096, cwd);
    std::wstring text(cwd, n);
    if (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
}

std::string selfPath() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return quorvander::utf8Of(std::wstring_view(self, n));
}

void checkAgainstFullPaths() {
    struct Case { const char* bytes; const wchar_t* wide; };
    const Case cases[] = {
        {"a\\b\\..\\c.txt", L"a\\b\\..\\c.txt"},
        {"./x/./y.txt", L"./x/./y.txt"},
        {"..\\up.txt", L"..\\up.txt"},
        {"\\rooted\\x.txt", L"\\rooted\\x.txt"},
        {"/rooted//x.txt", L"/rooted//x.txt"},
        {"C:/a//b/./c.txt", L"C:/a//b/./c.txt"},
        {"\\\\srv\\share\\a\\..\\b.txt", L"\\\\srv\\share\\a\\..\\b.txt"},
        {"\xCE\xBB\xCE\xAD\xCE\xBE\xCE\xB5\xCE\xB9\xCF\x82/\xE6\x97\xA5\xE6\x9C\xAC.txt", L"λέξεις/日本.txt"},
    };
    for (const Case& c : cases) {
        std::wstring got = quorvander::windowsPath(c.bytes);
        check(got == fullPath(c.wide), "full path", got + L" for " + c.wide);
    }
    // Where the system's own form names the device, the file is meant.
    for (const wchar_t* name : {L"aux.c", L"con.txt", L"nul.h", L"com1.c", L"lpt1"}) {
        std::string bytes(name, name + wcslen(name));
        std::wstring got = quorvander::windowsPath(bytes.c_str());
        check(got == L"\\\\?\\" + currentDirectory() + L"\\" + name, "device name", got);
    }
}

void checkAnsiCodePage() {
    if (GetACP() != 1252) {
        std::printf("ANSI code page %u, not 1252: its checks left out\n", GetACP());
        return;
    }
    std::wstring ansi = quorvander::windowsPath("caf\xE9 \x80.txt");
    std::wstring utf8 = quorvander::windowsPath("caf\xC3\xA9 \xE2\x82\xAC.txt");
    check(ansi == L"\\\\?\\" + currentDirectory() + L"\\café €.txt", "ANSI bytes", ansi);
    check(utf8 == ansi, "UTF-8 bytes", utf8);
}

// A C runtime out of streams fails _wfopen with errno 0: the open of a file
// that is there says why all the same.
void checkOutOfStreams() {
    std::string path = selfPath();
    std::vector<FILE*> held;
    quorvander::OpenedStream last;
    while (held.size() < 100000) {
        last = quorvander::openStream(path.c_str(), "rb");
        if (last.stream == nullptr) break;
        held.push_back(last.stream);
    }
    check(last.stream == nullptr && last.error == EMFILE, "the stream that is one too many");
    quorvander::OpenedFile listed = quorvander::openRegularFile(path.c_str());
    check(listed.stream == nullptr && listed.error == EMFILE, "a listed file with no stream left");
    std::string reason = quorvander::reasonOf(listed.error);
    check(reason == "Too many open files", "its reason", std::wstring(reason.begin(), reason.end()));
    for (FILE* f : held) std::fclose(f);
    listed = quorvander::openRegularFile(path.c_str());
    check(listed.stream != nullptr, "the same file once streams are free");
    if (listed.stream != nullptr) std::fclose(listed.stream);
}

void checkIdentityComparedWith() {
    std::string path = selfPath();
    quorvander::FileIdentity own = quorvander::identityOfPath(path.c_str());
    check(own.known, "the identity of the program's own file");
    quorvander::FileIdentity otherFile = own, otherVolume = own;
    otherFile.file += 1;
    otherVolume.device += 1;
    struct Case {
        const char* what;
        const quorvander::FileIdentity* comparedWith;
        bool known;
    };
    const quorvander::FileIdentity unknown{};
    const Case cases[] = {
        {"identity, nothing to compare with", nullptr, true},
        {"identity compared with its own", &own, true},
        {"identity compared with another file's number", &otherFile, false},
        {"identity compared with an unknown one", &unknown, false},
        {"identity compared with the same number on another volume", &otherVolume, true},
    };
    for (const Case& c : cases) {
        quorvander::OpenedFile opened = quorvander::openRegularFile(path.c_str(), c.comparedWith);
        check(opened.stream != nullptr && opened.size > 0, c.what);
        check(opened.identity.known == c.known, c.what);
        if (c.known) check(quorvander::sameFile(opened.identity, own), c.what);
        if (c.comparedWith != nullptr)
            check(quorvander::sameFile(opened.identity, *c.comparedWith) == (c.comparedWith == &own), c.what);
        if (opened.stream != nullptr) std::fclose(opened.stream);
    }
}

}  // namespace

int main() {
    checkUtf8Table();
    checkAgainstFullPaths();
    checkAnsiCodePage();
    checkOutOfStreams();
    checkIdentityComparedWith();
    if (failures != 0) return 1;
    std::puts("ok");
    return 0;
}
