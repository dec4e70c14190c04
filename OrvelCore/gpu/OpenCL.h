#pragma once

// The one place that includes the OpenCL headers, so every file of the GPU
// layer targets the same API. Only OpenCL 1.2 entry points are called (the
// command queue comes from clCreateCommandQueue, which every platform keeps),
// so the layer also runs on drivers that stop at 1.2.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 300
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>
