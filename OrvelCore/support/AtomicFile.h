#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace orvel {

// Thrown when a file cannot be written; what() is a sentence for the user.
// When a system call failed, code() holds its reason (code().message() is
// the system's own text of it, "File exists" for EEXIST); else it is empty.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FileWriteError(const std::string& message, std::error_code code)
        : std::runtime_error(message), code_(code)
    {
    }

    const std::error_code& code() const noexcept { return code_; }

private:
    std::error_code code_;
};

enum class ReplacePolicy {
    replace,        // an existing file at the destination is replaced
    neverReplace    // a file that exists (or appears meanwhile) is left alone and the write fails
};

// Writes bytes to a temporary file in the destination's folder, flushes it to
// disk, then moves it into place in one step, so readers see either the old
// file or the whole new one. On any failure the temporary file is removed and
// the destination is untouched. The folder must exist.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         ReplacePolicy policy = ReplacePolicy::replace);

// Moves an already written and flushed file into place with the same
// guarantees (used by writers that stream into a temporary file themselves).
// The temporary file must be in the destination's folder.
void commitTemporaryFile(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                         ReplacePolicy policy);

// Every temporary file of these writers is named
// "<temporaryFilePrefix><pid>-<counter>" with the writer's process id, so
// that one left behind by a killed write can be recognised and removed.
inline constexpr std::string_view temporaryFilePrefix = ".orvel-tmp-";

// A unique temporary path in the folder of destination, for commitTemporaryFile.
// The first call of a process for a folder also removes the temporaries there
// whose writers no longer run (see removeStaleTemporaryFiles), so a killed
// export or save leaves nothing behind for longer than the next write there.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& destination);

// The process id a temporary file's name carries, or none for any other name.
std::optional<long> temporaryFileOwner(std::string_view fileName);

// Removes the temporary files in `folder` (and its sub-folders when
// `recursive`) whose writing process no longer runs: what a write killed
// between creating its temporary file and the rename left behind. Run at
// start-up over the data directory and the settings folders. Best effort:
// a folder that cannot be listed is skipped. Returns how many were removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder, bool recursive = false);

// Renames `source` to `destination` (same file system) unless something
// exists there, in one step. Returns false, with both left as they were, when
// the destination exists; throws FileWriteError on any other failure. Unlike
// commitTemporaryFile it never removes the source, so it can move a user's
// file aside.
bool moveWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination);

// Flushes a folder's entries to disk (new names, renames), so that what was
// moved into it survives a crash. Best effort: failures are ignored.
void syncFolder(const std::filesystem::path& folder);

} // namespace orvel
