/*
 * Turns a name into printable text byte by byte: control bytes go through appendEscape, and the
 * others are copied unchanged.
 */
#include "port/shown_name.h"

namespace quorvander {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
        case 0x1B: out += "\\e"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    // The high four bits give the first digit and the low four the second, so 0x07 ends as \x07.
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

}  // namespace

std::string escapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char byte : name) {
        unsigned char c = static_cast<unsigned char>(byte);
        if (isControl(c)) appendEscape(out, c);
        else out += byte;
    }
    return out;
}

}  // namespace quorvander
