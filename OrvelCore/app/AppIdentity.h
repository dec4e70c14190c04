#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvel {

// What the build says about the application, in place of a bundle's
// information dictionary. An empty text counts as missing.
struct BundleInfo {
    std::string shortVersion;
    std::string displayName;
    std::string identifier;
    std::string iconFile;

    // The values compiled into this program.
    static BundleInfo build();
};

// Who the application is and where it keeps its files. Every member is worked
// out afresh on each call from the build's values, the environment and the
// user's standard folders; nothing is cached and nothing is created, so any
// thread may call them. The overloads taking a BundleInfo apply the same rules
// to other build values.
namespace AppIdentity {

inline constexpr const char* testDataVariable = "ORVELLAB_DATA_DIR";

std::string version();
std::string version(const BundleInfo& info);
std::string displayName();
std::string displayName(const BundleInfo& info);
// The display name, a space and the version: the tag exported files carry.
std::string software();
std::string software(const BundleInfo& info);

// True when ORVELLAB_DATA_DIR is set and not empty.
bool usesTestDataDirectory();

// The folder every store writes into, by the first rule that applies: a
// non-empty ORVELLAB_DATA_DIR taken literally (relative to the current
// folder); for an identifier ending in ".audit", that identifier inside the
// user's data home; otherwise "Orvel Video" in the user's videos folder.
std::filesystem::path dataDirectory();
std::filesystem::path dataDirectory(const BundleInfo& info);

inline constexpr const char* kernelCacheVariable = "ORVEL_KERNEL_CACHE_DIR";

// The folder of built kernel programs: a non-empty ORVEL_KERNEL_CACHE_DIR
// taken literally (tests point it at a folder of their own), else "kernels"
// in the application's folder of the user's cache home, named by its
// identifier (~/.cache/com.orvel.video/kernels).
std::filesystem::path kernelCacheDirectory();
std::filesystem::path kernelCacheDirectory(const BundleInfo& info);

// The folder an earlier version kept its data in, migrated once; none for a
// test data folder or an ".audit" build, which keep their data apart.
std::optional<std::filesystem::path> legacyDataDirectory();
std::optional<std::filesystem::path> legacyDataDirectory(const BundleInfo& info);

// The icon's resource name without its extension ("OrvelVideo").
std::string iconResource();
std::string iconResource(const BundleInfo& info);

} // namespace AppIdentity
} // namespace orvel
