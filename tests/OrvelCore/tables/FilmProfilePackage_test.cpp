/*
 * These tests take FilmProfilePackage from import through save, load and the JSON functions,
 * working on small table files. The fixture writes two cube files, a Hald image and a file with a
 * refused extension into a temporary directory, and each test imports from those names. A test
 * then inspects the package in memory, or writes it out, sometimes after altering it, and reads it
 * back. Table refusals are compared by their message, read and decode errors by exception type.
 */
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmProfilePackage.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvel::FilmLUT;
using orvel::FilmProfilePackage;
namespace test = orvel::test;

namespace {

// A size 2 table needs 2 x 2 x 2 = 8 rows. Only red differs between rows: with scale 0.1 it runs
// from 0 to 0.7 while green stays 0.25 and blue 0.1. The header goes before the size line and may
// be empty, which leaves the table without a title of its own.
std::string cubeText(const std::string& header, float scale)
{
    std::string text = header + "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 8; ++k)
        text += std::to_string(k * scale) + " 0.25 " + std::to_string(scale) + "\n";
    return text;
}

// Only FilmLUTError becomes text; an exception of another type escapes and fails the test. An
// action that does not throw yields a text no expected message equals, so a missing refusal shows
// up as a plain mismatch.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const orvel::FilmLUTError& error) {
        return error.what();
    }
    return "(no failure)";
}

// Texture identity is not compared here, because a table read back from disk gets a new one even
// when its values are equal.
void expectSameTable(const FilmLUT& a, const FilmLUT& b)
{
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.domainMin(), b.domainMin());
    EXPECT_EQ(a.domainMax(), b.domainMax());
    EXPECT_EQ(a.rgba(), b.rgba());
    EXPECT_EQ(a.nativeSampling(), b.nativeSampling());
}

class FilmProfilePackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The upper-case extension makes every import of this file also check that the reader is
        // chosen without regard to case.
        test::writeFile(dir / "Warm.CUBE", cubeText("TITLE \"Warm Negative\"\n", 0.1f));
        test::writeFile(dir / "untitled.cube", cubeText("", 0.05f));
        test::PngSpec hald;
        // Level 2 gives a table of size 4, so indices run from 0 to 3 and the largest sample is 3
        // x 17 = 51.
        hald.pixel = [](std::uint32_t x, std::uint32_t y) { return test::haldIndexPixel(2, x, y, 17); };
        test::writeFile(dir / "Over Hald.png", test::pngBytes(hald));
        test::writeFile(dir / "photo.jpg", "\xFF\xD8\xFF\xE0");
    }
    test::TempDir dir;
};

TEST_F(FilmProfilePackageTest, ImportsOneTableAsAllThreeExposures)
{
    const auto package =
        FilmProfilePackage::importing(dir / "Warm.CUBE", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(package.formatVersion, 1);
    EXPECT_FALSE(package.identifier.isNil());
    EXPECT_EQ(package.title, "Warm Negative");
    EXPECT_FALSE(package.hasExposureSamples());
    // A package without exposure samples still hands out three tables; equal identities show that
    // the normal table itself stands in for the two absent ones.
    const auto tables = package.tables();
    ASSERT_EQ(tables.size(), 3u);
    for (const auto& table : tables)
        EXPECT_EQ(table.textureIdentity(), package.normal.textureIdentity());

    // The title falls back in steps: one passed in wins, then the table's own TITLE, then the file
    // name without its extension.
    EXPECT_EQ(FilmProfilePackage::importing(dir / "untitled.cube", {}, {}, std::nullopt).title, "untitled");
    EXPECT_EQ(FilmProfilePackage::importing(dir / "untitled.cube", {}, {}, "Chosen").title, "Chosen");
}

TEST_F(FilmProfilePackageTest, ImportsExposureSamplesInUnderNormalOverOrder)
{
    // The arguments come as normal, under, over, but tables() returns under, normal, over. The
    // second argument therefore ends up at index 0 and the first at index 1.
    const auto package = FilmProfilePackage::importing(dir / "Warm.CUBE", dir / "untitled.cube",
                                                       dir / "Over Hald.png", std::nullopt);
    EXPECT_TRUE(package.hasExposureSamples());
    const auto tables = package.tables();
    EXPECT_EQ(tables[0].title(), "untitled");
    EXPECT_EQ(tables[1].title(), "Warm Negative");
    EXPECT_EQ(tables[2].title(), "Over Hald");
    EXPECT_EQ(tables[2].size(), 4); // tables of one package need not match
}

TEST_F(FilmProfilePackageTest, ImportStopsAtTheFirstTableThatFails)
{
    // The second line has two numbers where three are needed, which is the line the expected
    // message names.
    test::writeFile(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0\n");
    EXPECT_EQ(messageOf([&] { FilmProfilePackage::importing(dir / "photo.jpg", {}, {}, std::nullopt); }),
              "Поддерживаются открытые .cube и Hald .png таблицы.");
    // Both the under and the over file would be refused, each with a different message. Getting
    // the one for bad.cube shows that the under table is read before the over table.
    EXPECT_EQ(messageOf([&] {
                  FilmProfilePackage::importing(dir / "Warm.CUBE", dir / "bad.cube", dir / "photo.jpg",
                                                std::nullopt);
              }),
              "Некорректные RGB-значения в строке 2.");
    EXPECT_THROW(FilmProfilePackage::importing(dir / "missing.cube", {}, {}, std::nullopt),
                 orvel::FileReadError);
}

TEST_F(FilmProfilePackageTest, SavesAndLoadsTheSamePackage)
{
    for (bool withSamples : {false, true}) {
        auto package = withSamples ? FilmProfilePackage::importing(dir / "Warm.CUBE", dir / "untitled.cube",
                                                                   dir / "Over Hald.png", "Package")
                                   : FilmProfilePackage::importing(dir / "Warm.CUBE", {}, {}, "Package");
        package.normal.setNativeSampling(true);
        const auto file = dir / (package.identifier.text() + ".orvelprofile");
        package.save(file);

        const std::string text = test::readFile(file);
        // Pins the start of the file byte for byte: no spaces, the version first, and sorted keys
        // inside the table as well.
        EXPECT_TRUE(text.starts_with("{\"formatVersion\":1,\"identifier\":\"" + package.identifier.text() +
                                     "\",\"normal\":{\"domainMax\":"));
        EXPECT_EQ(text.find('\n'), std::string::npos);
        // Top-level keys in sorted order; absent tables leave no key behind.
        const auto at = [&](const char* key) { return text.find(key); };
        EXPECT_LT(at("\"normal\":{"), at("\"title\":\"Package\""));
        if (withSamples) {
            EXPECT_LT(at("\"normal\":{"), at("\"over\":{"));
            EXPECT_LT(at("\"over\":{"), at("\"title\":\"Package\""));
            EXPECT_LT(at("\"title\":\"Package\""), at("\"under\":{"));
        } else {
            EXPECT_EQ(at("\"over\""), std::string::npos);
            EXPECT_EQ(at("\"under\""), std::string::npos);
        }

        // Loading builds new tables, so values must match while identities must not.
        const auto loaded = FilmProfilePackage::load(file);
        EXPECT_EQ(loaded.identifier, package.identifier);
        EXPECT_EQ(loaded.title, package.title);
        expectSameTable(loaded.normal, package.normal);
        EXPECT_NE(loaded.normal.textureIdentity(), package.normal.textureIdentity());
        // These have to stop the test on failure, because the optionals are dereferenced just
        // below.
        ASSERT_EQ(loaded.under.has_value(), withSamples);
        ASSERT_EQ(loaded.over.has_value(), withSamples);
        if (withSamples) {
            expectSameTable(*loaded.under, *package.under);
            expectSameTable(*loaded.over, *package.over);
        }
    }
}

TEST_F(FilmProfilePackageTest, LoadTestsTheVersionThatEmbeddedPackagesLeaveToTheirDocument)
{
    auto package = FilmProfilePackage::importing(dir / "Warm.CUBE", {}, {}, std::nullopt);
    package.formatVersion = 2;
    // Encoding writes whatever version the package holds, so the same text can serve both the
    // refusal by load() and the acceptance by the plain decoder.
    const std::string text = orvel::encodeFilmProfilePackageJson(package);
    test::writeFile(dir / "future.orvelprofile", text);
    EXPECT_EQ(messageOf([&] { FilmProfilePackage::load(dir / "future.orvelprofile"); }),
              "Эта версия пакета профиля пока не поддерживается.");

    const auto embedded = orvel::decodeFilmProfilePackageJson(text);
    EXPECT_EQ(embedded.formatVersion, 2);
    auto dom = orvel::filmProfilePackageToJson(package);
    // An explicit null has to read the same as an absent key.
    dom["under"] = nullptr;
    const auto fromDom = orvel::filmProfilePackageFromJson(dom);
    EXPECT_EQ(fromDom.identifier, package.identifier);
    EXPECT_FALSE(fromDom.under);
}

TEST_F(FilmProfilePackageTest, RefusesDamagedPackageFiles)
{
    const auto package = FilmProfilePackage::importing(dir / "Warm.CUBE", {}, {}, std::nullopt);
    auto dom = orvel::filmProfilePackageToJson(package);
    // Writes the altered JSON and returns its path, so that a damaged package can be made and
    // loaded in one expression. Every case starts from its own copy of the valid JSON and carries
    // a single defect.
    auto withText = [&](const std::string& name, const nlohmann::json& value) {
        test::writeFile(dir / name, value.dump());
        return dir / name;
    };
    auto shortTable = dom;
    // Leaves 7 entries where a size 2 table needs 8. The JSON is still well formed, so the refusal
    // comes from the table check and not from decoding.
    shortTable["normal"]["rgba"].erase(0);
    EXPECT_EQ(messageOf([&] { FilmProfilePackage::load(withText("short.orvelprofile", shortTable)); }),
              "Повреждённая таблица RGB в сохранённом профиле.");

    auto badIdentifier = dom;
    badIdentifier["identifier"] = "not-a-uuid";
    EXPECT_THROW(FilmProfilePackage::load(withText("id.orvelprofile", badIdentifier)),
                 orvel::JsonDecodeError);
    auto noNormal = dom;
    noNormal.erase("normal");
    EXPECT_THROW(FilmProfilePackage::load(withText("normal.orvelprofile", noNormal)), orvel::JsonDecodeError);
    EXPECT_THROW(FilmProfilePackage::load(dir / "missing.orvelprofile"), orvel::FileReadError);
}

} // namespace
