/*
 * Writes small .cube and .orvelprofile files into a temporary folder and imports them singly, as
 * an exposure trio and as a batch. The first test carries each package on into
 * FilmList::installImportedProfile, where table size and exposure samples become the text shown in
 * the list. The second stays with importFiles, which gives one outcome per path, in the order of
 * the paths, with a package or an error.
 */
#include "OrvelVideo/photomodel/FilmList.h"
#include "OrvelVideo/photomodel/ProfileImport.h"
#include "PhotoModelFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using orvel::FilmList;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;
namespace profileimport = orvel::profileimport;

namespace {

// A ".cube" of n points a side whose entries are the lattice scaled by `gain`.
std::string cube(int n, double gain, const std::string& title = "")
{
    // The title line is left out when empty, so that the importer has to fall back on the file
    // name.
    std::string text = title.empty() ? "" : "TITLE \"" + title + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(n) + "\n";
    // Red changes fastest, as the .cube format requires, hence blue in the outer loop. With n = 5
    // and gain 0.5, step 2 is written as 0.5 * 2 / 4 = 0.25. n must be at least 2, or the division
    // by n - 1 has a zero divisor.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(gain * r / (n - 1)) + " " + std::to_string(gain * g / (n - 1)) + " " +
                        std::to_string(gain * b / (n - 1)) + "\n";
    return text;
}

} // namespace

TEST(ProfileImport, TablesAndPackagesBecomeImportedProfiles)
{
    TempDir dir;
    writeFile(dir / "Warm Stock.cube", cube(33, 0.9));
    writeFile(dir / "under.cube", cube(5, 0.5));
    writeFile(dir / "normal.cube", cube(5, 1.0, "Exposure Stock"));
    writeFile(dir / "over.cube", cube(5, 1.0));

    FilmList list;
    const auto single = profileimport::importFile(dir / "Warm Stock.cube");
    EXPECT_EQ(single.title, "Warm Stock");
    EXPECT_FALSE(single.under || single.over);
    list.installImportedProfile(single);
    EXPECT_EQ(list.profiles.back().detail,
              "Imported 3D LUT \u00b7 33\u00b3 \u00b7 No Push/Pull exposure samples");
    EXPECT_EQ(list.profiles.back().category, "Imported");
    // Installing also appends a preset, which points at the package through its identifier.
    EXPECT_EQ(list.presets.back().profileID, single.identifier.text());

    // The arguments run normal, under, over, and the title comes from the normal table.
    const auto exposure =
        profileimport::importExposureProfile(dir / "normal.cube", dir / "under.cube", dir / "over.cube");
    EXPECT_EQ(exposure.title, "Exposure Stock");
    list.installImportedProfile(exposure);
    EXPECT_EQ(list.profiles.back().detail,
              "Imported exposure profile \u00b7 5\u00b3 \u00b7 \u22122 / 0 / +2 EV samples");
    // The list stores the underexposed table first, so index 0 is compared with under and not with
    // normal.
    EXPECT_EQ(list.profileLUTs.at(exposure.identifier.text())[0].rgba(), exposure.under->rgba());

    // A package with only a normal table, its extension in capitals, twice.
    const auto stored = orvel::test::package(0.4f, "Packaged", 3);
    stored.save(dir / "Packaged.ORVELPROFILE");
    const auto read = profileimport::importFile(dir / "Packaged.ORVELPROFILE");
    EXPECT_EQ(read.identifier, stored.identifier);
    // The second import reads the same identifier from the file, so installing it changes nothing.
    EXPECT_TRUE(list.installImportedProfile(read).changed);
    EXPECT_FALSE(
        list.installImportedProfile(profileimport::importFile(dir / "Packaged.ORVELPROFILE")).changed);
    EXPECT_EQ(list.profiles.back().detail,
              "Imported 3D LUT \u00b7 3\u00b3 \u00b7 No Push/Pull exposure samples");
    // One preset each for Warm Stock, Exposure Stock and Packaged; the repeated install added
    // none.
    EXPECT_EQ(list.presets.size(), 3u);
}

TEST(ProfileImport, AFailingFileDoesNotStopTheOthers)
{
    TempDir dir;
    writeFile(dir / "one.cube", cube(3, 1.0));
    // Declares 3 points a side, which calls for 27 entries, but supplies one.
    writeFile(dir / "two.cube", "LUT_3D_SIZE 3\n0 0 0\n");
    writeFile(dir / "three.cube", cube(4, 0.8));
    // Opening a pipe for reading normally blocks until a writer appears, so the importer has to
    // look at the file type first or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.cube").c_str(), 0600), 0);
    // A package whose identifier would lead out of the profile folder.
    const auto escaping = orvel::test::package(0.4f);
    escaping.save(dir / "escaping.orvelprofile");
    auto text = orvel::test::readFile(dir / "escaping.orvelprofile");
    const auto at = text.find(escaping.identifier.text());
    ASSERT_NE(at, std::string::npos);
    // The saved package stays intact apart from its identifier, so the error can only come from
    // that text not being a UUID.
    writeFile(dir / "escaping.orvelprofile", text.replace(at, escaping.identifier.text().size(), "../../x"));
    // notes.txt is never created; its outcome has no package.
    const auto outcomes = profileimport::importFiles({dir / "one.cube", dir / "two.cube", dir / "three.cube",
                                                      dir / "pipe.cube", dir / "notes.txt",
                                                      dir / "escaping.orvelprofile"});
    ASSERT_EQ(outcomes.size(), 6u);
    EXPECT_TRUE(outcomes[0].package);
    EXPECT_FALSE(outcomes[1].package);
    EXPECT_FALSE(outcomes[1].error.empty());
    // The third file is imported although the second failed, with its own size of 4.
    ASSERT_TRUE(outcomes[2].package);
    EXPECT_EQ(outcomes[2].package->normal.size(), 4);
    EXPECT_NE(outcomes[3].error.find("not a regular file"), std::string::npos) << outcomes[3].error;
    EXPECT_FALSE(outcomes[4].package);
    EXPECT_FALSE(outcomes[5].package);
    EXPECT_NE(outcomes[5].error.find("UUID"), std::string::npos) << outcomes[5].error;
}
