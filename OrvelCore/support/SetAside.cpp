/*
 * Moves a file to a free name beside it, built from its own name and a UTC time stamp.
 */
#include "OrvelCore/support/SetAside.h"

#include "OrvelCore/support/AtomicFile.h"

#include <ctime>
#include <string>

namespace orvel {

std::filesystem::path setFileAside(const std::filesystem::path& file,
                                   std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);

    const std::string base = file.filename().string() + "." + stamp;
    // The move itself tests whether a name is free; a false answer leads to the next suffix, and
    // an exception ends the loop.
    for (int attempt = 1;; ++attempt) {
        const auto candidate =
            file.parent_path() / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".bad");
        if (moveWithoutReplacing(file, candidate))
            return candidate;
    }
}

} // namespace orvel
