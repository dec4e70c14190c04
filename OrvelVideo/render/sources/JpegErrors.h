#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace orvel {

// libjpeg's error manager with the place to jump back to: libjpeg reports
// errors by calling error_exit, which must not return, and C++ exceptions
// must not cross its C frames, so the failure jumps back to a setjmp in the
// calling function instead.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void jumpOnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

} // namespace orvel
