/*
 * Answers who the application is and which folders it uses, from the compiled-in build values, two
 * environment variables and the user's standard folders. Apart from usesTestDataDirectory(), each
 * question is a pair of overloads: the one without arguments passes BundleInfo::build() to the
 * other, which holds the rule. Nothing is kept between calls, so a changed environment shows in
 * the next answer.
 */
#include "OrvelCore/app/AppIdentity.h"

#include "OrvelCore/support/UserFolders.h"
#include "orvel/AppBuildInfo.h"

#include <cstdlib>

namespace orvel {

BundleInfo BundleInfo::build()
{
    return {build::version, build::displayName, build::bundleIdentifier, build::iconFile};
}

namespace AppIdentity {
namespace {

std::string orFallback(const std::string& value, const char* fallback)
{
    return value.empty() ? fallback : value;
}

// The test data folder's value, when it is set and not empty.
const char* testDataValue()
{
    const char* value = std::getenv(testDataVariable);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The suffix test is case-sensitive: ".Audit" is an ordinary build.
bool isAuditBuild(const BundleInfo& info)
{
    return info.identifier.ends_with(".audit");
}

} // namespace

std::string version()
{
    return version(BundleInfo::build());
}

std::string version(const BundleInfo& info)
{
    return orFallback(info.shortVersion, "0.3.5");
}

std::string displayName()
{
    return displayName(BundleInfo::build());
}

std::string displayName(const BundleInfo& info)
{
    return orFallback(info.displayName, "Orvel Video");
}

std::string software()
{
    return software(BundleInfo::build());
}

std::string software(const BundleInfo& info)
{
    return displayName(info) + " " + version(info);
}

bool usesTestDataDirectory()
{
    return testDataValue() != nullptr;
}

std::filesystem::path dataDirectory()
{
    return dataDirectory(BundleInfo::build());
}

std::filesystem::path dataDirectory(const BundleInfo& info)
{
    if (const char* value = testDataValue()) {
        std::error_code ignored;
        const std::filesystem::path literal(value);
        // With the current folder /work, "data" becomes /work/data. A failure gives an empty path
        // instead of an exception, and the value is then used as it was written.
        const auto resolved = std::filesystem::absolute(literal, ignored);
        return resolved.empty() ? literal : resolved;
    }
    if (isAuditBuild(info))
        return userfolders::dataHome() / info.identifier;
    return userfolders::userDirectory("VIDEOS", "Videos") / "Orvel Video";
}

std::filesystem::path kernelCacheDirectory()
{
    return kernelCacheDirectory(BundleInfo::build());
}

std::filesystem::path kernelCacheDirectory(const BundleInfo& info)
{
    const char* value = std::getenv(kernelCacheVariable);
    if (value != nullptr && *value != '\0')
        return value;
    // Without the fallback an empty identifier would drop out of the path and put "kernels"
    // directly in the shared cache home.
    return userfolders::cacheHome() / orFallback(info.identifier, "com.orvel.video") / "kernels";
}

std::optional<std::filesystem::path> legacyDataDirectory()
{
    return legacyDataDirectory(BundleInfo::build());
}

std::optional<std::filesystem::path> legacyDataDirectory(const BundleInfo& info)
{
    // The same two cases in which dataDirectory() leaves the videos folder, so both functions must
    // change together.
    if (usesTestDataDirectory() || isAuditBuild(info))
        return std::nullopt;
    return userfolders::dataHome() / "com.orvel.video";
}

std::string iconResource()
{
    return iconResource(BundleInfo::build());
}

std::string iconResource(const BundleInfo& info)
{
    // Only the last extension goes: "OrvelVideo.png" gives "OrvelVideo", and "a.b.png" gives
    // "a.b".
    return std::filesystem::path(orFallback(info.iconFile, "OrvelVideo")).replace_extension().string();
}

} // namespace AppIdentity
} // namespace orvel
