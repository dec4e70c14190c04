/*
 * Turns Film Roll documents and looks into JSON and back, and prepares a stored roll to replace
 * the open one. The encode and decode functions nest record by record, each passing down a dotted
 * path so that an error names the exact member. A roll is opened in two steps: read() loads the
 * bytes and hands them to decode(), which checks the values as well as the form, then
 * inspectRoll() joins the saved clips with their inspected movies. Looks stop after the JSON
 * decoding. No state is kept between calls.
 */
#include "OrvelVideo/videomodel/VideoDocument.h"

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/media/FilmRollMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace orvel {

namespace jf = jsonfields;
using nlohmann::json;

namespace {

// Text that does not parse as a UUID is reported as a JsonDecodeError with the member's path, as a
// missing key is, so callers meet one kind of error for a malformed record.
Uuid decodeUuid(const jf::ObjectReader& reader, std::string_view key)
{
    const std::string text = reader.string(key);
    const auto uuid = Uuid::parse(text);
    if (!uuid)
        throw JsonDecodeError(jf::describe(reader.pathOf(key)) + " must be a UUID");
    return *uuid;
}

// A clip's path as the application writes it: absolute, and a path the
// system can open (no NUL inside).
// An absolute path the system could open: without NUL, shorter than its
// path limit and with no name beyond its name limit. Anything else is
// refused before it reaches an inspection, a message or a window.
bool isUsableClipPath(const std::string& path)
{
    // PATH_MAX counts the terminating NUL, so a path of exactly that many bytes is already too
    // long. The NUL search is needed because a std::string may carry one inside, where a C call
    // would stop and open a shorter path.
    if (path.empty() || path.front() != '/' || path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Measures the names between slashes: "/a/bc" gives lengths 0, 1 and 2. The empty name before
    // the leading slash passes, and min() makes the end of the text close the last name.
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end - start > NAME_MAX)
            return false;
        start = end + 1;
    }
    return true;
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
    // Made an array explicitly: a default json value is null, so an empty roll would be stored as
    // null, which decoding refuses.
    json clips = json::array();
    // size() is taken before the append, so it is the index of the clip being encoded: the third
    // clip has 2 in its path.
    for (const auto& clip : roll.clips)
        clips.push_back(encodeSavedVideoClip(clip, jf::childPath(clipsPath, std::to_string(clips.size()))));
    // The playhead goes through finiteNumber because JSON has no NaN or infinity; nlohmann would
    // write null instead, and the document could not be read back.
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
    // Any integer is accepted here. decode() compares the version once the whole form has been
    // read, so a document of another version that lacks a key fails with a JsonDecodeError first.
    roll.version = reader.integer("version");
    const std::string clipsPath = reader.pathOf("clips");
    for (const auto& clip : reader.array("clips"))
        roll.clips.push_back(
            decodeSavedVideoClip(clip, jf::childPath(clipsPath, std::to_string(roll.clips.size()))));
    roll.playhead = reader.number("playhead");
    roll.exportSettings =
        decodeVideoExportSettings(reader.member("exportSettings"), reader.pathOf("exportSettings"));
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
    // The root array has no name, so a path begins with the bare index, as in 1.recipe for the
    // second look.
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

// nlohmann finds this and the conversions below by argument-dependent lookup. They pass no path,
// so errors name members relative to the record itself.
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
    // A FIFO, device or folder is refused at once, a file over the limit
    // before it is read.
    return readFileBytes(path, maximumFileSize);
}

SavedVideoRoll read(const std::filesystem::path& url, const IOJobCancellation& cancellation)
{
    const std::string bytes = readDocumentFile(url);
    return decode(bytes, cancellation, "The file \u201c" + url.filename().string() + "\u201d");
}

SavedVideoRoll decode(std::string_view bytes, const IOJobCancellation& cancellation,
                      std::string_view document)
{
    const SavedVideoRoll roll = decodeSavedVideoRoll(jf::parse(bytes, document));
    cancellation.check();
    if (roll.version != SavedVideoRoll::currentVersion)
        throw RenderError("Unsupported Film Roll version");
    roll.exportSettings.validate();
    // -0.0 compares equal to zero and passes.
    if (!std::isfinite(roll.playhead) || roll.playhead < 0)
        throw RenderError("Invalid Film Roll playhead");

    // Holds ids, not paths: the same movie may stand in the roll several times as long as each
    // entry has its own id.
    std::unordered_set<Uuid> seen;
    for (const auto& clip : roll.clips) {
        cancellation.check();
        // The path is tested first; insert() then looks up and records the id in one step, its
        // second being false for an id already seen.
        if (!isUsableClipPath(clip.path) || !seen.insert(clip.id).second)
            throw RenderError("Invalid or duplicate Film Roll clip identity");
        clip.recipe.validate();
        clip.input.validate();
    }

    // Built only after every clip has passed, so defaults are filled into validated recipes and a
    // failure hands back no partial roll.
    SavedVideoRoll checked;
    checked.version = SavedVideoRoll::currentVersion;
    checked.playhead = roll.playhead;
    checked.exportSettings = roll.exportSettings;
    checked.clips.reserve(roll.clips.size());
    for (const auto& clip : roll.clips) {
        cancellation.check();
        checked.clips.push_back(
            SavedVideoClip{clip.id, clip.path, clip.recipe.fillingDefaults(), clip.input});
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

OpenedRoll inspectRoll(SavedVideoRoll saved, const std::function<void()>& checkCancelled,
                       const ClipInspection& inspect)
{
    OpenedRoll opened;
    opened.saved = std::move(saved);
    // Keyed by the path text as stored, so two spellings of one file are inspected separately.
    std::map<std::string, VideoClip> inspected;
    opened.clips.reserve(opened.saved.clips.size());
    std::vector<double> durations;
    durations.reserve(opened.saved.clips.size());
    for (const SavedVideoClip& saved : opened.saved.clips) {
        // Called for repeated paths too, though they need no inspection. An empty function means
        // the loop has no cancellation point.
        if (checkCancelled)
            checkCancelled();
        auto found = inspected.find(saved.path);
        if (found == inspected.end())
            found = inspected.emplace(saved.path, inspect(saved.path)).first;
        // A copy, so entries sharing a movie each get their own id, recipe and input while the map
        // keeps the inspected clip unchanged.
        VideoClip clip = found->second;
        clip.id = saved.id;
        clip.recipe = saved.recipe;
        clip.input = saved.input;
        durations.push_back(clip.seconds());
        opened.clips.push_back(std::move(clip));
    }
    double total = 0;
    for (double seconds : durations)
        total += seconds;
    // With clips of 4 and 5 seconds, a saved playhead of 12 becomes 9; an empty roll gives 0. The
    // value in opened.saved stays as the document had it.
    opened.playhead = std::clamp(opened.saved.playhead, 0.0, total);
    if (const auto index = FilmRollMath::index(opened.playhead, durations))
        opened.activeID = opened.clips[*index].id;
    else if (!opened.clips.empty())
        opened.activeID = opened.clips.front().id;
    return opened;
}

} // namespace VideoDocumentIO
} // namespace orvel
