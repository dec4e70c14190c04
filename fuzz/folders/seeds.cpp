// Writes the seed corpora of the folder readers: a user-dirs.dirs as the
// desktop writes it, and legacy folder trees for the migration (a file, a
// folder of files, hidden entries, a link, a FIFO, and a folder meeting a
// file of the same name in the data directory).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// An entry of the migration target's input: kind, depth, names, contents.
std::string entry(int kind, std::vector<int> path, const std::string& contents = "")
{
    std::string out;
    out.push_back(char(kind));
    out.push_back(char(path.size() - 1));
    for (int name : path)
        out.push_back(char(name));
    if (kind == 0 || kind == 1 || kind == 5) {
        out.push_back(char(contents.size()));
        out += contents;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_folders_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    put(root / "fuzz_user_dirs", "user-dirs.dirs",
        "# This file is written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
        "XDG_MUSIC_DIR=\"/media/music\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n");
    put(root / "fuzz_user_dirs", "home.dirs", "XDG_VIDEOS_DIR=\"$HOME\"\n  XDG_PICTURES_DIR = \"$HOME/\"\n");

    // Names: 0 a, 1 b, 2 sub, 3 Settings.json, 4 .hidden, 5 LastRoll.orvelroll.
    const fs::path migration = root / "fuzz_legacy_migration";
    put(migration, "files",
        entry(0, {3}, "{\"version\":1}") + entry(2, {2}) + entry(0, {2, 0}, "a") + entry(0, {2, 1}, "b") +
            entry(5, {3}, "kept"));
    put(migration, "hidden-and-links",
        entry(0, {4}, "secret") + entry(0, {2, 4, 0}, "deep") + entry(3, {1}) + entry(4, {0}) +
            entry(0, {5}, "roll"));
    put(migration, "clash",
        entry(2, {2}) + entry(0, {2, 0}, "x") + entry(5, {2}, "a file") + entry(0, {0}, "a"));
    return 0;
}
