// Opening a Film Roll document as the workspace does: the document read from
// its file (a memory file, through the regular-file check and the size
// limit), then every distinct movie inspected once. The inspection is
// stood in for by clips made from the path alone, so the fuzzer works on
// the document and the open step rather than on movies (fuzz_movie_inspection
// covers those). Every input fails with one of the reader's errors or opens
// with one clip per saved clip, each file inspected once, the playhead on
// the roll and the active clip one of its clips.

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/videomodel/VideoDocument.h"
#include "fuzz/support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace io = orvel::VideoDocumentIO;

namespace {

// A clip of 1 to 8 seconds, the same for the same path; paths ending in
// "gone.mov" cannot be read.
orvel::VideoClip standIn(const std::string& path)
{
    if (path.ends_with("gone.mov"))
        throw orvel::RenderError("Cannot read gone.mov");
    std::size_t hash = std::hash<std::string>{}(path);
    orvel::VideoClip clip;
    clip.url = path;
    clip.duration = orvel::MediaTime{std::int64_t(600 * (1 + hash % 8)), 600};
    clip.frameDuration = orvel::MediaTime{1, 25};
    clip.size = {64, 36};
    return clip;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orvel::fuzz::MemoryFile file(data, size);
    orvel::IOJobCancellation cancellation;
    orvel::SavedVideoRoll saved;
    try {
        saved = io::read(file.path(), cancellation);
    } catch (const orvel::FileReadError&) {
        return 0;
    } catch (const orvel::JsonDecodeError&) {
        return 0;
    } catch (const orvel::RenderError&) {
        return 0;
    }
    std::map<std::string, int> inspections;
    int checks = 0;
    io::OpenedRoll opened;
    try {
        opened = io::inspectRoll(
            saved, [&] { ++checks; },
            [&](const std::string& path) {
                ++inspections[path];
                return standIn(path);
            });
    } catch (const orvel::RenderError& error) {
        if (std::string(error.what()) != "Cannot read gone.mov")
            std::abort();
        return 0;
    }
    if (opened.saved != saved || opened.clips.size() != saved.clips.size() ||
        checks != int(saved.clips.size()))
        std::abort();
    double total = 0;
    for (std::size_t i = 0; i < saved.clips.size(); ++i) {
        const auto& clip = opened.clips[i];
        if (clip.id != saved.clips[i].id || clip.url != saved.clips[i].path ||
            clip.recipe != saved.clips[i].recipe || clip.input != saved.clips[i].input)
            std::abort();
        total += clip.seconds();
    }
    for (const auto& [path, count] : inspections)
        if (count != 1)
            std::abort();
    if (!(opened.playhead >= 0 && opened.playhead <= total))
        std::abort();
    if (opened.clips.empty() != !opened.activeID.has_value())
        std::abort();
    if (opened.activeID) {
        bool found = false;
        for (const auto& clip : opened.clips)
            found = found || clip.id == *opened.activeID;
        if (!found)
            std::abort();
    }
    return 0;
}
