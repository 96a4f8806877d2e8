// A name as standard error shows it.
//
// A file name may hold any byte but '/' (on Linux) and NUL; written to a
// terminal as it is, an ESC begins an escape sequence that can clear the
// screen or set the window's title, and a line feed breaks the line. In the
// name as shown, every control byte (0x00 to 0x1F and 0x7F) is written as
// an escape: ESC as \e, line feed \n, carriage return \r, tab \t, and any
// other as \xHH with two lower-case hexadecimal digits (BEL is \x07).
// Backslashes and the bytes from 0x80 up stay as they are, so Windows paths
// and UTF-8 names read as they were given.
#pragma once
#include <string>
#include <string_view>

namespace quorvander {

std::string escapedName(std::string_view name);

}  // namespace quorvander
