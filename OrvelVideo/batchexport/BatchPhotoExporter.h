#pragma once

#include "OrvelCore/export/ExportJob.h"
#include "OrvelCore/export/ExportSettings.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace orvel {

// What one batch run opens, renders and writes its photographs with. A run
// makes its own on the batch worker and uses it there only, one photograph
// at a time.
class BatchPhotoExporter {
public:
    // One opened photograph with everything decoded from it; destroying it
    // releases its picture before the next photograph opens.
    class Photograph {
    public:
        virtual ~Photograph() = default;
    };

    virtual ~BatchPhotoExporter() = default;

    // Opens the photograph at `source`; its error ends the photograph before
    // any file is made.
    virtual std::unique_ptr<Photograph> open(const std::filesystem::path& source) = 0;

    // Renders the opened photograph at full resolution with the input's
    // recipe and tables and writes it at `file` with the settings, never
    // replacing a file there. A failure leaves nothing at `file`.
    virtual void write(Photograph& photograph, const BatchRenderInput& input, const ExportSettings& settings,
                       const std::filesystem::path& file) = 0;
};

// Makes a run's exporter; called on the batch worker at the start of each
// run. Its error is the run's failure.
using BatchExporterFactory = std::function<std::unique_ptr<BatchPhotoExporter>()>;

// The exporter of the application: a render engine of its own (the
// application's resources, grain matched to the native look; the kernel
// programs are compiled once per process), photographs opened with
// RenderSource::open and written with RenderEngine::exportPhotograph.
std::unique_ptr<BatchPhotoExporter> makeRenderEngineExporter();

} // namespace orvel
