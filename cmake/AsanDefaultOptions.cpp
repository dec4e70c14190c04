// Linked into every program of a sanitizer build (ORVEL_SANITIZE).
//
// PoCL compiles OpenCL programs with LLVM, which, the first time it writes a
// file, replaces the calling thread's alternate signal stack with one of its
// own from malloc. AddressSanitizer unmaps the alternate stack of each thread
// that ends as if it were still the one it mapped, fails on LLVM's, and aborts
// the process ("unable to unmap") when the thread that first built a program
// exits. Without its own alternate stack ASan has nothing to unmap; the only
// loss is the report of a stack overflow, which still ends the program.
// ASAN_OPTIONS from the environment are read after these and win.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "use_sigaltstack=0";
}
