#include "port/pages.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#else
#include <windows.h>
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

namespace {

// What the C library's allocator adds to a block that it maps of its own.
constexpr size_t kAllocatorHeader = 32;

void* mapPages(size_t size) {
#ifndef _WIN32
    void* p = mmap(nullptr, size + kAllocatorHeader, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#else
    return VirtualAlloc(nullptr, size + kAllocatorHeader, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#endif
}

void unmapPages(void* p, size_t size) {
#ifndef _WIN32
    munmap(p, size + kAllocatorHeader);
#else
    (void)size;
    VirtualFree(p, 0, MEM_RELEASE);
#endif
}

}  // namespace

bool pagesGranted(const size_t* sizes, size_t count) {
    constexpr size_t kMost = 8;
    void* mapped[kMost] = {};
    size_t taken = 0;
    for (; taken < count && taken < kMost; ++taken) {
        if (sizes[taken] == 0) continue;
        mapped[taken] = mapPages(sizes[taken]);
        if (mapped[taken] == nullptr) break;
    }
    for (size_t k = 0; k < taken; ++k)
        if (mapped[k] != nullptr) unmapPages(mapped[k], sizes[k]);
    return taken == count;
}

}  // namespace quorvander

