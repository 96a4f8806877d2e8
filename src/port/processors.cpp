/*
 * Works out limits for thread counts, from the process's affinity mask and from whether it runs
 * under Wine.
 */
#include "port/processors.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace quorvander {

unsigned availableProcessors() {
    unsigned count = 0;
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
        for (; process != 0; process &= process - 1) ++count;
    }
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = unsigned(CPU_COUNT(&set));
#endif
    // Reached when the mask could not be read; hardware_concurrency may itself return 0.
    if (count == 0) count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

unsigned usefulOpeners() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) return 2;
#endif
    return 8;
}

}  // namespace quorvander
