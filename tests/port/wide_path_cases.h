// The tables of the path rules, shared by the unit tests and by the check
// of the Windows program's build against the system's own conversions.
#pragma once
#include <optional>
#include <string_view>

namespace quorvander::cases {

struct Utf8Case {
    std::string_view bytes;
    std::optional<std::u16string_view> units;  // nothing: not UTF-8, so the ANSI code page
};

inline constexpr Utf8Case kUtf8Cases[] = {
    {"", u""},
    {"plain name.txt", u"plain name.txt"},
    {"\xCE\xBB\xCE\xAD\xCE\xBE\xCE\xB5\xCE\xB9\xCF\x82-\xE6\x97\xA5\xE6\x9C\xAC.txt", u"λέξεις-日本.txt"},
    {"\xF0\x9F\x98\x80", u"\U0001F600"},          // a surrogate pair
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},          // the last code point
    {"\xEF\xBF\xBF\xEE\x80\x80", u"\uFFFF\uE000"},
    {"\xC2\x80\xDF\xBF\xE0\xA0\x80", u"\u0080\u07FF\u0800"},  // the shortest forms
    {"caf\xE9.txt", std::nullopt},                // Latin-1
    {"\xC0\xAF", std::nullopt},                   // overlong forms
    {"\xC1\xBF", std::nullopt},
    {"\xE0\x9F\xBF", std::nullopt},
    {"\xF0\x8F\xBF\xBF", std::nullopt},
    {"\xED\xA0\x80", std::nullopt},               // a surrogate code point
    {"\xED\xBF\xBF", std::nullopt},
    {"\xF4\x90\x80\x80", std::nullopt},           // above U+10FFFF
    {"\xF5\x80\x80\x80", std::nullopt},
    {"ok\xCE", std::nullopt},                     // cut short at the end
    {"\xE6\x97", std::nullopt},
    {"\xF0\x9F\x98", std::nullopt},
    {std::string_view("\xE6\x97\xA5", 2), std::nullopt},  // cut short where the bytes go on
    {std::string_view("\xF0\x9F\x98\x80", 3), std::nullopt},
    {"\xCE" "A", std::nullopt},                   // no continuation byte
    {"\xE6\x97" "A", std::nullopt},
    {"\x80", std::nullopt},                       // a continuation byte alone
    {"\xFE\xFF", std::nullopt},
};

struct PathCase {
    std::u16string_view path;
    std::u16string_view currentDirectory;
    std::u16string_view extended;
};

inline constexpr PathCase kPathCases[] = {
    // Absolute, with a drive.
    {uR"(C:\a\b.txt)", uR"(D:\cwd)", uR"(\\?\C:\a\b.txt)"},
    {uR"(c:/a/b.txt)", uR"(D:\cwd)", uR"(\\?\c:\a\b.txt)"},
    {uR"(C:\a\\b//\c.txt)", uR"(D:\cwd)", uR"(\\?\C:\a\b\c.txt)"},
    {uR"(C:\a\.\b\..\c.txt)", uR"(D:\cwd)", uR"(\\?\C:\a\c.txt)"},
    {uR"(C:\..\..\x)", uR"(D:\cwd)", uR"(\\?\C:\x)"},
    {uR"(C:\)", uR"(D:\cwd)", uR"(\\?\C:\)"},
    {uR"(C:\a\..)", uR"(D:\cwd)", uR"(\\?\C:\)"},
    {uR"(C:\a\)", uR"(D:\cwd)", uR"(\\?\C:\a\)"},
    {uR"(C:\drivers\aux.c)", uR"(D:\cwd)", uR"(\\?\C:\drivers\aux.c)"},
    // UNC.
    {uR"(\\server\share\a\..\b.txt)", uR"(D:\cwd)", uR"(\\?\UNC\server\share\b.txt)"},
    {uR"(//server/share/x)", uR"(D:\cwd)", uR"(\\?\UNC\server\share\x)"},
    {uR"(\\server\share\..\..\x)", uR"(D:\cwd)", uR"(\\?\UNC\server\share\x)"},
    // Relative: joined to the current directory.
    {uR"(aux.c)", uR"(D:\cwd\sub)", uR"(\\?\D:\cwd\sub\aux.c)"},
    {uR"(drivers\con.txt)", uR"(D:\cwd\sub)", uR"(\\?\D:\cwd\sub\drivers\con.txt)"},
    {uR"(./a/./nul.h)", uR"(D:\cwd\sub)", uR"(\\?\D:\cwd\sub\a\nul.h)"},
    {uR"(..\x.txt)", uR"(D:\cwd\sub)", uR"(\\?\D:\cwd\x.txt)"},
    {uR"(../../../../x)", uR"(D:\cwd\sub)", uR"(\\?\D:\x)"},
    {uR"(a)", uR"(D:\)", uR"(\\?\D:\a)"},
    {uR"(name with blank )", uR"(D:\cwd)", uR"(\\?\D:\cwd\name with blank )"},
    {uR"(dot.)", uR"(D:\cwd)", uR"(\\?\D:\cwd\dot.)"},
    {uR"(λέξεις\日本.txt)", uR"(D:\κ)", uR"(\\?\D:\κ\λέξεις\日本.txt)"},
    {uR"(a.txt)", uR"(\\srv\share\dir)", uR"(\\?\UNC\srv\share\dir\a.txt)"},
    {uR"(a.txt)", uR"(\\?\D:\deep)", uR"(\\?\D:\deep\a.txt)"},
    {uR"(a.txt)", uR"(\\?\UNC\srv\share\dir)", uR"(\\?\UNC\srv\share\dir\a.txt)"},
    // Rooted: on the current directory's drive or share.
    {uR"(\rooted\x)", uR"(D:\cwd\sub)", uR"(\\?\D:\rooted\x)"},
    {uR"(/tmp/w/aux.c)", uR"(Z:\tmp)", uR"(\\?\Z:\tmp\w\aux.c)"},
    {uR"(\x)", uR"(\\srv\share\dir)", uR"(\\?\UNC\srv\share\x)"},
    // Unchanged.
    {uR"(\\?\C:\a/../b)", uR"(D:\cwd)", uR"(\\?\C:\a/../b)"},
    {uR"(\\.\COM1)", uR"(D:\cwd)", uR"(\\.\COM1)"},
    {uR"(//./pipe/x)", uR"(D:\cwd)", uR"(//./pipe/x)"},
    {uR"(C:a.txt)", uR"(D:\cwd)", uR"(C:a.txt)"},
    {uR"(C:)", uR"(D:\cwd)", uR"(C:)"},
    {u"", uR"(D:\cwd)", u""},
    {uR"(a.txt)", u"", uR"(a.txt)"},
    {uR"(a.txt)", uR"(cwd)", uR"(a.txt)"},
};

}  // namespace quorvander::cases
