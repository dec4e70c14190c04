// Writes the seed corpus of the photo store fuzz targets with the stores' own
// writers: seeds <corpus folder> <tool preset catalogue>.
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "OrvelVideo/photomodel/PresetStore.h"
#include "OrvelVideo/photomodel/RecipeProject.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

// Makes the folder first, because ofstream creates no directories; an existing file of that name
// is replaced.
void put(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

FilmProfilePackage smallPackage()
{
    // Eight equal entries fill a cube of side 2, since 2 × 2 × 2 = 8.
    FilmLUT::Entries entries(8, {0.25f, 0.5f, 0.75f, 1});
    FilmLUT lut("Seed", 2, {0, 0, 0}, {1, 1, 1}, std::move(entries));
    return FilmProfilePackage{1, Uuid::random(), "Seed", lut, lut, std::nullopt};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const fs::path corpus = argv[1];
    const auto package = smallPackage();
    auto recipe = EditRecipe::initial();
    // The recipe refers to the package by its identifier text, so the seeds built from it below
    // carry that same package or its identifier.
    recipe.state(ToolID::film)->options["profileID"] = package.identifier.text();

    const StoredImageEdit edit{1, "/photos/a.jpg", recipe, {package.identifier}};
    put(corpus / "fuzz_image_edit_record", "record.json", storedImageEditToJson(edit).dump());
    // Valid JSON of another shape than a record, so the record target also starts from an input
    // shaped like the index.
    put(corpus / "fuzz_image_edit_record", "index.json", "[\"/photos/a.jpg\",\"/photos/b.jpg\"]");
    put(corpus / "fuzz_image_edit_index", "index.json", "[\"/photos/a.jpg\",\"/photos/b.jpg\"]");
    put(corpus / "fuzz_image_edit_index", "empty.json", "[]");

    SavedImageSeries series{
        1, "Roll", {edit, StoredImageEdit{1, "/photos/b.jpg", EditRecipe::initial(), {}}}, {package}};
    // The series writer takes a path instead of returning bytes, so put() does not fit and the
    // folder has to be made here before the call.
    const auto seriesFile = corpus / "fuzz_image_series" / "roll.orvelseries";
    fs::create_directories(seriesFile.parent_path());
    writeSavedImageSeries(series, seriesFile);

    const auto preset = UserPreset::make("Seed look", recipe, {package});
    put(corpus / "fuzz_user_preset", "seed.orvelpreset", encodeUserPreset(preset));
    put(corpus / "fuzz_user_preset", "plain.orvelpreset",
        encodeUserPreset(UserPreset::make("Plain", EditRecipe::initial(), {})));

    put(corpus / "fuzz_recipe_project", "look.orvellab",
        encodeSavedProject(SavedProject{1, "/photos/a.jpg", recipe, {package}}));
    put(corpus / "fuzz_recipe_project", "bare.orvellab",
        encodeSavedProject(SavedProject{1, std::nullopt, EditRecipe::initial(), {}}));

    // The catalogue from the second argument is copied byte for byte; it is read last, so the
    // other seeds are already written if reading it throws.
    put(corpus / "fuzz_tool_presets", "catalog.json", readFileBytes(argv[2]));
    return 0;
}
