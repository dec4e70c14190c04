#pragma once

#include "OrvelCore/export/ExportSettings.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvel {

class SerialIOWorker;

// What the export sheet starts from.
struct ExportPreferences {
    ExportSettings settings;
    std::optional<std::filesystem::path> destination; // an existing folder
};

// The last export settings and destination folder, kept in
// "ExportPreferences.json" between sessions: one JSON object, keys sorted,
// no added whitespace. Reading never fails (anything missing, damaged, too
// large or out of range gives the defaults and changes no file); writes run
// in order on the store's worker "com.orvellab.export-preferences".
class ExportPreferencesStore {
public:
    static constexpr std::size_t maxFileBytes = 65536;

    // In `directory`, or in the data directory when none is given. Touches
    // no file.
    explicit ExportPreferencesStore(std::optional<std::filesystem::path> directory = std::nullopt);
    ~ExportPreferencesStore();
    ExportPreferencesStore(const ExportPreferencesStore&) = delete;
    ExportPreferencesStore& operator=(const ExportPreferencesStore&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // Waits for every save queued before it, then reads the file.
    ExportPreferences restore();

    // Throws RenderError "Invalid export settings" or "Invalid export
    // destination" (a destination given as a URI must be a file URI with an
    // absolute path; a plain path must be absolute) before queuing anything.
    // Otherwise queues the write and returns; `completion` is called once,
    // on the store's worker, with the error that stopped the write or null.
    void save(const ExportSettings& settings, const std::optional<std::string>& destination,
              std::function<void(std::exception_ptr)> completion = nullptr);

private:
    std::filesystem::path fileURL_;
    std::unique_ptr<SerialIOWorker> worker_;
};

} // namespace orvel
