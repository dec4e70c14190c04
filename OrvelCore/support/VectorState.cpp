#include "OrvelCore/support/VectorState.h"

namespace orvel {

#if defined(__x86_64__) || defined(__i386__)

namespace {
// The compiler's check covers the operating system's support too.
const bool hasAvx = __builtin_cpu_supports("avx");
} // namespace

// Out of line, so that no vector value of the caller is live across it.
void clearUpperVectorState() noexcept
{
    if (hasAvx)
        asm volatile("vzeroupper" ::: "memory");
}

#else

void clearUpperVectorState() noexcept {}

#endif

} // namespace orvel
