#pragma once

#include "OrvelCore/tables/FilmProfilePackage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Bringing the user's own film profiles in: a ".cube" or Hald PNG table, a
// ".orvelprofile" package, or three tables for −2, 0 and +2 EV. Every file
// must be a regular file of bounded size before a reader sees it.
namespace orvel::profileimport {

// A package file by its extension (any case), else a new package holding
// the one table under a new identifier. Throws the reader's own error.
FilmProfilePackage importFile(const std::filesystem::path& url);

struct Outcome {
    std::filesystem::path url;
    std::optional<FilmProfilePackage> package;
    std::string error; // the reader's message when there is no package
};

// Every file in turn; a failure does not stop the others.
std::vector<Outcome> importFiles(const std::vector<std::filesystem::path>& urls);

// One package of three tables, titled after the normal one.
FilmProfilePackage importExposureProfile(const std::filesystem::path& normal,
                                         const std::filesystem::path& under,
                                         const std::filesystem::path& over);

} // namespace orvel::profileimport
