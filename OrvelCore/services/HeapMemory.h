#pragma once

// How this process hands freed memory back to the system.
namespace orvel::heapmemory {

// From now on every block of 128 KiB or more gets pages of its own,
// unmapped as soon as it is freed. glibc's own threshold moves up to 32 MB
// as big blocks come and go, so frame-sized blocks and the encoders' and
// decoders' buffers stay in its arenas, spread over the threads that freed
// them, and the process does not shrink after a movie export (a thread's
// arena keeps the top of its heap; trimming does not return it). Best made
// at start, before threads have filled their arenas; once per process, any
// thread.
void returnLargeBlocksAtOnce();

// Gives the free pages inside the heap's arenas back to the system, after
// work that held much memory has ended.
void releaseFreePages();

} // namespace orvel::heapmemory
