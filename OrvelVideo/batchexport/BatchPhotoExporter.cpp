#include "OrvelVideo/batchexport/BatchPhotoExporter.h"

#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"

namespace orvel {
namespace {

struct OpenedSource final : BatchPhotoExporter::Photograph {
    explicit OpenedSource(RenderSource source) : source(std::move(source)) {}
    RenderSource source;
};

class RenderEngineExporter final : public BatchPhotoExporter {
public:
    RenderEngineExporter() : engine_(std::nullopt, true) {}

    std::unique_ptr<Photograph> open(const std::filesystem::path& source) override
    {
        return std::make_unique<OpenedSource>(RenderSource::open(source));
    }

    void write(Photograph& photograph, const BatchRenderInput& input, const ExportSettings& settings,
               const std::filesystem::path& file) override
    {
        engine_.exportPhotograph(static_cast<OpenedSource&>(photograph).source, input.recipe, input.luts,
                                 input.printLUTs, settings, file);
    }

private:
    RenderEngine engine_;
};

} // namespace

std::unique_ptr<BatchPhotoExporter> makeRenderEngineExporter()
{
    return std::make_unique<RenderEngineExporter>();
}

} // namespace orvel
