// A program binary cache entry read through the cache itself: the input is
// the entry file of the key its own header names (so that the key check
// passes and the length and digest checks are reached), opened as regular
// file with the cache's size limit. What the cache hands back must be what
// decoding the bytes gives, and it must encode back to the very input.

#include "OrvelCore/gpu/ProgramBinaryCache.h"
#include "fuzz/support/FuzzInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvel;
    Sha256Digest key{};
    if (size >= 48)
        std::memcpy(key.data(), data + 16, key.size());
    const gpu::ProgramBinaryCache cache(fuzz::scratchFolder());
    fuzz::scratchFolderWith(cache.entryPath(key).filename().string(), data, size);
    const auto loaded = cache.load(key);
    const auto decoded = gpu::decodeProgramBinaryEntry(fuzz::textOf(data, size), key);
    if (loaded != decoded)
        std::abort();
    if (loaded && gpu::encodeProgramBinaryEntry(key, *loaded) != fuzz::textOf(data, size))
        std::abort();
    return 0;
}
