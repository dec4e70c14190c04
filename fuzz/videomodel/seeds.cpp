// Writes the seed corpora of the Film Roll document fuzz targets: a small
// roll, an empty one and a looks file, and for opening a roll from its file a
// roll repeating one movie and one naming a movie that cannot be read.

#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/videomodel/VideoDocument.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_videomodel_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "fuzz_film_roll_document";
    fs::create_directories(folder);
    const auto write = [&](const char* name, const nlohmann::json& value) {
        std::ofstream(folder / name, std::ios::binary) << value.dump();
    };

    orvel::SavedVideoRoll roll;
    roll.playhead = 3.5;
    orvel::EditRecipe recipe;
    recipe.tools["grain"] = orvel::ToolState(true, {{"amount", 0.3}});
    roll.clips.push_back({orvel::Uuid::random(), "/Footage/A001.mov", recipe, {}});
    roll.clips.push_back({orvel::Uuid::random(), "/Footage/A002.mov", orvel::EditRecipe::initial(), {}});
    write("roll.orvelroll", orvel::encodeSavedVideoRoll(roll));
    write("empty.orvelroll", orvel::encodeSavedVideoRoll({}));
    write("looks.json", orvel::encodeVideoLooks({{orvel::Uuid::random(), "Dusk", recipe}}));

    // Opening from the file: a roll holding one movie three times past its
    // end, and one with a movie that cannot be read.
    const fs::path opening = fs::path(argv[1]) / "fuzz_roll_open";
    fs::create_directories(opening);
    orvel::SavedVideoRoll repeated;
    repeated.playhead = 99;
    for (int i = 0; i < 3; ++i)
        repeated.clips.push_back({orvel::Uuid::random(), "/Footage/A001.mov", recipe, {}});
    repeated.clips.push_back({orvel::Uuid::random(), "/Footage/B001.mov", orvel::EditRecipe::initial(), {}});
    std::ofstream(opening / "repeated.orvelroll", std::ios::binary) << orvel::encodeSavedVideoRoll(repeated).dump();
    roll.clips.push_back({orvel::Uuid::random(), "/Footage/gone.mov", orvel::EditRecipe::initial(), {}});
    std::ofstream(opening / "missing.orvelroll", std::ios::binary) << orvel::encodeSavedVideoRoll(roll).dump();
    return 0;
}
