/*
 * Creates a folder path and reports any failure as a FileWriteError.
 */
#include "OrvelCore/support/Folders.h"

#include "OrvelCore/support/AtomicFile.h"

#include <system_error>

namespace orvel {

void createFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // is_directory can fail too; the last test keeps its own reason from being replaced by
    // not_a_directory.
    if (!error && !std::filesystem::is_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw FileWriteError("Cannot create the folder \"" + folder.string() + "\": " + error.message(),
                             error);
}

} // namespace orvel
