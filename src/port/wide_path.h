// Paths as the wide-character API of Windows takes them, worked out on
// UTF-16 code units so that the same rules build and run on every system.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvander {

// The UTF-16 of `bytes` when they are well-formed UTF-8 (no overlong form,
// no surrogate code point, nothing above U+10FFFF, no sequence cut short);
// nothing when they are not.
std::optional<std::u16string> decodeUtf8(std::string_view bytes);

// The \\?\ form of `path`, which the system opens as it is written: a
// reserved device name (aux.c, con.txt) is a file there, and the length is
// not limited to MAX_PATH. Since the system normalizes nothing in that form,
// it is done here, lexically: '/' becomes '\', repeated separators are one,
// "." components are dropped and ".." takes the previous component away
// (never the root). One trailing separator is kept.
//   X:\a and X:/a        \\?\X:\a
//   \\server\share\a     \\?\UNC\server\share\a
//   a\b (relative)       joined to `currentDirectory` first
//   \a (rooted)          on the root of `currentDirectory`
// Passed unchanged: a path that is \\?\ or \\.\ already (either slash), a
// drive-relative one (C:a), the empty path, and a relative or rooted path
// when `currentDirectory` is not absolute. `currentDirectory` is what
// GetCurrentDirectoryW gives.
std::u16string extendedPath(std::u16string_view path, std::u16string_view currentDirectory);

// Whether the last component of `path` is a name that Windows keeps for a
// device where a path is not in the \\?\ form: CON, PRN, AUX, NUL, COM1 to
// COM9 and LPT1 to LPT9, in any case, with or without an extension
// (nul.txt, Com1.lst), spaces after the name or not (nul .txt).
bool namesReservedDevice(std::u16string_view path);

// The units of the longest component of `path`.
size_t longestComponent(std::u16string_view path);

}  // namespace quorvander
