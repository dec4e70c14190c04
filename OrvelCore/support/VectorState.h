#pragma once

namespace orvel {

// Some libraries return with the upper halves of the AVX registers still in
// use (Qt's raster fills and painting do). Until they are cleared, every SSE
// instruction the thread runs afterwards pays for merging them, which makes
// plain float loops many times slower, and a new thread starts with its
// creator's state. Workers call this before each job; it does nothing on
// processors without AVX.
void clearUpperVectorState() noexcept;

} // namespace orvel
