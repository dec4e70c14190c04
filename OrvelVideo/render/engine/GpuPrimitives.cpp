// The engine's GPU primitives: texture allocation with its limits, the
// generic single-pass dispatch, resampling, the fast blur, morphology and the
// per-channel Gaussian blur.

#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelCore/hostmaths/RecursiveGaussian.h"
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <algorithm>
#include <cstdint>

namespace orvel {

namespace {

// Applies to each side on its own, and a side of exactly 16384 still passes.
constexpr std::int64_t textureLimit = 16384;

gpu::GridSize gridOf(const gpu::ImageRef& image)
{
    return {image->width(), image->height(), 1};
}

std::int64_t widthOf(const gpu::ImageRef& image)
{
    return static_cast<std::int64_t>(image->width());
}

std::int64_t heightOf(const gpu::ImageRef& image)
{
    return static_cast<std::int64_t>(image->height());
}

} // namespace

// The result may be a recycled texture with earlier contents, so whoever asks for it must write
// every pixel that is read later.
gpu::ImageRef RenderEngine::texture(std::int64_t width, std::int64_t height, gpu::PixelFormat format)
{
    return allocate(width, height, format, nullptr);
}

// Textures made from pixels never come from the texture pool and are not kept in it.
gpu::ImageRef RenderEngine::texture(const FloatImage& pixels, gpu::PixelFormat format)
{
    return allocate(pixels.width(), pixels.height(), format, &pixels);
}

// The order of the steps matters. The limit comes first, then the format is settled, because the
// budget estimate, the pool lookup and the creation all have to use the format that is really
// made. Only a request without pixels goes through the pool.
gpu::ImageRef RenderEngine::allocate(std::int64_t width, std::int64_t height, gpu::PixelFormat format,
                                     const FloatImage* pixels)
{
    // Testing before any multiplication also bounds the byte estimate below: 16384 x 16384 x 16 is
    // 2^32, which fits easily in 64 bits.
    if (width > textureLimit || height > textureLimit)
        throw RenderError("The transformed image exceeds the GPU texture limit");
    // Zero or negative sides become 1, so an empty picture still gets a texture.
    width = std::max<std::int64_t>(width, 1);
    height = std::max<std::int64_t>(height, 1);
    // When the device is out of memory, the idle textures go and the
    // allocation is tried once more.
    const auto create = [&](std::size_t w, std::size_t h, const void* bytes) {
        // A second attempt is made only if there were idle textures to give up. The loop's step
        // then clears retry, so a second failure throws and there are at most two attempts.
        for (bool retry = texturePool.idleBytes() > 0;; retry = false) {
            try {
                return gpu::Image::create2D(*device, w, h, format, bytes);
            } catch (const gpu::Error&) {
                if (!retry)
                    throw RenderError("Not enough GPU memory. Try a smaller photograph.");
                texturePool.trim(0);
            }
        }
    };
    // Here only textures without pixels drop to half floats; uploaded pictures keep their full
    // precision unless the video checks below narrow them too.
    if (halfIntermediates && !pixels && format == gpu::PixelFormat::rgba32Float)
        format = gpu::PixelFormat::rgba16Float;
    std::uint64_t estimate = 0;
    // With the video checks on, full float textures become half floats whether or not they carry
    // pixels, and the request is measured against the budget before anything is created.
    if (videoAllocationChecks) {
        if (format == gpu::PixelFormat::rgba32Float)
            format = gpu::PixelFormat::rgba16Float;
        // Half floats take 8 bytes a pixel and any other format is counted as 16, so a 1920 x 1080
        // half float texture is estimated at 16,588,800 bytes.
        const std::uint64_t perPixel = format == gpu::PixelFormat::rgba16Float ? 8 : 16;
        estimate = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * perPixel;
        const std::uint64_t used = gpu::allocatedBytes();
        // Capped at what is allocated, because the subtraction below is unsigned and would wrap to
        // a huge number if the idle total were larger.
        const std::uint64_t idle =
            std::min(static_cast<std::uint64_t>(texturePool.idleBytes()) + idleBufferBytes(), used);
        // Idle memory counts as free here since it can be given back, so a request is refused only
        // when the memory in use and the new texture together pass the budget.
        if (used - idle + estimate > VideoResourceBudget::gpuBytes())
            throw RenderError(
                "Video processing stopped before exceeding the GPU memory budget. Try a smaller "
                "resolution or fewer effects.");
    }
    if (!pixels) {
        const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
        // Reuse is tried before the trimming below, as a recycled texture adds nothing to the
        // allocated total.
        if (gpu::ImageRef idle = texturePool.take(w, h, format, recordingList))
            return idle;
        // A new texture within the budget: the idle ones give their memory back.
        if (videoAllocationChecks && gpu::allocatedBytes() + estimate > VideoResourceBudget::gpuBytes()) {
            // Unlike the check above, this one counts the idle memory too. A buffer with a use
            // count of 1 is held by the pool alone, so erasing it takes it from nobody.
            texturePool.trim(0);
            std::erase_if(bufferPool_, [](const gpu::BufferRef& buffer) { return buffer.use_count() == 1; });
        }
        gpu::ImageRef made = create(w, h, nullptr);
        // The new texture joins the pool at once, while the caller still holds it, and can be
        // reused later; the trim then brings the idle ones back under the pool's limit.
        texturePool.keep(made);
        texturePool.trim(texturePoolByteLimit);
        return made;
    }
    // A picture too small for the texture (an empty one) leaves it undefined.
    const bool fills = pixels && pixels->width() == width && pixels->height() == height;
    // Declared out here because bytes points into it until create has returned.
    std::vector<std::byte> converted;
    const void* bytes = nullptr;
    if (fills && format == gpu::PixelFormat::rgba32Float) {
        bytes = pixels->data();
    } else if (fills) {
        // The source is four floats a pixel whatever the target format, hence the factor of 4.
        converted = gpu::encodePixels(
            format, std::span<const float>(pixels->data(), static_cast<std::size_t>(width * height) * 4));
        bytes = converted.data();
    }
    return create(static_cast<std::size_t>(width), static_cast<std::size_t>(height), bytes);
}

// Looks the kernel up by name and starts a dispatch on the list, leaving the caller to bind the
// arguments and set the threads on the returned reference. An unknown name and a list that is not
// recording both raise the same error, with the caller's message if there is one.
gpu::Dispatch& RenderEngine::dispatch(const std::string& name, gpu::CommandList& command,
                                      const std::string& unavailableMessage)
{
    const auto pipeline = pipelines.find(name);
    if (pipeline == pipelines.end() || !command.isRecording())
        throw RenderError(unavailableMessage.empty() ? "OpenCL operation unavailable: " + name
                                                     : unavailableMessage);
    return command.dispatch(pipeline->second, name);
}

// Runs one kernel from a source to a new output under a fixed binding order: the source is image
// 0, the output image 1, the extras follow from 2, and the uniforms are buffer argument 0. A
// kernel used here must declare its arguments to match.
gpu::ImageRef RenderEngine::encodeBytes(const std::string& name, const gpu::ImageRef& source,
                                        const std::vector<gpu::ImageRef>& extras, const void* uniforms,
                                        std::size_t size, gpu::CommandList& command,
                                        std::optional<Size> outputSize, gpu::PixelFormat format)
{
    // Without an explicit size the output is as large as the source.
    const Size wanted = outputSize ? *outputSize : Size{widthOf(source), heightOf(source)};
    gpu::ImageRef output = texture(wanted.width, wanted.height, format);
    gpu::Dispatch& pass = dispatch(name, command);
    pass.setImage(source, 0).setImage(output, 1);
    for (std::size_t i = 0; i < extras.size(); ++i)
        pass.setImage(extras[i], static_cast<unsigned>(i + 2));
    // The lookup cannot fail here, since dispatch has already thrown for a name that is not in the
    // table.
    const gpu::Kernel& kernel = pipelines.at(name);
    pass.setBytes(uniforms, size, 0);
    // Kernels that handle a run of pixels per work-item need a grid counted in runs; the others
    // get one work-item for each output pixel.
    if (render::takesPixelRuns(name))
        pass.threads(render::pixelRunGrid(output->width(), output->height()), render::lineRunGroup(kernel));
    else
        pass.threads(gridOf(output), kernel.standardGroup());
    return output;
}

// When size and format already match, the caller gets the input itself and not a copy, so the
// result must not be written to as if it were new.
gpu::ImageRef RenderEngine::resize(const gpu::ImageRef& image, std::int64_t width, std::int64_t height,
                                   gpu::CommandList& command, gpu::PixelFormat format)
{
    if (widthOf(image) == width && heightOf(image) == height && image->format() == format)
        return image;
    // Each side is raised to at least 2, so the result can be larger than asked for: a request for
    // 300 x 1 gives 300 x 2.
    return encode("coreResampleBilinear", image, {}, render::ResampleUniforms{0}, command,
                  Size{std::max<std::int64_t>(width, 2), std::max<std::int64_t>(height, 2)}, format);
}

// Blurs at a reduced size when the tables ask for it: shrink, blur in two directions, then enlarge
// to the input's size and format. The blur itself is either the recursive filter or a weighted sum
// of taps.
gpu::ImageRef RenderEngine::blur(const gpu::ImageRef& image, float radius, gpu::CommandList& command)
{
    // Written as a negated comparison so that a NaN radius also returns the image untouched.
    if (!(radius > 0.0f))
        return image;
    const CoreHostMapping::FastBlurTables tables = CoreHostMapping::fastBlur(radius);
    const float factor = tables.downsampleFactor;
    const bool reduced = factor > 1.0f;
    // The reduced sides are truncated: a width of 1001 with a factor of 2 becomes 500.
    const gpu::ImageRef work =
        reduced ? resize(image, static_cast<std::int64_t>(static_cast<float>(widthOf(image)) / factor),
                         static_cast<std::int64_t>(static_cast<float>(heightOf(image)) / factor), command,
                         gpu::PixelFormat::rgba16Float)
                : image;
    // No weights means nothing to blur, and the result is the full-size input, not the reduced
    // copy.
    if (tables.weights.empty())
        return image;

    // The fast path takes the wide blurs through the recursive filter, whose
    // cost does not grow with the radius; the narrow ones cost less as taps.
    if (renderPath == RenderPath::fast && tables.weights.size() > render::recursiveBlurMinimumPairs) {
        // The sigma is the one for the working size, as the filter runs on the reduced picture. A
        // reduced result stays in half floats because the resize after it converts to the input's
        // format.
        const gpu::ImageRef blurred = recursiveBlur(work, tables.sigmaAtWorkingResolution,
                                                    reduced ? gpu::PixelFormat::rgba16Float : image->format(),
                                                    command);
        return reduced ? resize(blurred, widthOf(image), heightOf(image), command, image->format()) : blurred;
    }

    const auto tapCount = static_cast<std::int32_t>(tables.weights.size());
    // One convolution along the line given by dx and dy. Both directions use the same weights and
    // offsets, and the thread grid is made of column runs for the vertical pass and line runs
    // otherwise.
    const auto pass = [&](const gpu::ImageRef& input, gpu::PixelFormat format, float dx, float dy) {
        gpu::ImageRef output = texture(widthOf(work), heightOf(work), format);
        const gpu::Kernel& kernel = pipelines.at("coreConvolveLine");
        dispatch("coreConvolveLine", command)
            .setImage(input, 0)
            .setImage(output, 1)
            .setRecord(render::ConvolveLineUniforms{tapCount, 0, dx, dy}, 0)
            .setArray(std::span<const float>(tables.weights), 1)
            .setArray(std::span<const float>(tables.offsets), 2)
            .threads(dx == 0.0f && dy != 0.0f ? render::columnRunGrid(output->width(), output->height())
                                              : render::lineRunGrid(output->width(), output->height()),
                     render::lineRunGroup(kernel));
        return output;
    };
    // The vertical pass reads the horizontal result, so the order is fixed. Only the last step
    // writes the input's format, which is the vertical pass itself when nothing was reduced.
    const gpu::ImageRef horizontal = pass(work, gpu::PixelFormat::rgba16Float, 1.0f, 0.0f);
    const gpu::ImageRef vertical =
        pass(horizontal, reduced ? gpu::PixelFormat::rgba16Float : image->format(), 0.0f, 1.0f);
    return reduced ? resize(vertical, widthOf(image), heightOf(image), command, image->format()) : vertical;
}

// There is one scratch buffer and every call returns that same one, replaced only when a larger
// one is needed. Its contents therefore last only until the next user writes to it, and it may be
// larger than asked for.
gpu::BufferRef RenderEngine::scratch(std::size_t bytes)
{
    bytes = std::max<std::size_t>(bytes, 16);
    if (!scratch_ || scratch_->size() < bytes) {
        // Letting go of the old buffer first means that the two need not fit in memory together,
        // unless something else still holds it. If the creation then throws, scratch_ is left
        // empty and the next call starts afresh.
        scratch_.reset();
        try {
            scratch_ = gpu::Buffer::create(*device, bytes);
        } catch (const gpu::Error&) {
            throw RenderError("Not enough GPU memory. Try a smaller photograph.");
        }
    }
    return scratch_;
}

// Counts the pooled buffers that nobody outside the pool holds; the scratch buffer is not
// included.
std::uint64_t RenderEngine::idleBufferBytes() const
{
    std::uint64_t bytes = 0;
    for (const gpu::BufferRef& buffer : bufferPool_)
        if (buffer.use_count() == 1)
            bytes += buffer->size();
    return bytes;
}

// Hands out a buffer of exactly the requested size that only the pool holds, or makes one. The
// caller must keep the returned handle for as long as it needs the buffer, because the use count
// is the only sign that it is taken.
gpu::BufferRef RenderEngine::pooledBuffer(std::size_t bytes)
{
    for (auto entry = bufferPool_.begin(); entry != bufferPool_.end(); ++entry)
        if (entry->use_count() == 1 && (*entry)->size() == bytes) {
            // The copy keeps the buffer alive across the erase. Moving it to the back keeps the
            // pool ordered from the least to the most recently requested.
            gpu::BufferRef taken = *entry;
            bufferPool_.erase(entry);
            bufferPool_.push_back(taken);
            return taken;
        }
    gpu::BufferRef made;
    try {
        made = gpu::Buffer::create(*device, bytes);
    } catch (const gpu::Error&) {
        throw RenderError("Cannot allocate Halation channel buffers");
    }
    bufferPool_.push_back(made);
    // Drops idle buffers from the front, the longest unrequested first. Buffers in use are stepped
    // over, so the pool can stay above its limit; the new one is held by made as well and is never
    // dropped here.
    for (auto entry = bufferPool_.begin(); bufferPool_.size() > bufferPoolLimit && entry != bufferPool_.end();)
        entry = entry->use_count() == 1 ? bufferPool_.erase(entry) : entry + 1;
    return made;
}

// Filters the rows into a half float texture and then the columns of that into the requested
// format. The cost depends on the picture's size, not on sigma.
gpu::ImageRef RenderEngine::recursiveBlur(const gpu::ImageRef& image, double sigma, gpu::PixelFormat format,
                                          gpu::CommandList& command)
{
    const RecursiveGaussian::Coefficients gauss = RecursiveGaussian::coefficients(sigma);
    // With images the causal half waits in the scratch buffer; buffer
    // storage keeps it in the output itself.
    const bool images = device->textureStorage() == gpu::TextureStorage::images;
    // Sixteen bytes a pixel with image storage, so 1000 x 500 takes 8,000,000 bytes; otherwise a
    // minimal buffer just fills the argument slot. Both passes bind this same buffer, so the
    // second may start only when the first has finished with it.
    const gpu::BufferRef causal = scratch(images ? image->width() * image->height() * 16 : 16);
    const auto pass = [&](const gpu::ImageRef& input, gpu::PixelFormat outputFormat, std::int32_t direction) {
        gpu::ImageRef output = texture(widthOf(input), heightOf(input), outputFormat);
        // A work-item takes a whole row in the first direction and a group of recursiveColumns
        // columns in the second. The division rounds up so that a last, narrower group is still
        // covered: with groups of 8, a width of 100 needs 13 items.
        const std::size_t lines =
            direction == 0 ? output->height() : (output->width() + render::recursiveColumns - 1) / render::recursiveColumns;
        dispatch("extraRecursiveGaussian", command)
            .setImage(input, 0)
            .setImage(output, 1)
            .setRecord(render::RecursiveGaussianUniforms{gauss, direction, 0}, 0)
            .setBuffer(causal, 1)
            .threads({lines, 1, 1}, {1, 1});
        return output;
    };
    return pass(pass(image, gpu::PixelFormat::rgba16Float, 0), format, 1);
}

// Blurs red and green together at a reduced size in two dispatches: the first takes the image to
// blurred columns, the second blurs the rows and merges the result over the full-size image. With
// neither channel present the input itself comes back.
gpu::ImageRef RenderEngine::channelPairBlur(const gpu::ImageRef& image, float scale,
                                            std::optional<ChannelGaussian> red,
                                            std::optional<ChannelGaussian> green, gpu::CommandList& command)
{
    if (!red && !green)
        return image;
    const auto ww = std::max<std::int64_t>(2, static_cast<std::int64_t>(scale * widthOf(image)));
    const auto wh = std::max<std::int64_t>(2, static_cast<std::int64_t>(scale * heightOf(image)));
    // Eight bytes for each working pixel, twice what channelBlur uses, as two channels travel
    // together.
    const std::size_t bytes = static_cast<std::size_t>(ww * wh) * 8;
    // These two have the same size, yet they are distinct: the first is still held when the second
    // is requested, so the pool cannot return it again.
    const gpu::BufferRef working = pooledBuffer(bytes);
    const gpu::BufferRef columns = pooledBuffer(bytes);
    // A band of working rows a work-item, each band recomputing the row
    // below it: at most eight, and bands enough to keep the cores busy.
    const auto band = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wh / 64, 1, 8));
    const std::size_t bands = static_cast<std::size_t>((wh + band - 1) / band);
    // An absent channel is carried through the blur unchanged (and not merged).
    const render::ChannelPairBlurUniforms record{
        RecursiveGaussian::coefficients(red ? red->sigma : 0.0),
        RecursiveGaussian::coefficients(green ? green->sigma : 0.0),
        {static_cast<std::uint32_t>(ww), static_cast<std::uint32_t>(wh), red ? red->slope : 0.0f,
         green ? green->slope : 0.0f, red ? 1u : 0u, green ? 1u : 0u, band, 0}};
    dispatch("extraChannelPairColumns", command, "Halation extraction unavailable")
        .setImage(image, 0)
        .setBuffer(working, 0)
        .setBuffer(columns, 1)
        .setRecord(record, 2)
        .threads({(static_cast<std::size_t>(ww) + render::recursiveColumns - 1) / render::recursiveColumns, 1, 1},
                 {1, 1});
    // The working buffer takes the blurred rows; each band's row below it
    // goes to a row of its own.
    const gpu::BufferRef below = pooledBuffer(bands * static_cast<std::size_t>(ww) * 8);
    gpu::ImageRef merged = texture(widthOf(image), heightOf(image), image->format());
    dispatch("extraChannelPairRows", command, "Halation merge unavailable")
        .setImage(image, 0)
        .setImage(merged, 1)
        .setBuffer(columns, 0)
        .setBuffer(working, 1)
        .setBuffer(below, 2)
        .setRecord(record, 3)
        .threads({bands, 1, 1}, {1, 1});
    return merged;
}

// Works along one axis and then along the other, since the extreme over a rectangle is the extreme
// of its rows' extremes. This costs two short line searches a pixel where a direct search would
// visit the whole rectangle.
gpu::ImageRef RenderEngine::morphology(const gpu::ImageRef& image, std::int64_t size, bool dilate,
                                       gpu::CommandList& command)
{
    // A reach beyond the image's longer side sees every pixel of the line
    // already, so the kernel never loops further than that.
    const std::int64_t reach = std::clamp<std::int64_t>(size, 0, std::max(widthOf(image), heightOf(image)));
    const std::string name = dilate ? "coreMorphDilate" : "coreMorphErode";
    const auto r = static_cast<std::int32_t>(reach);
    const gpu::ImageRef first = encode(name, image, {}, render::MorphologyUniforms{r, 0, 1, 0}, command,
                                       std::nullopt, gpu::PixelFormat::rgba16Float);
    // Only the last two uniforms change, from 1, 0 to 0, 1, which turns the second pass to the
    // other axis. It reads the first result and writes the image's own format.
    return encode(name, first, {}, render::MorphologyUniforms{r, 0, 0, 1}, command, std::nullopt,
                  image->format());
}

// Handles the channels one after another, each through extraction, two convolutions and a merge.
// Every channel is extracted from the original image but merged into the result so far, so no
// channel's blur depends on the ones before it.
gpu::ImageRef RenderEngine::channelBlur(const gpu::ImageRef& image, float red, float green,
                                        std::optional<float> blue, std::array<float, 4> slopes,
                                        float accuracy, gpu::CommandList& command)
{
    // Red and green are always listed and blue only when given; the channel number also picks the
    // entry of slopes.
    std::vector<std::pair<std::uint32_t, float>> channels = {{0, red}, {1, green}};
    if (blue)
        channels.emplace_back(2, *blue);

    // An unknown kernel gets a plain group here so that at() does not throw its own exception, and
    // the failure is reported as dispatch's RenderError.
    const auto groupOf = [&](const std::string& name) {
        return pipelines.count(name) ? render::lineRunGroup(pipelines.at(name)) : gpu::GroupSize{1, 4};
    };
    gpu::ImageRef current = image;
    for (const auto& [channel, radius] : channels) {
        const CoreHostMapping::GaussianChannelTables tables =
            CoreHostMapping::gaussianChannel(radius, accuracy);
        // A channel without weights needs no blur and is left as it is. If that holds for all of
        // them, the input itself is returned.
        if (tables.weights.empty())
            continue;
        const auto ww = std::max<std::int64_t>(2, static_cast<std::int64_t>(tables.scale * widthOf(image)));
        const auto wh = std::max<std::int64_t>(2, static_cast<std::int64_t>(tables.scale * heightOf(image)));
        // One channel at four bytes for each working pixel.
        const std::size_t bytes = static_cast<std::size_t>(ww * wh) * 4;
        gpu::BufferRef a, b;
        try {
            a = gpu::Buffer::create(*device, bytes);
            b = gpu::Buffer::create(*device, bytes);
        } catch (const gpu::Error&) {
            throw RenderError("Cannot allocate Halation channel buffers");
        }
        const render::GaussianChannelUniforms record{static_cast<std::uint32_t>(ww),
                                                     static_cast<std::uint32_t>(wh),
                                                     channel,
                                                     1,
                                                     slopes[channel],
                                                     1.0f};
        const gpu::GridSize working{static_cast<std::size_t>(ww), static_cast<std::size_t>(wh), 1};

        dispatch("coreGaussianExtract", command, "Halation extraction unavailable")
            .setImage(image, 0)
            .setBuffer(a, 0)
            .setRecord(record, 1)
            .threads(render::pixelRunGrid(working.width, working.height), groupOf("coreGaussianExtract"));

        const auto tapCount = static_cast<std::uint32_t>(tables.weights.size());
        // The first pass goes from a to b and the second from b back to a, so the finished blur is
        // in a, where the merge reads it. An odd number of passes would leave it in b.
        for (std::uint32_t direction : {0u, 1u}) {
            dispatch("coreGaussianConvolve", command, "Halation convolution unavailable")
                .setBuffer(direction == 0 ? a : b, 0)
                .setBuffer(direction == 0 ? b : a, 1)
                .setRecord(render::GaussianConvolveUniforms{record.width, record.height, tapCount, direction},
                           2)
                .setArray(std::span<const float>(tables.weights), 3)
                .threads(render::pixelRunGrid(working.width, working.height), groupOf("coreGaussianConvolve"));
        }

        gpu::ImageRef merged = texture(widthOf(image), heightOf(image), image->format());
        dispatch("coreGaussianMergeChannel", command, "Halation merge unavailable")
            .setImage(current, 0)
            .setImage(merged, 1)
            .setBuffer(a, 0)
            .setRecord(record, 1)
            .threads(render::pixelRunGrid(merged->width(), merged->height()),
                     groupOf("coreGaussianMergeChannel"));
        // The next channel merges into this picture, which is how the earlier channels' results
        // are carried along.
        current = merged;
    }
    return current;
}

} // namespace orvel
