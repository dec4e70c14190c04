#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The largest release manifest accepted, in bytes (exactly this many is fine).
inline constexpr std::size_t releaseManifestByteLimit = 262144;

// The error of the update feature; what() is the text shown to the user.
class UpdateFailure : public std::runtime_error {
public:
    enum class Kind { server, invalidManifest, insecureResponse };

    // The update site answered with an HTTP status other than 200. `host`
    // names the site in the text for 404.
    static UpdateFailure server(int status, std::string_view host);
    // The manifest or the product's release breaks a rule, or the answer is
    // not HTTP or too large.
    static UpdateFailure invalidManifest();
    // The final address of the answer is not HTTPS on the update host.
    static UpdateFailure insecureResponse();

    Kind kind() const { return kind_; }
    int status() const { return status_; }

private:
    UpdateFailure(Kind kind, int status, const std::string& text);
    Kind kind_;
    int status_;
};

// One published build of a product, as the manifest describes it.
struct PublishedRelease {
    std::string version;                   // marketing version shown to the user
    std::int64_t build = 0;                // the only value compared with the installed build
    std::string publishedAt;               // publication day, "yyyy-MM-dd"
    std::string minimumGlibc;              // oldest C library version the build runs on
    std::string downloadURL;               // the package to download, as written
    std::vector<std::string> improvements; // release notes, one line each

    bool operator==(const PublishedRelease&) const = default;

    // The release unchanged when it can be trusted and shown: see the rules
    // in the implementation. Throws UpdateFailure::invalidManifest.
    PublishedRelease validated(std::string_view updateHost) const;

    // The day named by text written exactly as "yyyy-MM-dd" (a real calendar
    // day, nothing before or after); none otherwise.
    static std::optional<std::chrono::sys_days> date(std::string_view text);

    // Whether url is a link the application may open for a download: https
    // on the update host, default port, no user information, a .deb package.
    static bool validDownload(std::string_view url, std::string_view updateHost);

    // Whether the running system's C library is at least minimumGlibc.
    bool isCompatible() const;
    // The same test against a given version of three numbers ("2.36.0").
    bool isCompatible(std::string_view runningVersion) const;

    nlohmann::json toJson() const;
    // Strict reading: all six members with their JSON types, and a download
    // link that forms a URL. Throws JsonDecodeError; `path` names the value.
    static PublishedRelease fromJson(const nlohmann::json& value, std::string_view path);
};

// The document the update site publishes.
struct ReleaseManifest {
    std::int64_t schemaVersion = 1;
    std::map<std::string, PublishedRelease> releases; // by product key

    nlohmann::json toJson() const;
    static ReleaseManifest fromJson(const nlohmann::json& value);

    // The validated release of `product` from a response body. Throws
    // UpdateFailure for a body over the limit, another schema version, a
    // missing product or a broken rule; malformed JSON and members of the
    // wrong shape throw the JSON reader's own errors.
    static PublishedRelease release(std::string_view body, std::string_view product,
                                    std::string_view updateHost);
};

// Compares version texts as people read them: runs of digits by their value
// (14.10 is after 14.9), other characters one by one, and a text that is the
// start of the other is lower. Negative, zero or positive.
int compareVersionTexts(std::string_view a, std::string_view b);

// The running C library's version as three numbers joined by dots.
std::string runningGlibcVersion();

} // namespace orvel
