// The release manifest as the update site serves it, and the download links
// it names.
#include "OrvelVideo/shell/ReleaseManifest.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body = orvel::fuzz::textOf(data, size);
    try {
        const orvel::PublishedRelease release =
            orvel::ReleaseManifest::release(body, "orvel-video", "updates.example.org");
        if (!orvel::PublishedRelease::validDownload(release.downloadURL, "updates.example.org"))
            std::abort(); // a release that passed must have a usable link
    } catch (const std::exception&) {
    }
    (void)orvel::PublishedRelease::validDownload(body, "updates.example.org");
    (void)orvel::PublishedRelease::date(body);
    return 0;
}
