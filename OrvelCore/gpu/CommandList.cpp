/*
 * Records kernel dispatches and copies, enqueues them on an OpenCL queue in one commit(), and
 * reports the outcome to handlers and waiters. Recording appends operations and is refused once
 * the list is committed. commit() checks the recorded dispatches before it enqueues anything,
 * issues the operations in recorded order and hangs a callback on the last event. That callback
 * leads to Shared::finish(), which gathers errors and timings, runs the handlers and then wakes
 * waitUntilCompleted(). The outcome lives in a reference-counted Shared block, so the callback can
 * still use it after the list is gone.
 */
#include "OrvelCore/gpu/CommandList.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/gpu/KernelState.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace orvel::gpu {

// ---------------------------------------------------------------- Queue

Queue::Queue(const Device& device) : device_(&device)
{
    cl_int status = CL_SUCCESS;
    // Out-of-order execution is not requested, so commands run in the order they are enqueued.
    // commit() depends on this: it passes no wait lists and takes the last event as the end of the
    // whole list. Profiling must be enabled for Shared::finish() to read start and end times.
    queue_ = clCreateCommandQueue(device.context(), device.id(), CL_QUEUE_PROFILING_ENABLE, &status);
    check(status, "clCreateCommandQueue");
}

Queue::~Queue()
{
    if (queue_) {
        // Waits for queued work before the handle is released. The result is dropped here, unlike
        // in finish(), since a destructor should not throw.
        clFinish(queue_);
        clReleaseCommandQueue(queue_);
    }
}

void Queue::finish()
{
    check(clFinish(queue_), "clFinish");
}

// ---------------------------------------------------------------- Dispatch

Dispatch::Argument& Dispatch::slot(std::vector<Argument>& list, unsigned index)
{
    // Arguments may be set in any order: setting index 2 first makes three slots and leaves 0 and
    // 1 unbound, which commit() reports if they stay so. Growing the vector can move its elements,
    // so the returned reference is good only until the next call.
    if (list.size() <= index)
        list.resize(index + 1);
    return list[index];
}

Dispatch& Dispatch::setImage(const ImageRef& image, unsigned index)
{
    Argument& argument = slot(images_, index);
    argument = Argument{};
    // A null image leaves the slot unbound, so the mistake surfaces in commit() with the
    // dispatch's label and the index.
    argument.bound = image != nullptr;
    argument.image = image;
    return *this;
}

Dispatch& Dispatch::setBuffer(const BufferRef& buffer, unsigned index)
{
    Argument& argument = slot(buffers_, index);
    argument = Argument{};
    argument.bound = buffer != nullptr;
    argument.buffer = buffer;
    return *this;
}

Dispatch& Dispatch::setBytes(const void* bytes, std::size_t size, unsigned index)
{
    // Bytes share the index range of setBuffer(); whichever is set last at an index wins. The data
    // is copied here, so the caller's memory need not outlive the call.
    Argument& argument = slot(buffers_, index);
    argument = Argument{};
    argument.bound = true;
    argument.isBytes = true;
    const auto* first = static_cast<const std::byte*>(bytes);
    argument.bytes.assign(first, first + size);
    return *this;
}

Dispatch& Dispatch::threads(GridSize grid, GroupSize group)
{
    // Shrinks the group to what the kernel allows, width first, then height from what remains.
    // With a limit of 256, a 64x8 group becomes 64x4, because 256 / 64 = 4. A requested width or
    // height of 0 becomes 1, which also keeps the division here and the one in roundUp() off zero.
    const std::size_t maxThreads = kernel_.maxThreadsPerGroup();
    group.width = std::clamp<std::size_t>(group.width, 1, maxThreads);
    group.height =
        std::clamp<std::size_t>(group.height, 1, std::max<std::size_t>(1, maxThreads / group.width));
    grid_ = grid;
    group_ = group;
    hasGrid_ = true;
    return *this;
}

// ---------------------------------------------------------------- CommandList

struct CommandList::Operation {
    // A dispatch uses only the pointer; a copy leaves it null and fills destination and one of the
    // two sources. recordedUses() tells the two apart by that pointer.
    enum class Kind { dispatch, copyImage, copyBufferToImage } kind;
    Dispatch* dispatch = nullptr;
    ImageRef sourceImage;
    BufferRef sourceBuffer;
    ImageRef destination;
};

// The part of a list that its completion callback shares. The mutex guards status, done,
// completion and handlers. The events, labels and listLabel are not locked: commit() fills them
// before it registers the callback, and they must not change after that.
struct CommandList::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    // Changes to completed or failed before the handlers run, whereas done is set after them;
    // waiters therefore watch done.
    Status status = Status::recording;
    bool done = false; // completion handlers have run
    Completion completion;
    std::vector<std::function<void(const Completion&)>> handlers;
    std::vector<cl_event> events;
    std::vector<std::string> labels; // of each event, kept when profiling is asked for

    ~Shared()
    {
        for (cl_event event : events)
            clReleaseEvent(event);
    }

    // Called once, when the last command has run (or the commit failed).
    void finish(std::string error)
    {
        Completion result;
        for (cl_event event : events) {
            // A negative execution status is an error code. The first one found becomes the
            // message, and an error passed in by commit() takes precedence over it: states 0, -5,
            // -14 report -5.
            cl_int state = CL_COMPLETE;
            clGetEventInfo(event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof state, &state, nullptr);
            if (state < 0 && error.empty())
                error = "OpenCL command failed: " + errorName(state) + " (" + std::to_string(state) + ")";
        }
        if (!labels.empty())
            logProfile();
        if (!events.empty()) {
            // The span runs from the start of the first command to the end of the last, so idle
            // gaps between commands are included. It holds because the queue runs in order.
            cl_ulong start = 0, end = 0;
            clGetEventProfilingInfo(events.front(), CL_PROFILING_COMMAND_START, sizeof start, &start,
                                    nullptr);
            clGetEventProfilingInfo(events.back(), CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr);
            result.gpuStartNanoseconds = start;
            result.gpuEndNanoseconds = end;
        }
        result.status = error.empty() ? Status::completed : Status::failed;
        result.error = std::move(error);

        // Handlers are moved out under the lock and called without it, so a handler can call
        // status() or completion() without deadlock. A handler must not call waitUntilCompleted()
        // on its own list: done is set only after the handlers return, so it would wait for
        // itself.
        std::vector<std::function<void(const Completion&)>> toCall;
        {
            std::lock_guard lock(mutex);
            completion = result;
            status = result.status;
            toCall.swap(handlers);
        }
        for (auto& handler : toCall)
            handler(result);
        toCall.clear(); // what the handlers hold goes before a waiter wakes
        {
            std::lock_guard lock(mutex);
            // Set under the mutex so that a waiter cannot test the flag, miss this change and then
            // sleep through the notification.
            done = true;
        }
        finished.notify_all();
    }

    // One line per command on stderr: the list's label, the command's (with
    // a dispatch's grid and group), its start after the list's first command
    // and its device time, in milliseconds.
    void logProfile() const
    {
        std::string text;
        cl_ulong first = 0;
        // labels runs parallel to events, so index i names the same command in both.
        for (std::size_t i = 0; i < events.size() && i < labels.size(); ++i) {
            cl_ulong start = 0, end = 0;
            clGetEventProfilingInfo(events[i], CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr);
            clGetEventProfilingInfo(events[i], CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr);
            if (i == 0)
                first = start;
            // Device times are in nanoseconds, and 1e-6 turns them into milliseconds: 2500000
            // prints as 2.500.
            char line[64];
            std::snprintf(line, sizeof line, " at %.3f %.3f\n", static_cast<double>(start - first) * 1e-6,
                          static_cast<double>(end - start) * 1e-6);
            text += "orvel-profile " + listLabel + ' ' + labels[i] + line;
        }
        std::fputs(text.c_str(), stderr);
    }

    std::string listLabel;

    static void CL_CALLBACK onLastEvent(cl_event, cl_int, void* data)
    {
        // Takes over the heap-held reference made in commit(). Moving it to a local keeps Shared
        // alive through finish() and releases it on return, even if this is the last reference.
        // The callback's own status is unused because finish() queries the events.
        auto* holder = static_cast<std::shared_ptr<Shared>*>(data);
        std::shared_ptr<Shared> shared = std::move(*holder);
        delete holder;
        shared->finish({});
    }
};

namespace {

// ORVEL_PROFILE_COMMANDS=1 logs every command's device time as its list
// completes (Shared::logProfile).
bool profilingCommands()
{
    // Read once, at the first commit that gets this far; later changes to the environment have no
    // effect. Unset, empty and "0" mean off, and other values mean on.
    static const bool enabled = [] {
        const char* value = std::getenv("ORVEL_PROFILE_COMMANDS");
        return value && *value && std::string_view(value) != "0";
    }();
    return enabled;
}

std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    // Rounds up by integer division: 1000 with multiple 64 gives 1063 / 64 = 16, then 1024. An
    // exact multiple stays as it is, and multiple must not be 0.
    return (value + multiple - 1) / multiple * multiple;
}

// The kernel arguments one texture takes in the device's storage.
cl_uint argumentsPerTexture(const Device& device)
{
    // A texture held in a buffer takes the memory object and its cl_int4 size and format record.
    // This count must agree with the arguments commit() sets for each image.
    return device.textureStorage() == TextureStorage::buffers ? 2 : 1;
}

// What a kernel knows of a texture held in a buffer: its size and its format
// code (the `<name>Info` parameter of the texture macros), which
// CoreKernels.cl reads as these numbers.
static_assert(static_cast<int>(PixelFormat::rgba32Float) == 0 && static_cast<int>(PixelFormat::rgba16Float) == 1,
              "the format codes of the texture macros");
cl_int4 textureInfo(const Image& image)
{
    cl_int4 info;
    info.s[0] = static_cast<cl_int>(image.width());
    info.s[1] = static_cast<cl_int>(image.height());
    info.s[2] = static_cast<cl_int>(image.depth());
    info.s[3] = static_cast<cl_int>(image.format());
    return info;
}

} // namespace

CommandList::CommandList(Queue& queue, std::string label)
    : queue_(&queue), label_(std::move(label)), shared_(std::make_shared<Shared>())
{
}

CommandList::~CommandList() = default;

bool CommandList::isRecording() const
{
    // Locked because finish() may change the status from the OpenCL callback's thread.
    std::lock_guard lock(shared_->mutex);
    return shared_->status == Status::recording;
}

Dispatch& CommandList::dispatch(const Kernel& kernel, std::string label)
{
    if (!isRecording())
        throw Error("Command list " + label_ + " was already committed", CL_INVALID_OPERATION);
    if (label.empty())
        label = kernel.name();
    dispatches_.push_back(Dispatch(kernel, std::move(label)));
    // Keeps the address of the element just added, so dispatches_ must be a container that does
    // not move its elements when it grows. The returned reference is likewise for use before
    // commit(), which clears the container.
    operations_.push_back({Operation::Kind::dispatch, &dispatches_.back(), nullptr, nullptr, nullptr});
    return dispatches_.back();
}

void CommandList::copyImage(const ImageRef& source, const ImageRef& destination)
{
    if (!isRecording())
        throw Error("Command list " + label_ + " was already committed", CL_INVALID_OPERATION);
    // Both references must be non-null. Checking here reports a mismatch where the copy is
    // recorded, and lets commit() size the copy from the destination alone.
    if (source->width() != destination->width() || source->height() != destination->height() ||
        source->depth() != destination->depth() || source->format() != destination->format())
        throw Error("copyImage needs images of one size and format", CL_IMAGE_FORMAT_MISMATCH);
    operations_.push_back({Operation::Kind::copyImage, nullptr, source, nullptr, destination});
}

void CommandList::copyBufferToImage(const BufferRef& source, const ImageRef& destination)
{
    if (!isRecording())
        throw Error("Command list " + label_ + " was already committed", CL_INVALID_OPERATION);
    // A larger buffer is accepted; the copy starts at its first byte and the excess is left
    // unread.
    if (source->size() < destination->byteSize())
        throw Error("copyBufferToImage: the buffer is smaller than the image", CL_INVALID_VALUE);
    // Buffer storage keeps BGRA texels in RGBA order; a byte copy would swap
    // red and blue.
    if (destination->storage() == TextureStorage::buffers && destination->format() == PixelFormat::bgra8Unorm)
        throw Error("copyBufferToImage: BGRA textures held in buffers take no byte copies", CL_IMAGE_FORMAT_MISMATCH);
    operations_.push_back({Operation::Kind::copyBufferToImage, nullptr, nullptr, source, destination});
}

void CommandList::addCompletedHandler(std::function<void(const Completion&)> handler)
{
    std::unique_lock lock(shared_->mutex);
    // After completion the handler runs at once on the calling thread. The result is copied and
    // the lock released first, so the handler may call back into the list.
    if (shared_->done) {
        const Completion completion = shared_->completion;
        lock.unlock();
        handler(completion);
        return;
    }
    shared_->handlers.push_back(std::move(handler));
}

void CommandList::commit()
{
    if (!isRecording())
        throw Error("Command list " + label_ + " was already committed", CL_INVALID_OPERATION);
    // The checks finish before the status changes or anything is enqueued. If one throws, the list
    // is still recording, and the caller can bind what was missing and commit again.
    for (const Dispatch& d : dispatches_) {
        const auto missing = [&](const std::vector<Dispatch::Argument>& list) {
            // Gives the index of the first unbound slot, or the list's size when there is none.
            return std::find_if(list.begin(), list.end(), [](const auto& a) { return !a.bound; }) -
                   list.begin();
        };
        if (auto i = missing(d.images_); i < static_cast<std::ptrdiff_t>(d.images_.size()))
            throw Error("Dispatch of " + d.label_ + " has no image at index " + std::to_string(i),
                        CL_INVALID_KERNEL_ARGS);
        if (auto i = missing(d.buffers_); i < static_cast<std::ptrdiff_t>(d.buffers_.size()))
            throw Error("Dispatch of " + d.label_ + " has no buffer at index " + std::to_string(i),
                        CL_INVALID_KERNEL_ARGS);
        const std::size_t expected = d.kernel_.state()->argumentCount;
        const std::size_t perTexture = argumentsPerTexture(queue_->device());
        // With buffer storage, 2 images and 1 buffer make 2 * 2 + 1 = 5 arguments; with image
        // storage they make 3. A placeholder has no kernel object to compare with, so it skips
        // this test.
        if (d.kernel_.state()->kernel && d.images_.size() * perTexture + d.buffers_.size() != expected)
            throw Error("Dispatch of " + d.label_ + " binds " + std::to_string(d.images_.size()) +
                            " images and " + std::to_string(d.buffers_.size()) +
                            " buffers; the kernel takes " + std::to_string(expected) + " arguments",
                        CL_INVALID_KERNEL_ARGS);
        if (!d.hasGrid_)
            throw Error("Dispatch of " + d.label_ + " has no grid", CL_INVALID_WORK_GROUP_SIZE);
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->status = Status::committed;
    }

    const cl_command_queue queue = queue_->handle();
    const cl_context context = queue_->device().context();
    const bool profiling = profilingCommands();
    shared_->listLabel = label_.empty() ? "-" : label_;
    std::string failure;
    for (const Operation& operation : operations_) {
        cl_event event = nullptr;
        cl_int status = CL_SUCCESS;
        std::string what;
        if (operation.kind == Operation::Kind::dispatch && !operation.dispatch->kernel_.state()->kernel) {
            Program::noteSkippedDispatch(operation.dispatch->kernel_.state()->name);
            continue; // a placeholder (Program::placeholder)
        } else if (operation.kind == Operation::Kind::dispatch) {
            Dispatch& d = *operation.dispatch;
            Kernel::State& kernel = *d.kernel_.state();
            what = "clEnqueueNDRangeKernel(" + d.label_ + ")";
            std::vector<cl_mem> transient;
            {
                // Arguments are stored in the kernel object, which other lists may be using too.
                // Setting them and enqueueing must happen under one lock, or a dispatch could run
                // with another's arguments; the enqueue call captures the values, so the lock can
                // go right after it.
                std::lock_guard kernelLock(kernel.mutex);
                // Images take the first argument positions and buffers follow, so a kernel must
                // declare its parameters in that order. With buffer storage each image moves the
                // index on by 2, and buffer 0 after two images lands at index 4.
                cl_uint index = 0;
                for (const auto& argument : d.images_) {
                    const Image& image = *argument.image;
                    cl_mem memory = image.handle();
                    if (status == CL_SUCCESS)
                        status = clSetKernelArg(kernel.kernel, index, sizeof memory, &memory);
                    ++index;
                    if (image.storage() == TextureStorage::buffers) {
                        const cl_int4 info = textureInfo(image);
                        if (status == CL_SUCCESS)
                            status = clSetKernelArg(kernel.kernel, index, sizeof info, &info);
                        ++index;
                    }
                }
                for (const auto& argument : d.buffers_) {
                    cl_mem memory = nullptr;
                    if (argument.isBytes) {
                        // Records and tables: a small read-only copy made for
                        // this dispatch; the runtime frees it once it has run.
                        const bool empty = argument.bytes.empty();
                        // OpenCL refuses a buffer of size zero, so empty data gets one byte and no
                        // host pointer to copy from.
                        memory = clCreateBuffer(
                            context, CL_MEM_READ_ONLY | (empty ? 0 : CL_MEM_COPY_HOST_PTR),
                            std::max<std::size_t>(argument.bytes.size(), 1),
                            empty ? nullptr : const_cast<std::byte*>(argument.bytes.data()), &status);
                        if (memory)
                            transient.push_back(memory);
                    } else {
                        memory = argument.buffer->handle();
                    }
                    if (status == CL_SUCCESS)
                        status = clSetKernelArg(kernel.kernel, index, sizeof memory, &memory);
                    ++index;
                }
                if (status == CL_SUCCESS) {
                    // The global size must be a multiple of the group size, so it is rounded up: a
                    // 1000 wide grid in groups of 64 runs 1024 columns. Kernels can therefore be
                    // called at positions past the requested grid and have to allow for that.
                    const std::size_t global[3] = {roundUp(d.grid_.width, d.group_.width),
                                                   roundUp(d.grid_.height, d.group_.height),
                                                   std::max<std::size_t>(d.grid_.depth, 1)};
                    const std::size_t local[3] = {d.group_.width, d.group_.height, 1};
                    // A depth of 0 or 1 runs as a two-dimensional dispatch, and the third entries
                    // of global and local are ignored.
                    const cl_uint dimensions = d.grid_.depth > 1 ? 3 : 2;
                    status = clEnqueueNDRangeKernel(queue, kernel.kernel, dimensions, nullptr, global, local,
                                                    0, nullptr, &event);
                }
            }
            // Runs whether or not the enqueue succeeded, so a failed dispatch does not leak its
            // temporary buffers.
            for (cl_mem memory : transient)
                clReleaseMemObject(memory);
        } else {
            const Image& destination = *operation.destination;
            const std::size_t origin[3] = {0, 0, 0};
            const std::size_t region[3] = {destination.width(), destination.height(), destination.depth()};
            if (destination.storage() == TextureStorage::buffers) {
                // Both kinds of copy are plain buffer copies: texels are packed
                // like the source buffer (or texture) already is.
                what = "clEnqueueCopyBuffer";
                const cl_mem source = operation.kind == Operation::Kind::copyImage
                                          ? operation.sourceImage->handle()
                                          : operation.sourceBuffer->handle();
                status = clEnqueueCopyBuffer(queue, source, destination.handle(), 0, 0, destination.byteSize(),
                                             0, nullptr, &event);
            } else if (operation.kind == Operation::Kind::copyImage) {
                what = "clEnqueueCopyImage";
                status = clEnqueueCopyImage(queue, operation.sourceImage->handle(), destination.handle(),
                                            origin, origin, region, 0, nullptr, &event);
            } else {
                what = "clEnqueueCopyBufferToImage";
                status =
                    clEnqueueCopyBufferToImage(queue, operation.sourceBuffer->handle(), destination.handle(),
                                               0, origin, region, 0, nullptr, &event);
            }
        }
        if (status != CL_SUCCESS) {
            failure = what + " failed: " + errorName(status) + " (" + std::to_string(status) + ")";
            break;
        }
        // Skipped placeholders never get here, so the vector holds one event per enqueued command.
        // Shared releases them in its destructor.
        shared_->events.push_back(event);
        if (profiling) {
            std::string label = what;
            if (operation.kind == Operation::Kind::dispatch) {
                const Dispatch& d = *operation.dispatch;
                label = d.label_ + ' ' + std::to_string(d.grid_.width) + 'x' + std::to_string(d.grid_.height) +
                        '/' + std::to_string(d.group_.width) + 'x' + std::to_string(d.group_.height);
            }
            shared_->labels.push_back(std::move(label));
        }
    }
    // Submits the work to the device. Registering a callback does not do so, and without the flush
    // a list that nobody waits for might not start.
    clFlush(queue);

    // Our references go now; the runtime keeps every object that queued work
    // uses until that work has run.
    operations_.clear();
    dispatches_.clear();

    if (!failure.empty()) {
        // What was enqueued before the failure still runs; let it finish so
        // the list ends in one known state, then report.
        clFinish(queue);
        // Handlers run on this thread with a failed status before the exception leaves, so a
        // failed commit is reported both ways and waiters are released.
        shared_->finish(failure);
        throw Error(failure, CL_INVALID_OPERATION);
    }
    // An empty list, or one of placeholders only, has no event to wait for. It completes here,
    // with its handlers called inside commit().
    if (shared_->events.empty()) {
        shared_->finish({});
        return;
    }
    // The callback takes only a raw pointer, so a reference to Shared is put on the heap for it.
    // That reference keeps the events and handlers alive if the list is destroyed before the work
    // ends.
    auto* holder = new std::shared_ptr<Shared>(shared_);
    // A callback for CL_COMPLETE also fires when the command ends with an error. If registration
    // fails, the callback will never free the holder, so it is deleted here and the list is waited
    // for and finished on this thread.
    if (clSetEventCallback(shared_->events.back(), CL_COMPLETE, Shared::onLastEvent, holder) != CL_SUCCESS) {
        delete holder;
        clWaitForEvents(1, &shared_->events.back());
        shared_->finish({});
    }
}

void CommandList::waitUntilCompleted()
{
    std::unique_lock lock(shared_->mutex);
    // A list that was never committed has nothing to wake the waiter, so the call returns at once.
    if (shared_->status == Status::recording)
        return;
    shared_->finished.wait(lock, [&] { return shared_->done; });
}

std::size_t CommandList::recordedCount() const
{
    // Drops to 0 after commit(), which clears the operations. No lock is taken, so this belongs on
    // the recording thread.
    return operations_.size();
}

std::size_t CommandList::recordedUses(const Image& image) const
{
    std::size_t uses = 0;
    for (const Operation& operation : operations_) {
        if (operation.dispatch) {
            // Counts bindings, not operations: an image bound at two indexes of one dispatch adds
            // 2, as does a copy from an image to itself.
            for (const Dispatch::Argument& argument : operation.dispatch->images_)
                uses += argument.image.get() == &image;
        } else {
            uses += operation.sourceImage.get() == &image;
            uses += operation.destination.get() == &image;
        }
    }
    return uses;
}

CommandList::Status CommandList::status() const
{
    // Completed or failed can be seen here while handlers are still running; waitUntilCompleted()
    // covers those too.
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

CommandList::Completion CommandList::completion() const
{
    std::lock_guard lock(shared_->mutex);
    // Returns a copy; until finish() has stored a result it is a default Completion.
    return shared_->completion;
}

} // namespace orvel::gpu
