/*
 * Storage that is too small is replaced, not grown, so its old bytes are not carried over.
 */
#include "capture/huge_pages.hpp"

#include <sys/mman.h>

void sizeOnHugePages(std::vector<std::uint8_t>& bytes, std::size_t size)
{
    if (bytes.capacity() >= size) {
        bytes.resize(size);
        return;
    }
    std::vector<std::uint8_t> fresh;
    fresh.reserve(size);
#ifdef MADV_HUGEPAGE
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(fresh.data());
    // The start is rounded up and the end down: 3 MB from address 1 MB on give 2 to 4 MB.
    const std::uintptr_t first = (start + hugePage - 1) / hugePage * hugePage;
    const std::uintptr_t end = (start + size) / hugePage * hugePage;
    if (first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
    fresh.resize(size);
    bytes.swap(fresh);
}
