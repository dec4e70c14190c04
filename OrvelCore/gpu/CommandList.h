#pragma once

#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/gpu/OpenCL.h"
#include "OrvelCore/gpu/Program.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace orvel::gpu {

class Device;

// An in-order OpenCL command queue with profiling; each engine owns one.
class Queue {
public:
    // Throws Error when the device gives no queue.
    explicit Queue(const Device& device);
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    cl_command_queue handle() const { return queue_; }
    const Device& device() const { return *device_; }
    // Blocks until everything enqueued so far has finished.
    void finish();

private:
    const Device* device_;
    cl_command_queue queue_ = nullptr;
};

// Threads of a dispatch (the grid): one per output element.
struct GridSize {
    std::size_t width = 1;
    std::size_t height = 1;
    std::size_t depth = 1;
};

// One recorded kernel run. Bind its arguments, then give its grid.
//
// Argument convention (every kernel follows it): the kernel's parameters are
// its textures (images) in image-index order, then its buffers in
// buffer-index order, nothing else. Image i is setImage(..., i); buffer i is
// setBuffer(..., i) or setBytes/setRecord/setArray(..., i). In the kernel's
// source a texture is one parameter (a TEXTURE*_IN/OUT macro), which in
// buffer storage stands for two: the texels and their int4 info. With T
// textures and t = 1 (images) or 2 (buffers) arguments each, image i is
// argument t * i (its info t * i + 1) and buffer j is argument t * T + j;
// Gpu.h has the whole rule. The uniform record is buffer 0 unless
// the kernel's caller places it elsewhere. Bytes are copied when set and
// reach the kernel as a read-only buffer: declare a record parameter
// `__constant const Record* u` (or `__global const`), a table
// `__global const float* weights`.
//
// The grid is rounded up to whole work-groups (drivers need not support
// partial groups), so every kernel must return early for work-items outside
// its grid, which it knows from its output image's size or from its record.
class Dispatch {
public:
    Dispatch& setImage(const ImageRef& image, unsigned index);
    Dispatch& setBuffer(const BufferRef& buffer, unsigned index);
    Dispatch& setBytes(const void* bytes, std::size_t size, unsigned index);
    template <class Record> Dispatch& setRecord(const Record& record, unsigned index = 0)
    {
        static_assert(std::is_trivially_copyable_v<Record>, "records are copied byte for byte");
        return setBytes(&record, sizeof record, index);
    }
    template <class T> Dispatch& setArray(std::span<const T> values, unsigned index)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return setBytes(values.data(), values.size_bytes(), index);
    }
    // Grid and work-group size (Kernel::standardGroup() unless the caller
    // needs another). Without a call the dispatch cannot be committed.
    Dispatch& threads(GridSize grid, GroupSize group);

    const std::string& label() const { return label_; }

private:
    friend class CommandList;
    struct Argument {
        bool bound = false;
        ImageRef image;
        BufferRef buffer;
        std::vector<std::byte> bytes;
        bool isBytes = false;
    };
    static Argument& slot(std::vector<Argument>& list, unsigned index);
    Dispatch(Kernel kernel, std::string label) : kernel_(std::move(kernel)), label_(std::move(label)) {}

    Kernel kernel_;
    std::string label_;
    std::vector<Argument> images_;
    std::vector<Argument> buffers_;
    GridSize grid_;
    GroupSize group_;
    bool hasGrid_ = false;
};

// A recording command list: the counterpart of a GPU command buffer.
//
//     gpu::CommandList list(queue);
//     list.dispatch(kernel, "coreBlur")
//         .setImage(input, 0).setImage(output, 1)
//         .setRecord(uniforms, 0).setArray(std::span<const float>(weights), 1)
//         .threads({w, h}, kernel.standardGroup());
//     list.commit();              // enqueue everything, in order, and flush
//     list.waitUntilCompleted();  // or addCompletedHandler() before commit
//
// Recording enqueues nothing: a list dropped before commit() runs nothing.
// commit() puts the recorded work on the queue in recording order; images and
// buffers the work uses stay alive until it has run, even if the list and
// every other holder drop them. Completion handlers run once, on a thread of
// the OpenCL runtime, after the last command finished (or failed); they must
// not block on OpenCL work.
class CommandList {
public:
    enum class Status { recording, committed, completed, failed };
    struct Completion {
        Status status = Status::completed;
        std::uint64_t gpuStartNanoseconds = 0; // device clock, first command's start
        std::uint64_t gpuEndNanoseconds = 0;   // device clock, last command's end
        std::string error;                     // empty unless status is failed
    };

    explicit CommandList(Queue& queue, std::string label = {});
    ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    Queue& queue() const { return *queue_; }
    const std::string& label() const { return label_; }
    bool isRecording() const;

    // Recording. Throws Error once the list has been committed.
    Dispatch& dispatch(const Kernel& kernel, std::string label = {});
    void copyImage(const ImageRef& source, const ImageRef& destination);
    // Fills a whole image from a buffer of tightly packed pixels in the
    // image's format (the route for devices that cannot write 3D images from
    // kernels: the kernel fills a buffer, the list copies it). Not into a
    // BGRA texture held in a buffer, whose texels are kept in RGBA order.
    void copyBufferToImage(const BufferRef& source, const ImageRef& destination);
    void addCompletedHandler(std::function<void(const Completion&)> handler);

    // Enqueues the recorded work and flushes the queue; throws Error (and
    // enqueues nothing) when a dispatch is incomplete. A second commit throws.
    void commit();
    // Blocks until the committed work has finished and the completion
    // handlers have run. Returns at once for a list never committed.
    void waitUntilCompleted();

    Status status() const;
    Completion completion() const;     // meaningful once completed or failed
    std::size_t recordedCount() const; // operations recorded and not yet committed
    // How many of the recorded operations (not yet committed) hold `image`,
    // once for each place they bind it. The list's queue runs its work in
    // order, so an image that only this list still holds can take the
    // output of an operation recorded after those: they will have run.
    std::size_t recordedUses(const Image& image) const;

private:
    struct Operation;
    struct Shared;

    Queue* queue_;
    std::string label_;
    std::deque<Dispatch> dispatches_;
    std::vector<Operation> operations_;
    std::shared_ptr<Shared> shared_;
};

} // namespace orvel::gpu
