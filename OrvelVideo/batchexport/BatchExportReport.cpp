#include "OrvelVideo/batchexport/BatchExportReport.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FloatText.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelCore/support/Uuid.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace orvel {

std::string recipeFingerprint(const EditRecipe& recipe)
{
    // nlohmann::json keeps object members in key order, so the compact dump
    // is the sorted encoding; invalid UTF-8 throws rather than being altered.
    const nlohmann::json encoded = recipe;
    return hexString(sha256(encoded.dump()));
}

BatchReportEntry reportEntry(const EditRecipe& recipe)
{
    return {{"recipeSHA256", recipeFingerprint(recipe)},
            {"filmProfileID", recipe.option(ToolID::film, "profileID")},
            {"printProfileID", recipe.option(ToolID::print, "profileID")},
            {"sourceExposure", shortestText(recipe.value(ToolID::source, "exposure"))}};
}

std::string reportTimestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return std::string(text, length);
}

std::string endOfRunSummary(const BatchRunCounts& counts)
{
    std::string summary =
        std::to_string(counts.completed) + " exported · " + std::to_string(counts.failed) + " failed";
    if (counts.cancelled > 0)
        summary += " · " + std::to_string(counts.cancelled) + " cancelled";
    return summary;
}

std::string reportDocument(const std::string& createdAt, const BatchRunCounts& counts,
                           const std::vector<BatchReportEntry>& entries)
{
    nlohmann::json files = nlohmann::json::array();
    for (const BatchReportEntry& entry : entries)
        files.push_back(entry);
    const nlohmann::json report{{"createdAt", createdAt},
                                {"completed", counts.completed},
                                {"failed", counts.failed},
                                {"cancelled", counts.cancelled},
                                {"files", std::move(files)}};
    // A file name that is not UTF-8 is still a photograph that was exported:
    // its path is recorded with replacement characters rather than losing
    // the whole report.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string reportNamePart()
{
    return Uuid::random().text().substr(0, 6);
}

std::filesystem::path writeBatchReport(const std::filesystem::path& folder, const BatchRunCounts& counts,
                                       const std::vector<BatchReportEntry>& entries,
                                       std::chrono::system_clock::time_point now,
                                       const std::function<std::string()>& randomPart)
{
    const std::string createdAt = reportTimestamp(now);
    const std::string document = reportDocument(createdAt, counts, entries);
    // Six hexadecimal digits leave 16.7 million names a second; a handful of
    // tries only guards against a taken one.
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt) {
        const std::filesystem::path file =
            folder / ("OrvelLab-export-" + createdAt + "-" + randomPart() + ".json");
        try {
            writeFileAtomically(file, document, ReplacePolicy::neverReplace);
            return file;
        } catch (const FileWriteError& error) {
            if (error.code() != std::errc::file_exists || attempt == attempts)
                throw;
        }
    }
}

} // namespace orvel
