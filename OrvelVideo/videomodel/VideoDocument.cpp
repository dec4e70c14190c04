#include "OrvelVideo/videomodel/VideoDocument.h"

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvel {

namespace jf = jsonfields;
using nlohmann::json;

namespace {

Uuid decodeUuid(const jf::ObjectReader& reader, std::string_view key)
{
    const std::string text = reader.string(key);
    const auto uuid = Uuid::parse(text);
    if (!uuid)
        throw JsonDecodeError(jf::describe(reader.pathOf(key)) + " must be a UUID");
    return *uuid;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string sizeLimitReason()
{
    return "it is larger than " + std::to_string(VideoDocumentIO::maximumFileSize >> 20) + " MiB.";
}

// A clip's path as the application writes it: absolute, and a path the
// system can open (no NUL inside).
bool isUsableClipPath(const std::string& path)
{
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

} // namespace

json encodeSavedVideoClip(const SavedVideoClip& clip, std::string_view path)
{
    return json{{"id", clip.id.text()},
                {"path", clip.path},
                {"recipe", encodeEditRecipe(clip.recipe, jf::childPath(path, "recipe"))},
                {"input", encodeVideoInputSettings(clip.input, jf::childPath(path, "input"))}};
}

SavedVideoClip decodeSavedVideoClip(const json& value, std::string_view path)
{
    const jf::ObjectReader reader(value, std::string(path));
    SavedVideoClip clip;
    clip.id = decodeUuid(reader, "id");
    clip.path = reader.string("path");
    clip.recipe = decodeEditRecipe(reader.member("recipe"), reader.pathOf("recipe"));
    clip.input = decodeVideoInputSettings(reader.member("input"), reader.pathOf("input"));
    return clip;
}

json encodeSavedVideoRoll(const SavedVideoRoll& roll, std::string_view path)
{
    const std::string clipsPath = jf::childPath(path, "clips");
    json clips = json::array();
    for (const auto& clip : roll.clips)
        clips.push_back(encodeSavedVideoClip(clip, jf::childPath(clipsPath, std::to_string(clips.size()))));
    return json{{"version", roll.version},
                {"clips", std::move(clips)},
                {"playhead", jf::finiteNumber(roll.playhead, jf::childPath(path, "playhead"))},
                {"exportSettings",
                 encodeVideoExportSettings(roll.exportSettings, jf::childPath(path, "exportSettings"))}};
}

SavedVideoRoll decodeSavedVideoRoll(const json& value, std::string_view path)
{
    const jf::ObjectReader reader(value, std::string(path));
    SavedVideoRoll roll;
    roll.version = reader.integer("version");
    const std::string clipsPath = reader.pathOf("clips");
    for (const auto& clip : reader.array("clips"))
        roll.clips.push_back(
            decodeSavedVideoClip(clip, jf::childPath(clipsPath, std::to_string(roll.clips.size()))));
    roll.playhead = reader.number("playhead");
    roll.exportSettings = decodeVideoExportSettings(reader.member("exportSettings"), reader.pathOf("exportSettings"));
    return roll;
}

json encodeVideoLook(const VideoLook& look, std::string_view path)
{
    return json{{"id", look.id.text()},
                {"name", look.name},
                {"recipe", encodeEditRecipe(look.recipe, jf::childPath(path, "recipe"))}};
}

VideoLook decodeVideoLook(const json& value, std::string_view path)
{
    const jf::ObjectReader reader(value, std::string(path));
    VideoLook look;
    look.id = decodeUuid(reader, "id");
    look.name = reader.string("name");
    look.recipe = decodeEditRecipe(reader.member("recipe"), reader.pathOf("recipe"));
    return look;
}

json encodeVideoLooks(const std::vector<VideoLook>& looks)
{
    json out = json::array();
    for (const auto& look : looks)
        out.push_back(encodeVideoLook(look, std::to_string(out.size())));
    return out;
}

std::vector<VideoLook> decodeVideoLooks(const json& value)
{
    std::vector<VideoLook> looks;
    for (const auto& look : jf::array(value, ""))
        looks.push_back(decodeVideoLook(look, std::to_string(looks.size())));
    return looks;
}

void to_json(json& out, const SavedVideoClip& clip)
{
    out = encodeSavedVideoClip(clip);
}

void from_json(const json& in, SavedVideoClip& clip)
{
    clip = decodeSavedVideoClip(in);
}

void to_json(json& out, const SavedVideoRoll& roll)
{
    out = encodeSavedVideoRoll(roll);
}

void from_json(const json& in, SavedVideoRoll& roll)
{
    roll = decodeSavedVideoRoll(in);
}

void to_json(json& out, const VideoLook& look)
{
    out = encodeVideoLook(look);
}

void from_json(const json& in, VideoLook& look)
{
    look = decodeVideoLook(in);
}

namespace VideoDocumentIO {

std::string readDocumentFile(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below like any other file that is not a regular one.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw unreadableFileError(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw unreadableFileError(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw unreadableFileError(path, "it is not a regular file.");
    if (static_cast<std::uintmax_t>(info.st_size) > maximumFileSize)
        throw unreadableFileError(path, sizeLimitReason());

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0) {
            // The file may grow while it is read.
            if (bytes.size() + static_cast<std::size_t>(got) > maximumFileSize)
                throw unreadableFileError(path, sizeLimitReason());
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return bytes;
        } else if (errno != EINTR) {
            throw unreadableFileError(path, std::strerror(errno));
        }
    }
}

SavedVideoRoll read(const std::filesystem::path& url, const IOJobCancellation& cancellation)
{
    const std::string bytes = readDocumentFile(url);
    return decode(bytes, cancellation, "The file \u201c" + url.filename().string() + "\u201d");
}

SavedVideoRoll decode(std::string_view bytes, const IOJobCancellation& cancellation, std::string_view document)
{
    const SavedVideoRoll roll = decodeSavedVideoRoll(jf::parse(bytes, document));
    cancellation.check();
    if (roll.version != SavedVideoRoll::currentVersion)
        throw RenderError("Unsupported Film Roll version");
    roll.exportSettings.validate();
    // -0.0 compares equal to zero and passes.
    if (!std::isfinite(roll.playhead) || roll.playhead < 0)
        throw RenderError("Invalid Film Roll playhead");

    std::unordered_set<Uuid> seen;
    for (const auto& clip : roll.clips) {
        cancellation.check();
        if (!isUsableClipPath(clip.path) || !seen.insert(clip.id).second)
            throw RenderError("Invalid or duplicate Film Roll clip identity");
        clip.recipe.validate();
        clip.input.validate();
    }

    SavedVideoRoll checked;
    checked.version = SavedVideoRoll::currentVersion;
    checked.playhead = roll.playhead;
    checked.exportSettings = roll.exportSettings;
    checked.clips.reserve(roll.clips.size());
    for (const auto& clip : roll.clips) {
        cancellation.check();
        checked.clips.push_back(SavedVideoClip{clip.id, clip.path, clip.recipe.fillingDefaults(), clip.input});
    }
    return checked;
}

std::vector<VideoLook> readLooks(const std::filesystem::path& url)
{
    const std::string bytes = readDocumentFile(url);
    return decodeVideoLooks(jf::parse(bytes, "The file \u201c" + url.filename().string() + "\u201d"));
}

std::vector<VideoLook> decodeLooks(std::string_view bytes)
{
    return decodeVideoLooks(jf::parse(bytes, "The looks file"));
}

} // namespace VideoDocumentIO
} // namespace orvel
