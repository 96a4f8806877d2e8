#include "port/wide_path.h"

#include <algorithm>
#include <vector>

namespace quorvander {
namespace {

using Parts = std::vector<std::u16string_view>;

// An absolute path taken apart.
struct SplitPath {
    std::u16string root;  // \\?\X: or \\?\UNC\server\share
    // Views into the path that was split, so that text must outlive this struct; only root owns
    // its text.
    Parts parts;          // the components below the root
    bool trailingSeparator = false;
};

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool isDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool hasDrive(std::u16string_view path) {
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':';
}

// \\?\ and \\.\, with either slash: verbatim already, or a device.
bool isDevicePath(std::u16string_view path) {
    return path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
           (path[2] == u'?' || path[2] == u'.') && isSeparator(path[3]);
}

// The next component of `rest`, past any separators before it; `rest` is
// left after it.
std::u16string_view nextComponent(std::u16string_view& rest) {
    size_t start = 0;
    while (start < rest.size() && isSeparator(rest[start])) ++start;
    size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::u16string_view part = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return part;
}

void addComponents(std::u16string_view rest, Parts& parts) {
    while (!rest.empty()) {
        std::u16string_view part = nextComponent(rest);
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            // With no part left, ".." is dropped, so a path can't climb above its root: X:\..\a
            // becomes \\?\X:\a.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
}

// `rest` starts after the two separators (or after \\?\UNC\).
std::u16string uncRoot(std::u16string_view& rest) {
    // The share belongs to the root, out of reach of "..": \\server\share\..\b becomes
    // \\?\UNC\server\share\b.
    std::u16string root = u"\\\\?\\UNC\\";
    root += nextComponent(rest);
    std::u16string_view share = nextComponent(rest);
    if (!share.empty()) {
        root += u'\\';
        root += share;
    }
    return root;
}

// Nothing for a path that is not absolute.
std::optional<SplitPath> splitAbsolute(std::u16string_view path) {
    SplitPath split;
    std::u16string_view rest;
    if (path.substr(0, 8) == u"\\\\?\\UNC\\") {
        rest = path.substr(8);
        split.root = uncRoot(rest);
    } else if (path.substr(0, 4) == u"\\\\?\\" && hasDrive(path.substr(4))) {
        split.root = path.substr(0, 6);
        rest = path.substr(6);
    } else if (hasDrive(path) && path.size() > 2 && isSeparator(path[2])) {
        split.root = u"\\\\?\\";
        split.root += path.substr(0, 2);
        rest = path.substr(2);
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]) &&
               !isDevicePath(path)) {
        rest = path.substr(2);
        split.root = uncRoot(rest);
    } else {
        return std::nullopt;
    }
    addComponents(rest, split.parts);
    // addComponents took rest by value, so its last unit can still be looked at here.
    split.trailingSeparator = !rest.empty() && isSeparator(rest.back());
    return split;
}

std::u16string join(const SplitPath& split) {
    std::u16string path = split.root;
    for (std::u16string_view part : split.parts) {
        path += u'\\';
        path += part;
    }
    // A bare root needs its separator, as \\?\X: without one is the volume itself and not its top
    // folder.
    if (split.parts.empty() || split.trailingSeparator) path += u'\\';
    return path;
}

}  // namespace

std::optional<std::u16string> decodeUtf8(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            units += char16_t(lead);
            ++i;
            continue;
        }
        size_t more;
        char32_t c;
        char32_t least;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, c = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // The difference counts the lead as well, so a three-byte form with two bytes left (2 <=
        // 2) is cut short.
        if (bytes.size() - i <= more) return std::nullopt;
        for (size_t k = 1; k <= more; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // The lead ranges let some bad forms through: E0 80 80 gives 0, below 0x800; ED A0 80
        // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            // For U+1F600 this leaves 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten,
            // 0x200, give 0xDE00.
            c -= 0x10000;
            units += char16_t(0xD800 + (c >> 10));
            units += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            units += char16_t(c);
        }
        i += more + 1;
    }
    return units;
}

std::u16string extendedPath(std::u16string_view path, std::u16string_view currentDirectory) {
    if (path.empty() || isDevicePath(path)) return std::u16string(path);
    // C:a starts from the current directory of drive C, which currentDirectory need not be, so it
    // can't be joined here.
    if (hasDrive(path) && (path.size() == 2 || !isSeparator(path[2]))) return std::u16string(path);
    if (std::optional<SplitPath> absolute = splitAbsolute(path)) return join(*absolute);
    std::optional<SplitPath> base = splitAbsolute(currentDirectory);
    if (!base) return std::u16string(path);
    if (isSeparator(path[0])) base->parts.clear();
    addComponents(path, base->parts);
    base->trailingSeparator = isSeparator(path.back());
    return join(*base);
}

bool namesReservedDevice(std::u16string_view path) {
    // The colon is a border too, so C:nul is checked as nul; a path ending in a separator leaves
    // an empty name, which is not reserved.
    size_t start = path.find_last_of(u"\\/:");
    std::u16string_view name = path.substr(start == std::u16string_view::npos ? 0 : start + 1);
    name = name.substr(0, name.find(u'.'));
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    std::u16string base;
    for (char16_t c : name) base += upper(c);
    if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0) &&
           base[3] >= u'1' && base[3] <= u'9';
}

size_t longestComponent(std::u16string_view path) {
    size_t longest = 0;
    while (!path.empty()) longest = std::max(longest, nextComponent(path).size());
    return longest;
}

}  // namespace quorvander
