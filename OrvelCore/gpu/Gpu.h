#pragma once

// The small OpenCL layer under the render engine and the damage pipeline.
//
//   Device::shared()       the process's one device and context (null: none)
//   Program::build()       compile a source with options, cached per process
//   Program::makeKernel()  a kernel by name (a compute pipeline)
//   Image / Buffer         RAII device memory, counted in allocatedBytes()
//                          (an Image is a texture: see "Texture storage")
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
// Texture storage. Each device keeps its textures (gpu::Image) in one of two
// storages, Device::textureStorage(): OpenCL images (GPUs: texture caches),
// or plain buffers of texels in the image's own format, rows tightly packed,
// 8-bit ones in RGBA order (CPU devices, where an image read is an opaque
// library call that stops the work-group vectoriser: PoCL reads buffers
// about 8 times faster). ORVEL_OPENCL_TEXTURES=images|buffers overrides the
// choice, which defaults to buffers on CPU devices and images on the others.
// Program::build adds -DORVEL_BUFFER_TEXTURES in buffer storage, and the
// prelude of CoreKernels.cl turns its texture macros into image or buffer
// code accordingly; kernels read and write textures only through those
// macros (CoreKernels.cl lists them). Every kernel source that uses them must
// come after CoreKernels.cl in its program.
//
// Argument positions. A kernel's source declares its textures first, in
// image-index order, then its buffers, in buffer-index order. With images
// each texture is one argument; with buffers it is two, the texels and an
// int4 (width, height, depth, format code = PixelFormat's order) that the
// list fills in. For a kernel of T textures, with t = 1 (images) or 2
// (buffers):
//   setImage(image, i)   argument t * i (and its info at t * i + 1)
//   setBuffer/setBytes/setRecord/setArray(..., j)   argument t * T + j
// and the kernel must take t * T + (number of buffers) arguments, which
// commit() checks.
//
// What the device gives, and what we do where it gives less (PoCL 3.1 on
// the CPU, measured; other devices are judged by their own reports):
// - Half-float images: yes (RGBA, CL_HALF_FLOAT). Half arithmetic
//   (cl_khr_fp16): no. Kernels never compute in `half`; they read and write
//   half-float textures as float4 (read_imagef/write_imagef, or
//   vload_half4/vstore_half4 in buffer storage, which need no cl_khr_fp16).
// - 3D image writes (cl_khr_3d_image_writes): yes. Kernel code that fills a 3D
//   texture tests CORE_TEXTURE3D_WRITES (the extension, or buffer storage;
//   DeviceFeatures::textureWrites3D on the host); without it, it writes a
//   buffer and the list copies that into the texture
//   (CommandList::copyBufferToImage).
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
