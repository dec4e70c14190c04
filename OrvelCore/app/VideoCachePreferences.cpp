/*
 * Loads and stores the preview cache's disk limit as a small JSON file in the data directory.
 * Reading turns every std::exception into the default limit, while saving reports its failures to
 * the caller; both hold the value to the same list through isAllowed().
 */
#include "OrvelCore/app/VideoCachePreferences.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/JsonFields.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace orvel {

namespace jf = jsonfields;

namespace {

// One small object; anything near this size is not this file.
constexpr std::size_t maxFileBytes = 64 << 10;

} // namespace

bool VideoCachePreferences::isAllowed(std::int64_t limitMB)
{
    return std::find(limits.begin(), limits.end(), limitMB) != limits.end();
}

VideoCachePreferences VideoCachePreferences::read()
{
    return read(AppIdentity::dataDirectory());
}

VideoCachePreferences VideoCachePreferences::read(const std::filesystem::path& directory)
{
    removeStaleTemporaryFiles(directory);
    try {
        const auto document = jf::parse(readFileBytes(directory / fileName, maxFileBytes), fileName);
        const std::int64_t limit = jf::integer(jf::member(document, "diskLimitMB", ""), "diskLimitMB");
        // Well-formed JSON is not enough: a stored 300 is a valid integer but not in `limits`, so
        // it falls through to the default of 512.
        if (isAllowed(limit))
            return {limit};
    } catch (const std::exception&) {
        // Whatever is wrong with the file, the cache runs with the default.
    }
    return {};
}

void VideoCachePreferences::save() const
{
    save(AppIdentity::dataDirectory());
}

void VideoCachePreferences::save(const std::filesystem::path& directory) const
{
    // diskLimitMB is a public field that can hold any number, so it is checked here, before the
    // folder is created.
    if (!isAllowed(diskLimitMB))
        throw RenderError("Invalid preview cache limit");
    createFolders(directory);
    writeFileAtomically(directory / fileName, nlohmann::json{{"diskLimitMB", diskLimitMB}}.dump());
}

} // namespace orvel
