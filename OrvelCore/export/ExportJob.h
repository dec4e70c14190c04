#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// One photograph of a batch export run.
struct ExportJob {
    // waiting -> rendering -> completed | failed; waiting -> cancelled. The
    // last three are final.
    enum class Status { waiting, rendering, completed, failed, cancelled };

    Uuid id;
    std::filesystem::path source;
    // The written file; absent until the job completes.
    std::optional<std::filesystem::path> destination;
    Status status = Status::waiting;
    // The job's status line: empty, "Rendering full resolution", the written
    // file's name, the error's message or "Cancelled before processing".
    std::string message;

    bool operator==(const ExportJob&) const = default;
};

// "waiting", "rendering", "completed", "failed", "cancelled".
std::string_view rawValue(ExportJob::Status status);
bool isFinished(ExportJob::Status status);

// One photograph with what it is exported with. The tables are captured when
// the export starts (three each when present: under, normal, over), so later
// changes to the profile catalogue do not reach a running export.
struct BatchRenderInput {
    std::filesystem::path source;
    EditRecipe recipe;
    std::optional<std::vector<FilmLUT>> luts;
    std::optional<std::vector<FilmLUT>> printLUTs;
};

} // namespace orvel
