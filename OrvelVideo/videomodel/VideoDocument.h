#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoExportSettings.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

class IOJobCancellation;

// One clip of a saved Film Roll: the movie by its absolute path, with its
// corrections. `id` is the clip's identity in the roll and survives reopening.
struct SavedVideoClip {
    Uuid id;
    std::string path;
    EditRecipe recipe;
    VideoInputSettings input;

    bool operator==(const SavedVideoClip&) const = default;
};

// A Film Roll document (".orvelroll"), also the autosaved "LastRoll.orvelroll".
struct SavedVideoRoll {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::vector<SavedVideoClip> clips; // in playing order
    double playhead = 0;               // roll time in seconds
    VideoExportSettings exportSettings;

    bool operator==(const SavedVideoRoll&) const = default;
};

// A named look of the look browser; the list of them is "VideoLooks.json".
struct VideoLook {
    Uuid id;
    std::string name;
    EditRecipe recipe;

    bool operator==(const VideoLook&) const = default;
};

// The stored forms: every key written (UUIDs in upper case), every key
// required on reading, other keys ignored; a missing key or a value of the
// wrong type throws JsonDecodeError naming the member by its dotted path
// below `path`. Reading does not validate; a non-finite number cannot be
// written (JsonEncodeError).
nlohmann::json encodeSavedVideoClip(const SavedVideoClip& clip, std::string_view path = "");
SavedVideoClip decodeSavedVideoClip(const nlohmann::json& value, std::string_view path = "");
nlohmann::json encodeSavedVideoRoll(const SavedVideoRoll& roll, std::string_view path = "");
SavedVideoRoll decodeSavedVideoRoll(const nlohmann::json& value, std::string_view path = "");
nlohmann::json encodeVideoLook(const VideoLook& look, std::string_view path = "");
VideoLook decodeVideoLook(const nlohmann::json& value, std::string_view path = "");
// The looks file: a JSON array of looks, read as a whole or not at all.
nlohmann::json encodeVideoLooks(const std::vector<VideoLook>& looks);
std::vector<VideoLook> decodeVideoLooks(const nlohmann::json& value);

void to_json(nlohmann::json& out, const SavedVideoClip& clip);
void from_json(const nlohmann::json& in, SavedVideoClip& clip);
void to_json(nlohmann::json& out, const SavedVideoRoll& roll);
void from_json(const nlohmann::json& in, SavedVideoRoll& roll);
void to_json(nlohmann::json& out, const VideoLook& look);
void from_json(const nlohmann::json& in, VideoLook& look);

// Reading Film Roll documents and the looks file, which may come from
// anywhere. Stateless; any thread.
namespace VideoDocumentIO {

// Larger documents are refused before they are read.
inline constexpr std::size_t maximumFileSize = 16u << 20;

// The bytes of a regular file of at most maximumFileSize. A FIFO, device or
// folder is refused without blocking. Throws FileReadError.
std::string readDocumentFile(const std::filesystem::path& path);

// Reads a Film Roll document and checks it, in this order, the first failure
// thrown as it is: the file (FileReadError), its JSON form (JsonDecodeError),
// the cancellation flag, the version (RenderError "Unsupported Film Roll
// version"), the export settings, the playhead ("Invalid Film Roll
// playhead": finite and not negative), then per clip the cancellation flag,
// its identity ("Invalid or duplicate Film Roll clip identity": an absolute
// path without NUL, shorter than the system's path limit and with no name
// beyond its name limit, an id not seen before), its recipe and its input
// settings. The roll returned has every recipe completed with its defaults.
// The movie files themselves are not looked at.
SavedVideoRoll read(const std::filesystem::path& url, const IOJobCancellation& cancellation);

// read() on bytes already in memory; `document` names them in the message
// for text that is not JSON.
SavedVideoRoll decode(std::string_view bytes, const IOJobCancellation& cancellation,
                      std::string_view document = "The Film Roll document");

// The looks file, as a whole: one bad look fails the read.
std::vector<VideoLook> readLooks(const std::filesystem::path& url);
std::vector<VideoLook> decodeLooks(std::string_view bytes);

// A document read and its clips inspected, ready to replace the roll.
struct OpenedRoll {
    SavedVideoRoll saved;
    // One per saved clip, in order: the inspected movie with the saved id,
    // recipe and input.
    std::vector<VideoClip> clips;
    // The document's playhead, limited to the roll's duration.
    double playhead = 0;
    // The clip under the playhead (the first one past the end); none for an
    // empty roll.
    std::optional<Uuid> activeID;
};

// Inspects the movie at a saved clip's path (with one poster frame); throws
// the inspection's error for a file it cannot read.
using ClipInspection = std::function<VideoClip(const std::string& path)>;

// The second step of opening a Film Roll document, after read(): each
// distinct movie file inspected once, however often the roll holds it, in
// roll order, with `checkCancelled` (which throws to stop) called before
// each inspection. The first failure is thrown as it is.
OpenedRoll inspectRoll(SavedVideoRoll saved, const std::function<void()>& checkCancelled,
                       const ClipInspection& inspect);

} // namespace VideoDocumentIO
} // namespace orvel
