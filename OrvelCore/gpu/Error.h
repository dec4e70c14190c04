#pragma once

#include "OrvelCore/gpu/OpenCL.h"

#include <stdexcept>
#include <string>

namespace orvel::gpu {

// A failed OpenCL call. what() names the operation and the OpenCL error code,
// for example "clCreateKernel(coreBlur) failed: CL_INVALID_KERNEL_NAME (-46)".
class Error : public std::runtime_error {
public:
    Error(const std::string& message, cl_int code) : std::runtime_error(message), code_(code) {}
    cl_int code() const noexcept { return code_; }

private:
    cl_int code_;
};

// A program that did not compile: what() is the compiler's own log.
class BuildError : public Error {
public:
    explicit BuildError(const std::string& log) : Error(log, CL_BUILD_PROGRAM_FAILURE) {}
};

// The symbolic name of an OpenCL error code ("CL_OUT_OF_RESOURCES").
std::string errorName(cl_int code);

// Throws Error("<operation> failed: <name> (<code>)") unless code is CL_SUCCESS.
void check(cl_int code, const std::string& operation);

} // namespace orvel::gpu
