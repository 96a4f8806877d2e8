/*
 * Copies the parameters from the wide command line on Windows, and from argv elsewhere or when
 * splitting that line fails.
 */
#include "port/arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "port/files.h"
#endif

namespace quorvander {

std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) arguments.push_back(utf8Of(wide[i]));
        LocalFree(wide);
        return arguments;
    }
#endif
    // With argc 0 there is no name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace quorvander
