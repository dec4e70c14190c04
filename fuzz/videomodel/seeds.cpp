// Writes the seed corpus of the Film Roll document fuzz target: a small roll,
// an empty one and a looks file, which the fuzzer mutates from.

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
    return 0;
}
