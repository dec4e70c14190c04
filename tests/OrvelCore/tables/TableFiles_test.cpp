// Table readers given what is not a table file: each refuses at once with its
// read message, and nothing is written beside the file.
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelCore/tables/FilmProfilePackage.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

using orvel::FilmLUT;
using orvel::FilmProfilePackage;
using orvel::test::TempDir;

namespace {

struct TableReader {
    std::string name;
    std::string extension;
    std::size_t limit;
    std::function<void(const std::filesystem::path&)> read;
};

const std::vector<TableReader> tableReaders{
    {"cube", ".cube", FilmLUT::maxCubeFileBytes, [](const auto& path) { FilmLUT::loadCube(path); }},
    {"Hald PNG", ".png", FilmLUT::maxHaldPngFileBytes, [](const auto& path) { FilmLUT::loadHaldPNG(path); }},
    {"open table by name", ".cube", FilmLUT::maxCubeFileBytes,
     [](const auto& path) { FilmLUT::loadUnencrypted(path); }},
    {"package", ".orvelprofile", FilmProfilePackage::maxFileBytes,
     [](const auto& path) { FilmProfilePackage::load(path); }},
    {"package import", ".png", FilmLUT::maxHaldPngFileBytes,
     [](const auto& path) { FilmProfilePackage::importing(path, std::nullopt, std::nullopt, std::nullopt); }},
};

std::string failureOf(const TableReader& reader, const std::filesystem::path& path)
{
    try {
        reader.read(path);
    } catch (const orvel::FileReadError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("other error: ") + error.what();
    }
    return "(read)";
}

std::string readMessage(const std::filesystem::path& path, const std::string& reason)
{
    return "The file \u201c" + path.filename().string() + "\u201d couldn\u2019t be read: " + reason;
}

} // namespace

TEST(TableFiles, EveryReaderRefusesFilesItCannotReadSafely)
{
    for (const TableReader& reader : tableReaders) {
        TempDir dir;
        for (const auto& file : orvel::test::hostileFiles(dir.path(), reader.extension)) {
            // /dev/zero has no extension: readers that choose by name refuse
            // it for that (the link to it has one).
            if (file.path.extension() != reader.extension &&
                (reader.name == "open table by name" || reader.name == "package import"))
                continue;
            SCOPED_TRACE(reader.name + " reader given a " + file.kind);
            EXPECT_EQ(failureOf(reader, file.path), readMessage(file.path, "it is not a regular file."));
        }
        const auto huge = dir / ("huge" + reader.extension);
        orvel::test::makeSparseFile(huge, reader.limit + 1);
        const auto before = orvel::test::namesIn(dir.path());
        SCOPED_TRACE(reader.name + " reader given an oversized file");
        EXPECT_EQ(failureOf(reader, huge), readMessage(huge, orvel::fileTooLargeReason(reader.limit)));
        EXPECT_EQ(orvel::test::namesIn(dir.path()), before);
    }
}

TEST(TableFiles, LimitsHoldTheLargestLegalTables)
{
    // A size-128 cube line of three full-precision numbers, and a package
    // entry of four, as the writers produce them.
    const std::size_t entries = std::size_t(128 * 128 * 128);
    EXPECT_GE(FilmLUT::maxCubeFileBytes,
              entries * std::string("-0.123456791 -0.123456791 -0.123456791\n").size());
    EXPECT_GE(FilmProfilePackage::maxFileBytes,
              3 * entries * std::string("[-1.17549435e-38,-1.17549435e-38,-1.17549435e-38,1],").size());
    // Level 11 at 16 bits, RGBA, plus one filter byte a row.
    EXPECT_GE(FilmLUT::maxHaldPngFileBytes, std::size_t(1331) * (1331 * 8 + 1));
}
