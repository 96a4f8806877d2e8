// The program's parameters.
#pragma once
#include <string>
#include <vector>

namespace quorvander {

// The parameters after the program's name, as bytes. On Windows they are
// the UTF-8 of the wide command line, since main's argv holds them in the
// ANSI code page and loses every character outside it.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace quorvander
