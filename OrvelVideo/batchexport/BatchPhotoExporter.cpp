/*
 * Carries one photograph through open, render and write, handing each step's result to the next as
 * an opaque base-class object. The decoded source lives in the first object, the rendered pixels
 * in the second. The steps share no mutable member, so they can overlap on different photographs.
 */
#include "OrvelVideo/batchexport/BatchPhotoExporter.h"

#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/export/PhotoExport.h"
#include "OrvelVideo/render/sources/RenderSource.h"

namespace orvel {
namespace {

struct OpenedSource final : BatchPhotoExporter::Photograph {
    explicit OpenedSource(RenderSource source) : source(std::move(source)) {}
    RenderSource source;
};

// The rendered picture and what the writer reads of its source: the
// metadata, not the decoded picture, which goes with the opened source.
struct RenderedPicture final : BatchPhotoExporter::Picture {
    FloatImage pixels;
    RenderSource source;
};

class RenderEngineExporter final : public BatchPhotoExporter {
public:
    RenderEngineExporter() : engine_(std::nullopt, true) {}

    std::unique_ptr<Photograph> open(const std::filesystem::path& source) override
    {
        return std::make_unique<OpenedSource>(RenderSource::open(source));
    }

    std::unique_ptr<Picture> render(Photograph& photograph, const BatchRenderInput& input) override
    {
        // The cast is unchecked: the photograph must come from this class's own open.
        const RenderSource& source = static_cast<OpenedSource&>(photograph).source;
        auto picture = std::make_unique<RenderedPicture>();
        picture->pixels = engine_.renderFullResolution(source, input.recipe, input.luts, input.printLUTs);
        picture->source = source;
        // The copy above brings the decoded image along; without this reset it would stay held
        // until the picture is written.
        picture->source.image.reset();
        return picture;
    }

    void write(Picture& picture, const BatchRenderInput& input, const ExportSettings& settings,
               const std::filesystem::path& file) override
    {
        auto& rendered = static_cast<RenderedPicture&>(picture);
        // The pixels are given up here, so a picture can be written only once.
        writeRenderedPhotograph(std::move(rendered.pixels), rendered.source, input.recipe, settings, file);
    }

private:
    // Used by render alone.
    RenderEngine engine_;
};

} // namespace

std::unique_ptr<BatchPhotoExporter> makeRenderEngineExporter()
{
    return std::make_unique<RenderEngineExporter>();
}

} // namespace orvel
