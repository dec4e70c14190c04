/*
 * Keeps the export settings and destination in one small JSON file, with its reading and writing
 * done on a serial worker. Saving checks and converts its input on the caller's thread, then
 * queues a task that owns copies of what it writes. Restoring goes through the same worker, so it
 * sees the saves queued before it, and checks again everything it reads, since the file may have
 * changed on disk or the folder may be gone.
 */
#include "OrvelVideo/batchexport/ExportPreferencesStore.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/UriReference.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orvel {

namespace {

// The file's bytes when it is a regular file of at most `limit` bytes;
// none otherwise (missing, unreadable, another kind of file, too large).
std::optional<std::string> readSmallRegularFile(const fs::path& path, std::size_t limit)
{
    // A FileReadError becomes none here; any other exception passes through to the caller.
    try {
        return readFileBytes(path, limit);
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

// The destination as an absolute path, from a file URI or a plain absolute
// path; none for anything else.
std::optional<std::string> destinationPath(const std::string& destination)
{
    // A plain path is taken literally: a '%' in it is an ordinary character and is not decoded.
    if (!destination.empty() && destination.front() == '/')
        return DirectoryPath::standardized(destination);
    const auto uri = parseUriReference(destination);
    if (!uri || !uri->scheme || (*uri->scheme != "file" && *uri->scheme != "FILE") || uri->query || uri->fragment)
        return std::nullopt;
    if (uri->host && !uri->host->empty() && *uri->host != "localhost")
        return std::nullopt;
    if (uri->path.empty() || uri->path.front() != '/')
        return std::nullopt;
    // Percent-decoding of the path.
    std::string path;
    for (std::size_t i = 0; i < uri->path.size(); ++i) {
        const char c = uri->path[i];
        if (c == '%') {
            auto hex = [](char digit) {
                if (digit >= '0' && digit <= '9')
                    return digit - '0';
                if (digit >= 'a' && digit <= 'f')
                    return digit - 'a' + 10;
                if (digit >= 'A' && digit <= 'F')
                    return digit - 'A' + 10;
                return -1;
            };
            // A '%' too near the end gives -1 for the absent digit, so "%4" at the end refuses the
            // whole destination. "%20" gives 2 * 16 + 0 = 32, a space.
            const int high = i + 1 < uri->path.size() ? hex(uri->path[i + 1]) : -1;
            const int low = i + 2 < uri->path.size() ? hex(uri->path[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            path.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            path.push_back(c);
        }
    }
    // "%00" decodes to a zero byte, where a C path would end early.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return DirectoryPath::standardized(path);
}

} // namespace

ExportPreferencesStore::ExportPreferencesStore(std::optional<fs::path> directory)
    : fileURL_(directory.value_or(AppIdentity::dataDirectory()) / "ExportPreferences.json"),
      worker_(std::make_unique<SerialIOWorker>("com.orvellab.export-preferences", WorkPriority::utility))
{
}

// Defined here, where SerialIOWorker is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ExportPreferencesStore::~ExportPreferencesStore() = default;

ExportPreferences ExportPreferencesStore::restore()
{
    IOJobCancellation never;
    return worker_->run(never, [this](IOJobCancellation&) {
        ExportPreferences defaults;
        const auto bytes = readSmallRegularFile(fileURL_, maxFileBytes);
        if (!bytes)
            return defaults;
        // With exceptions turned off, bad JSON comes back as a discarded value.
        const auto json = nlohmann::json::parse(*bytes, nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json.contains("version") || !json.contains("settings"))
            return defaults;
        // The version must be the integer 1; 1.0 is a floating-point number to the parser and
        // gives the defaults.
        if (!json["version"].is_number_integer() || json["version"].get<std::int64_t>() != 1)
            return defaults;
        ExportPreferences stored;
        try {
            stored.settings = json["settings"].get<ExportSettings>();
            stored.settings.validate();
        } catch (const std::exception&) {
            return defaults;
        }
        const auto path = json.find("destinationPath");
        if (path != json.end() && path->is_string()) {
            const auto text = path->get<std::string>();
            struct stat status {};
            if (!text.empty() && text.front() == '/') {
                const fs::path folder = DirectoryPath::standardized(text);
                // A folder that has gone loses just the destination; the settings are still
                // returned. A value that is neither string nor null discards both.
                if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                    stored.destination = folder;
            }
        } else if (path != json.end() && !path->is_null()) {
            return defaults;
        }
        return stored;
    });
}

void ExportPreferencesStore::save(const ExportSettings& settings, const std::optional<std::string>& destination,
                                  std::function<void(std::exception_ptr)> completion)
{
    settings.validate();
    std::optional<std::string> path;
    if (destination) {
        path = destinationPath(*destination);
        if (!path)
            throw RenderError("Invalid export destination");
    }
    nlohmann::json record;
    record["version"] = 1;
    record["settings"] = settings;
    if (path)
        record["destinationPath"] = *path;
    worker_->enqueue(
        [file = fileURL_, record = std::move(record)] {
            // dump() throws on text that is not valid UTF-8. As it runs inside the task, that
            // error goes to the completion and not to save's caller.
            const auto bytes = record.dump(); // nlohmann's objects keep their keys sorted
            createFolders(file.parent_path());
            writeFileAtomically(file, bytes);
        },
        [completion = std::move(completion)](std::exception_ptr error) {
            if (completion)
                completion(error);
        });
}

} // namespace orvel
