#include "engine/map/table_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* allocateTableBytes(std::size_t bytes) {
#if defined(__linux__)
    // Filling a table in 4 KiB pages costs a fault per page, more than the read itself.
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* p = std::aligned_alloc(kHugePage, rounded)) {
            // Only a hint: small pages still work. The tail keeps small pages, so that a
            // table's last huge page is not held whole for a few bytes.
            madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
            return p;
        }
    }
#endif
    return std::malloc(bytes != 0 ? bytes : 1);
}
