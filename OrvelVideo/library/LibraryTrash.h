#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QObject;
class QThreadPool;

namespace orvel {

// One file to move to the Trash, with the identity it was listed with so
// that a file replaced since stays.
struct LibraryTrashRequest {
    std::filesystem::path url;
    std::optional<std::string> fileIdentity;
};
// Moves files to the Trash; returns one failure line per file that stayed.
using LibraryTrashMover = std::function<std::vector<std::string>(const std::vector<LibraryTrashRequest>&)>;

// Moves listed files to the Trash in the background.
class LibraryTrash {
public:
    // Without a mover the files go to the user's freedesktop Trash.
    explicit LibraryTrash(LibraryTrashMover mover);

    // The requests for `urls`, each a listed item; none when one is not.
    static std::optional<std::vector<LibraryTrashRequest>>
    requests(const std::vector<std::filesystem::path>& urls, const std::vector<LibraryItem>& items,
             const std::unordered_map<std::string, std::size_t>& indexByID);
    // Moves them on `pool`; `done` runs on the GUI thread with the failure
    // lines, unless `owner` is gone by then.
    void start(QThreadPool& pool, QObject& owner, std::vector<LibraryTrashRequest> requests,
               std::function<void(std::vector<std::string> failures)> done);
    // What the user is told of files that stayed.
    static std::string failureMessage(const std::vector<std::string>& failures);

private:
    LibraryTrashMover mover_;
};

} // namespace orvel
