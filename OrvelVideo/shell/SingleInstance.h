#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLockFile;

namespace orvel {

// The largest hand-over message accepted, in bytes.
inline constexpr std::size_t openRequestByteLimit = 1 << 20;

// The entry that may open a hand-over message: the later start asks for the
// photo workspace.
inline constexpr std::string_view photosRequestEntry = "--photos";

// A hand-over message: a JSON array of absolute paths, after
// photosRequestEntry when `photos` is set.
std::string encodeOpenRequest(const std::vector<std::filesystem::path>& files, bool photos = false);
// The paths of a message, or none for anything that is not a JSON array of
// at most 10000 absolute paths without NUL characters (its first entry may
// be photosRequestEntry, which `photos` then reports).
std::optional<std::vector<std::filesystem::path>> decodeOpenRequest(std::string_view message,
                                                                    bool* photos = nullptr);

// Keeps the application to one process per data directory: two would write
// over each other's settings and autosaved Film Roll. The first start holds a
// lock and listens on a local socket named after the data directory; a later
// start sends its files there and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    // This process becomes the data directory's instance. None when another
    // process already is (`heldByAnother` then says so) or when the lock
    // cannot be made at all (the application then runs unguarded).
    static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& dataDirectory,
                                                 bool* heldByAnother);

    // Sends the files to the data directory's instance and waits until it has
    // taken them. False when no instance answered in time.
    static bool handOver(const std::filesystem::path& dataDirectory,
                         const std::vector<std::filesystem::path>& files,
                         std::chrono::milliseconds timeLimit = std::chrono::milliseconds(5000),
                         bool photos = false);

    // Where the lock and the socket of a data directory live (the user's
    // runtime folder), without extension.
    static QString channelPath(const std::filesystem::path& dataDirectory);

signals:
    // A later start asked for these files (possibly none: it wants the window).
    void openRequested(const std::vector<std::filesystem::path>& files);
    // A later start asked for the photo workspace (before its files).
    void photosRequested();

private:
    SingleInstance() = default;
    void acceptConnection();

    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace orvel
