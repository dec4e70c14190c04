#pragma once

// The small OpenCL layer under the render engine and the damage pipeline.
//
//   Device::shared()       the process's one device and context (null: none)
//   Program::build()       compile a source with options, cached per process
//   Program::makeKernel()  a kernel by name (a compute pipeline)
//   Image / Buffer         RAII device memory, counted in allocatedBytes()
//   Queue                  an engine's in-order queue
//   CommandList            record dispatches, commit, wait or get called back
//
// Dispatching a kernel:
//
//   auto program = gpu::Program::build(*device, source, gpu::preciseOptions);
//   gpu::Kernel kernel = program->makeKernel("coreResampleBilinear");
//   gpu::CommandList list(queue);
//   list.dispatch(kernel)
//       .setImage(input, 0).setImage(output, 1)   // images first, by index
//       .setRecord(std::uint32_t{0}, 0)           // then buffers, by index
//       .threads({output->width(), output->height()}, kernel.standardGroup());
//   list.commit();
//   list.waitUntilCompleted();
//
// The argument convention is spelled out on gpu::Dispatch.
//
// What the device gives, and what we do where it gives less (PoCL 3.1 on
// the CPU, measured; other devices are judged by their own reports):
// - Half-float images: yes (RGBA, CL_HALF_FLOAT). Half arithmetic
//   (cl_khr_fp16): no. Kernels never use the `half` type; they read and write
//   half-float images with read_imagef/write_imagef and compute in float, which
//   every device supports.
// - 3D image writes (cl_khr_3d_image_writes): yes. Kernel code that fills a 3D
//   image tests `cl_khr_3d_image_writes`; without it, it writes a buffer and
//   the list copies that into the image (CommandList::copyBufferToImage).
// - Read-write images: yes (OpenCL C 3.0 feature), but not used: every pass
//   reads one image and writes another, so OpenCL C 1.2 is enough.
// - Mipmapped images: no. Pyramids are explicit lists of images.
// - Partial work-groups: no. Grids are rounded up to whole groups and every
//   kernel returns early outside its grid.
// - Images up to 16384 pixels a side (2D) and 2048 (3D); RGBA float, half
//   float and unorm8, BGRA unorm8.

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/gpu/Program.h"
