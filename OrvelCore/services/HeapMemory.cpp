/*
 * Wraps two glibc allocator calls that make the process give freed memory back to the system.
 */
#include "OrvelCore/services/HeapMemory.h"

#include <malloc.h>

#include <mutex>

namespace orvel::heapmemory {

void returnLargeBlocksAtOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 << 10); });
}

void releaseFreePages()
{
    malloc_trim(0);
}

} // namespace orvel::heapmemory
