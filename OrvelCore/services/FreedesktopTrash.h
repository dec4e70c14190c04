#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvel {

// A file that could not be moved to the Trash; what() describes why, as the
// file system put it ("Permission denied") or in our own words.
class TrashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the Trash lives for this user: the home trash under the data home,
// and the mount table that tells which folder tops each file system. Made
// from the process's environment; tests give their own.
struct TrashEnvironment {
    std::filesystem::path dataHome; // $XDG_DATA_HOME or ~/.local/share
    std::string mountTable;         // a /proc/self/mountinfo text
    uid_t uid = 0;

    static TrashEnvironment current();
};

// Moves files to the freedesktop.org Trash, so that the file manager lists
// them and can put them back. A file on the home trash's file system goes to
// <data home>/Trash; any other goes to the trash at the top of its own file
// system: <top>/.Trash/<uid> when <top>/.Trash is a real folder with the
// sticky bit, else <top>/.Trash-<uid>, made with mode 0700.
//
// Each move first writes info/<name>.trashinfo (made exclusively and flushed
// to disk: Path= percent-encoded, relative to the top folder outside the home
// trash, and DeletionDate= in local time), then renames the file into
// files/<name> without replacing anything. Names already taken get " 2",
// " 3", ... before the extension. Any failure removes the info file again.
// Files are never copied across file systems and never deleted.
struct FreedesktopTrash {
    static constexpr const char* notAFileMessage = "Only files can be moved to the Trash.";
    static constexpr const char* replacedMessage = "The file was replaced since the folder was listed.";

    // Moves one regular file (a link, folder or anything else fails with
    // notAFileMessage). With `expectedIdentity` (FileIdentity.h), a file
    // whose identity differs stays where it is and fails with
    // replacedMessage. Returns where the file went. Throws TrashError.
    static std::filesystem::path moveToTrash(const std::filesystem::path& file,
                                             const std::optional<std::string>& expectedIdentity,
                                             const TrashEnvironment& environment);
    static std::filesystem::path moveToTrash(const std::filesystem::path& file,
                                             const std::optional<std::string>& expectedIdentity = std::nullopt);
};

} // namespace orvel
