// The command line: banner, usage screen and the parameters of one run.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run_config.h"

namespace quorvander {

constexpr int32_t kDefaultMemoryPerLetterKB = 1023;

enum class MemoryParameter { Usable, TooLarge };

struct ParsedArguments {
    RunConfig config;
    MemoryParameter memory = MemoryParameter::Usable;
};

// `params` are the n parameters after the program name, n being 2 to 5.
ParsedArguments parseArguments(int n, const char* const* params);

// Reads a decimal integer the usual way (blanks, sign, digits), without
// overflow: a value above 10,506 is reported as too large.
MemoryParameter parseMemoryPerLetter(const char* text, int32_t& kb);

// What the user is told of method letters that name no method: one line
// each (without "Quorvander: " and the line end), none when every letter
// given names a method. A third parameter that is the only one after the
// paths and begins with a letter is a method letter too.
std::vector<std::string> unknownMethodLetters(int n, const char* const* params);

constexpr unsigned kMostThreads = 1024;

// The thread count of QUORVANDER_THREADS: unset or empty gives `available`,
// a whole number 1 to 1024 gives itself, anything else 0 (refused).
unsigned threadsFromSetting(const char* value, unsigned available);

// The banner's first line.
void printVersion(FILE* console);
void printBanner(FILE* console);
void printUsage(FILE* console);

}  // namespace quorvander
