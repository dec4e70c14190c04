/*
 * Checks which listed files are to go to the Trash, moves them on a pool thread and words the
 * outcome for the user. The static requests method pairs each path with the identity recorded in
 * the listing, start hands those pairs to the mover, and the failure lines it returns reach the
 * callback by way of a post to the owner. failureMessage then joins such lines into one text.
 */
#include "OrvelVideo/library/LibraryTrash.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/FreedesktopTrash.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/library/LibraryPosting.h"

#include <QThreadPool>

#include <set>

namespace fs = std::filesystem;

namespace orvel {

namespace {

std::vector<std::string> moveToUserTrash(const std::vector<LibraryTrashRequest>& requests)
{
    std::vector<std::string> failures;
    for (const auto& request : requests) {
        try {
            FreedesktopTrash::moveToTrash(request.url, request.fileIdentity);
        } catch (const TrashError& error) {
            // A TrashError costs only its own file: it becomes a line and the loop goes on to the
            // next.
            failures.push_back(request.url.filename().string() + ": " + error.what());
        }
    }
    return failures;
}

} // namespace

LibraryTrash::LibraryTrash(LibraryTrashMover mover)
    : mover_(mover ? std::move(mover) : LibraryTrashMover(&moveToUserTrash))
{
}

std::optional<std::vector<LibraryTrashRequest>>
LibraryTrash::requests(const std::vector<fs::path>& urls, const std::vector<LibraryItem>& items,
                       const std::unordered_map<std::string, std::size_t>& indexByID)
{
    // The set drops paths that become equal once standardized, so a file is not requested twice,
    // and it also sorts the requests.
    std::set<std::string> targets;
    for (const auto& url : urls)
        targets.insert(DirectoryPath::standardized(url));
    std::vector<LibraryTrashRequest> requests;
    for (const auto& id : targets) {
        const auto position = indexByID.find(id);
        // All or nothing: a single unlisted path voids the whole batch. An empty selection is
        // different and gives an empty list.
        if (position == indexByID.end())
            return std::nullopt;
        requests.push_back({id, items[position->second].fileIdentity});
    }
    return requests;
}

void LibraryTrash::start(QThreadPool& pool, QObject& owner, std::vector<LibraryTrashRequest> requests,
                         std::function<void(std::vector<std::string> failures)> done)
{
    // The job owns copies of the mover and the callback, so it does not depend on this
    // LibraryTrash outliving it.
    pool.start([owner = QPointer<QObject>(&owner), requests = std::move(requests), mover = mover_,
                done = std::move(done)] {
        clearUpperVectorState();
        auto failures = mover(requests);
        postWhileAlive(owner, [done, failures = std::move(failures)](QObject&) mutable { done(std::move(failures)); });
    });
}

std::string LibraryTrash::failureMessage(const std::vector<std::string>& failures)
{
    std::string message = "Some images could not be moved to Trash. ";
    // The first failure follows the sentence on the same line, and each later one starts a new
    // line.
    for (std::size_t i = 0; i < failures.size(); ++i)
        message += (i ? "\n" : "") + failures[i];
    return message;
}

} // namespace orvel
