// The one-time copy of an older data folder into the data directory, over
// folder trees the input describes: files, folders, hidden entries, symbolic
// links and FIFOs in the legacy folder, and files and folders the data
// directory already holds (a clash of a folder with a file among them).
// Every input either completes, writing the marker, with each visible legacy
// file present in the data directory (the data directory's own file winning)
// and nothing else added, or fails with the file error of the entry it
// stopped at and no marker; either way the legacy folder is left exactly as
// it was and nothing is followed through a link.
//
// The input is a sequence of entries: a kind byte, a path of one to three
// names from a small table, and for files a length byte and the contents.

#include "OrvelCore/app/VideoDataStorage.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"
#include "fuzz/support/FuzzInput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 6> names = {
    "a", "b", "sub", "Settings.json", ".hidden", "LastRoll.orvelroll"};

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

fs::path pathFrom(Input& input)
{
    fs::path path;
    const int depth = 1 + input.next() % 3;
    for (int i = 0; i < depth; ++i)
        path /= names[input.next() % names.size()];
    return path;
}

std::string contentsFrom(Input& input)
{
    std::string text;
    const int length = input.next() % 64;
    for (int i = 0; i < length && input.more(); ++i)
        text.push_back(char(input.next()));
    return text;
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// What a folder holds, without following links: each entry's kind, and a
// file's contents.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const auto status = it->symlink_status(error);
        const std::string relative = it->path().lexically_relative(root).string();
        if (fs::is_symlink(status))
            entries[relative] = "link:" + fs::read_symlink(it->path(), error).string();
        else if (fs::is_directory(status))
            entries[relative] = "folder";
        else if (fs::is_regular_file(status))
            entries[relative] = "file:" + orvel::readFileBytes(it->path(), 1 << 20);
        else
            entries[relative] = "other";
    }
    return entries;
}

bool hiddenOrBelowLink(const fs::path& relative, const std::map<std::string, std::string>& legacy)
{
    fs::path prefix;
    for (const auto& part : relative) {
        if (part.string().starts_with('.'))
            return true;
        prefix /= part;
        const auto found = legacy.find(prefix.string());
        if (found != legacy.end() && found->second.starts_with("link:"))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path run = orvel::fuzz::scratchFolder() / "run";
    std::error_code error;
    fs::remove_all(run, error);
    const fs::path legacy = run / "legacy";
    const fs::path directory = run / "data";
    fs::create_directories(legacy);

    Input input{data, size};
    // A data directory that does not exist yet, unless an entry makes one.
    for (int entries = 0; input.more() && entries < 24; ++entries) {
        const int kind = input.next() % 7;
        const bool inData = kind >= 5;
        const fs::path root = inData ? directory : legacy;
        const fs::path relative = pathFrom(input);
        // Folders are made only where no link or file stands on the way,
        // so nothing is ever made through a link.
        bool clear = true;
        fs::path along = root;
        for (const auto& part : relative.parent_path()) {
            along /= part;
            const auto status = fs::symlink_status(along, error);
            if (fs::exists(status) && !fs::is_directory(status))
                clear = false;
        }
        error.clear();
        const fs::path path = root / relative;
        if (!clear || fs::exists(fs::symlink_status(path, error))) {
            error.clear();
            continue;
        }
        fs::create_directories(path.parent_path(), error);
        if (error) {
            error.clear();
            continue;
        }
        switch (kind) {
        case 0:
        case 1:
        case 5:
            writeText(path, contentsFrom(input));
            break;
        case 2:
        case 6:
            fs::create_directory(path, error);
            break;
        case 3:
            // Links lead only to places inside this run.
            fs::create_symlink(input.next() % 2 ? "../data" : "a", path, error);
            break;
        case 4:
            ::mkfifo(path.c_str(), 0600);
            break;
        }
        error.clear();
    }

    const auto legacyBefore = snapshot(legacy);
    const auto dataBefore = snapshot(directory);
    bool completed = false;
    try {
        orvel::VideoDataStorage::prepare(directory, legacy);
        completed = true;
    } catch (const orvel::FileWriteError&) {
    } catch (const orvel::FileReadError&) {
    }
    if (snapshot(legacy) != legacyBefore)
        std::abort(); // the legacy folder is only read
    const auto dataAfter = snapshot(directory);
    const bool marked = dataAfter.contains(orvel::VideoDataStorage::migrationMarkerName);
    if (marked != completed)
        std::abort();
    for (const auto& [relative, kind] : dataAfter) {
        if (relative == orvel::VideoDataStorage::migrationMarkerName)
            continue;
        if (kind.starts_with("link:") && !dataBefore.contains(relative))
            std::abort(); // a link is never copied
        if (const auto before = dataBefore.find(relative); before != dataBefore.end()) {
            if (before->second != kind)
                std::abort(); // what the data directory held is kept
            continue;
        }
        if (kind == "folder")
            continue;
        const auto from = legacyBefore.find(relative);
        if (from == legacyBefore.end() || from->second != kind || hiddenOrBelowLink(relative, legacyBefore))
            std::abort(); // nothing but visible legacy files is added
    }
    if (completed) {
        for (const auto& [relative, kind] : legacyBefore) {
            if (!kind.starts_with("file:") || hiddenOrBelowLink(relative, legacyBefore))
                continue;
            if (!dataAfter.contains(relative))
                std::abort(); // every visible legacy file arrived
        }
        // A second start does not look at the legacy folder again.
        orvel::VideoDataStorage::prepare(directory, legacy);
        if (snapshot(directory) != dataAfter)
            std::abort();
    }
    return 0;
}
