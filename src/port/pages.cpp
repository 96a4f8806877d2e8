#include "port/pages.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorvander {

void discardPages(void* bytes, size_t size) {
#ifndef _WIN32
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t start = (uintptr_t(bytes) + page - 1) & ~(page - 1);
    uintptr_t end = (uintptr_t(bytes) + size) & ~(page - 1);
    // Only advice: should the system refuse it, the free gives the pages back.
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
    (void)bytes;
    (void)size;
#endif
}

}  // namespace quorvander

