/*
 * Turns files the user picks into profile packages. A package file goes to the package loader,
 * which applies its own size limit; anything else is taken as a table, tested by checkTableFile
 * and then handed by path to FilmProfilePackage::importing. The batch form calls the single form
 * and turns exceptions into text.
 */
#include "OrvelVideo/photomodel/ProfileImport.h"

#include "OrvelCore/support/AsciiCase.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

namespace orvel::profileimport {
namespace {

// The largest table file worth opening: a 128-point ".cube" written with
// generous precision stays below it.
constexpr std::uint64_t tableFileLimit = 256ull << 20;

void checkTableFile(const std::filesystem::path& url)
{
    // The returned handle is dropped at once: only the exception for an unsuitable file matters
    // here, because the importer is given the path.
    storedfiles::openRegular(url, tableFileLimit);
}

} // namespace

FilmProfilePackage importFile(const std::filesystem::path& url)
{
    if (asciiLowercased(url.extension().string()) == ".orvelprofile")
        return profilepackages::load(url);
    checkTableFile(url);
    return FilmProfilePackage::importing(url, std::nullopt, std::nullopt, std::nullopt);
}

std::vector<Outcome> importFiles(const std::vector<std::filesystem::path>& urls)
{
    std::vector<Outcome> outcomes;
    for (const auto& url : urls) {
        Outcome outcome{url, std::nullopt, {}};
        try {
            outcome.package = importFile(url);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

FilmProfilePackage importExposureProfile(const std::filesystem::path& normal,
                                         const std::filesystem::path& under,
                                         const std::filesystem::path& over)
{
    // All three files are tested before the first is imported, so an unsuitable one stops the call
    // early.
    for (const auto* url : {&normal, &under, &over})
        checkTableFile(*url);
    return FilmProfilePackage::importing(normal, under, over, std::nullopt);
}

} // namespace orvel::profileimport
