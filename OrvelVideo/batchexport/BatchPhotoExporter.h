#pragma once

#include "OrvelCore/export/ExportJob.h"
#include "OrvelCore/export/ExportSettings.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace orvel {

// What one batch run opens, renders and writes its photographs with, in
// three steps that the run overlaps: while one photograph renders, the next
// is opened and the one before is written. A run makes its own exporter on
// the batch worker. Each step is called for one photograph at a time, always
// from the same thread (open on the run's opening thread, render on the batch
// worker, write on the run's writing thread), but the three steps run side by
// side on different photographs.
class BatchPhotoExporter {
public:
    // One opened photograph with everything decoded from it; destroying it
    // releases its picture.
    class Photograph {
    public:
        virtual ~Photograph() = default;
    };
    // One rendered photograph waiting to be written; destroying it releases
    // the picture.
    class Picture {
    public:
        virtual ~Picture() = default;
    };

    virtual ~BatchPhotoExporter() = default;

    // Opens the photograph at `source`; its error ends the photograph before
    // any file is made.
    virtual std::unique_ptr<Photograph> open(const std::filesystem::path& source) = 0;

    // Renders the opened photograph at full resolution with the input's
    // recipe and tables. The photograph is released once this returns.
    virtual std::unique_ptr<Picture> render(Photograph& photograph, const BatchRenderInput& input) = 0;

    // Writes the rendered photograph at `file` with the settings, never
    // replacing a file there. A failure leaves nothing at `file`.
    virtual void write(Picture& picture, const BatchRenderInput& input, const ExportSettings& settings,
                       const std::filesystem::path& file) = 0;
};

// Makes a run's exporter; called on the batch worker at the start of each
// run. Its error is the run's failure.
using BatchExporterFactory = std::function<std::unique_ptr<BatchPhotoExporter>()>;

// The exporter of the application: a render engine of its own (the
// application's resources, grain matched to the native look; the kernel
// programs are compiled once per process), photographs opened with
// RenderSource::open, rendered with RenderEngine::renderFullResolution and
// written with writeRenderedPhotograph.
std::unique_ptr<BatchPhotoExporter> makeRenderEngineExporter();

} // namespace orvel
