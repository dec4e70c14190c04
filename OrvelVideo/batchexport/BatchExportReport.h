#pragma once

#include "OrvelCore/recipe/EditRecipe.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvel {

// One job's record in the batch report: "recipeSHA256", "filmProfileID",
// "printProfileID" and "sourceExposure" from the start, then "source",
// "status" and "destination" (completed) or "error" (failed).
using BatchReportEntry = std::map<std::string, std::string>;

struct BatchRunCounts {
    std::int64_t completed = 0;
    std::int64_t failed = 0;
    std::int64_t cancelled = 0;
};

// The lower-case hexadecimal SHA-256 of the recipe's compact JSON with sorted
// keys: equal recipes give equal fingerprints. Throws the encoder's error
// for a recipe JSON cannot carry (a non-finite value, text that is not
// UTF-8).
std::string recipeFingerprint(const EditRecipe& recipe);

// The entry's first four keys: the fingerprint, the film and print tools'
// "profileID" options (empty when unset, whether or not the tools are on)
// and the source tool's exposure as its shortest text ("0.0" for 0).
BatchReportEntry reportEntry(const EditRecipe& recipe);

// The time in UTC as date, "T", time to whole seconds and "Z", with every
// ":" replaced by "-": 2026-12-25T19-20-29Z.
std::string reportTimestamp(std::chrono::system_clock::time_point time);

// "<completed> exported · <failed> failed", then " · <cancelled> cancelled"
// when any was cancelled.
std::string endOfRunSummary(const BatchRunCounts& counts);

// The report document: "createdAt", the three counts and "files" (the
// entries in job order), every object's keys sorted, indented.
std::string reportDocument(const std::string& createdAt, const BatchRunCounts& counts,
                           const std::vector<BatchReportEntry>& entries);

// The random part of a report's name: the first six characters (upper-case
// hexadecimal) of a new UUID.
std::string reportNamePart();

// Writes the report into `folder` as "OrvelLab-export-<createdAt>-<random
// part>.json", atomically and never over an existing file: a taken name gets
// a new random part. Returns the written file. Throws FileWriteError when it
// cannot be written.
std::filesystem::path
writeBatchReport(const std::filesystem::path& folder, const BatchRunCounts& counts,
                 const std::vector<BatchReportEntry>& entries,
                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                 const std::function<std::string()>& randomPart = reportNamePart);

} // namespace orvel
