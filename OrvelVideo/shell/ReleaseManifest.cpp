/*
 * Reads the published release manifest, picks one product's release and refuses it unless it meets
 * fixed rules. A response body passes through a size check, JSON parsing, strict reading of the
 * members, the schema check and the product lookup, and only then are the rules applied to the
 * chosen release. Shape errors come from the JSON reader, broken rules from UpdateFailure. The
 * version comparison is separate from that path and decides whether the running C library is new
 * enough.
 */
#include "OrvelVideo/shell/ReleaseManifest.h"

#include "OrvelCore/support/AsciiCase.h"
#include "OrvelCore/support/Graphemes.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/UriReference.h"
#include "OrvelCore/support/Utf8.h"

#include <gnu/libc-version.h>

namespace orvel {

namespace {

// Limits applied by validated(). Both lengths count graphemes, not bytes, so an accented letter
// counts once however it is encoded.
constexpr std::size_t maximumVersionLength = 32;
constexpr std::size_t maximumImprovements = 5;
constexpr std::size_t maximumImprovementLength = 400;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One to four groups of decimal digits joined by single dots, nothing else.
bool isVersionText(std::string_view text)
{
    std::size_t groups = 0;
    std::size_t i = 0;
    // Each pass takes one group and the dot after it. "2.36" ends on its second group and is
    // accepted; "2." fails because the pass after the dot finds no digit, as does an empty text on
    // the first pass. "1.2.3.4.5" is read to its end and then fails with five groups.
    while (true) {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == start)
            return false;
        ++groups;
        if (i == text.size())
            return groups <= 4;
        if (text[i] != '.')
            return false;
        ++i;
    }
}

// Decodes whole code points, so white space of several bytes counts too. An empty text is blank,
// which is how validated() refuses an empty note.
bool isBlank(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decodeUtf8(text, i);
        if (!isUnicodeWhiteSpace(decoded.value))
            return false;
        i += decoded.length;
    }
    return true;
}

// A run of decimal digits read as a number without limit of size.
int compareDigitRuns(std::string_view a, std::string_view b)
{
    // Leading zeros carry no value: "007" becomes "7", and "0" or "000" becomes empty, so all
    // zeros are equal and lower than any other number.
    const auto significant = [](std::string_view run) {
        const auto first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : run.substr(first);
    };
    a = significant(a);
    b = significant(b);
    // Without leading zeros the longer run is the larger number, so "10" beats "9". Runs of equal
    // length order the same as text and as numbers, and nothing is converted, so no length can
    // overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

} // namespace

UpdateFailure::UpdateFailure(Kind kind, int status, const std::string& text)
    : std::runtime_error(text), kind_(kind), status_(status)
{
}

UpdateFailure UpdateFailure::server(int status, std::string_view host)
{
    if (status == 404)
        return UpdateFailure(Kind::server, status,
                             "Release information is not published on " + std::string(host) +
                                 " yet. Try again later.");
    return UpdateFailure(Kind::server, status,
                         "The update website returned an error (" + std::to_string(status) +
                             "). Try again later.");
}

UpdateFailure UpdateFailure::invalidManifest()
{
    // Status 0 stands for "no HTTP status"; only server() carries a real one.
    return UpdateFailure(Kind::invalidManifest, 0,
                         "The website's release information is incomplete. Try again later.");
}

UpdateFailure UpdateFailure::insecureResponse()
{
    return UpdateFailure(Kind::insecureResponse, 0, "The update website returned an unexpected address.");
}

PublishedRelease PublishedRelease::validated(std::string_view updateHost) const
{
    // The first broken rule throws, and the error is the same for each rule, so a caller cannot
    // learn from it which one failed.
    const auto require = [](bool rule) {
        if (!rule)
            throw UpdateFailure::invalidManifest();
    };
    require(graphemeCount(version) <= maximumVersionLength);
    require(isVersionText(version));
    require(build >= 1);
    require(isVersionText(minimumGlibc));
    require(date(publishedAt).has_value());
    require(validDownload(downloadURL, updateHost));
    require(!improvements.empty() && improvements.size() <= maximumImprovements);
    for (const auto& improvement : improvements) {
        require(!isBlank(improvement));
        require(graphemeCount(improvement) <= maximumImprovementLength);
    }
    return *this;
}

std::optional<std::chrono::sys_days> PublishedRelease::date(std::string_view text)
{
    // Accepted exactly when writing the day back as yyyy-MM-dd gives the same
    // text: four digits of year from 0001, two of month and two of day, naming
    // a day that exists in the (proleptic Gregorian) calendar. Later years
    // than 9999 would be written with more digits; no release is dated so.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // number() below subtracts '0' without checking, so all eight positions must be known to be
    // digits first.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(text[i]))
            return std::nullopt;
    const auto number = [&](std::size_t start, std::size_t length) {
        int value = 0;
        for (std::size_t i = start; i < start + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const std::chrono::year_month_day civil{std::chrono::year(year),
                                            std::chrono::month(unsigned(number(5, 2))),
                                            std::chrono::day(unsigned(number(8, 2)))};
    // The calendar check refuses days that only look right: "2023-02-29" and "2024-13-01" give
    // none, while "2024-02-29" is a day. The conversion below relies on it.
    if (year < 1 || !civil.ok())
        return std::nullopt;
    return std::chrono::sys_days(civil);
}

bool PublishedRelease::validDownload(std::string_view url, std::string_view updateHost)
{
    const auto parts = parseUriReference(url);
    if (!parts || parts->scheme != "https")
        return false;
    // Only the link's host is lowercased. updateHost is compared as given, so it must already be
    // in lower case to match.
    if (!parts->host || asciiLowercased(*parts->host) != updateHost)
        return false;
    if (parts->userInfo)
        return false;
    // No port and an empty one ("host:") both mean the default. Comparing by value also lets
    // "0443" pass as 443.
    if (parts->port && !parts->port->empty() && compareDigitRuns(*parts->port, "443") != 0)
        return false;
    const std::string_view path = parts->path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    // The dot may not come first: ".deb" is refused, while "tool_1.2.DEB" passes because the last
    // dot counts and case does not.
    const auto name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && asciiLowercased(name.substr(dot + 1)) == "deb";
}

bool PublishedRelease::isCompatible() const
{
    return isCompatible(runningGlibcVersion());
}

bool PublishedRelease::isCompatible(std::string_view runningVersion) const
{
    // A running "2.36.0" satisfies a minimum of "2.36", since the longer text with the same start
    // is the higher one; against "2.38" it is lower and the release is not compatible.
    return compareVersionTexts(runningVersion, minimumGlibc) >= 0;
}

nlohmann::json PublishedRelease::toJson() const
{
    return nlohmann::json{{"version", version},         {"build", build},
                          {"publishedAt", publishedAt}, {"minimumGlibc", minimumGlibc},
                          {"downloadURL", downloadURL}, {"improvements", improvements}};
}

PublishedRelease PublishedRelease::fromJson(const nlohmann::json& value, std::string_view path)
{
    const jsonfields::ObjectReader reader(value, std::string(path));
    PublishedRelease release;
    release.version = reader.string("version");
    release.build = reader.integer("build");
    release.publishedAt = reader.string("publishedAt");
    release.minimumGlibc = reader.string("minimumGlibc");
    release.downloadURL = reader.string("downloadURL");
    // Only the form of the link is tested here. Its scheme, host, port and file name are judged in
    // validated(), so a release that was read is not yet one to offer.
    if (!parseUriReference(release.downloadURL))
        jsonfields::wrongType(reader.pathOf("downloadURL"), "a URL");
    // Gives each note its own place in error messages; the third one ends in "improvements[2]".
    const auto notesPath = reader.pathOf("improvements");
    const auto& notes = reader.array("improvements");
    for (std::size_t i = 0; i < notes.size(); ++i)
        release.improvements.push_back(
            jsonfields::string(notes[i], notesPath + "[" + std::to_string(i) + "]"));
    return release;
}

nlohmann::json ReleaseManifest::toJson() const
{
    // Made an object explicitly, because a default JSON value is null and an empty map would then
    // be written as null instead of {}.
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [product, release] : releases)
        entries[product] = release.toJson();
    return nlohmann::json{{"schemaVersion", schemaVersion}, {"releases", entries}};
}

ReleaseManifest ReleaseManifest::fromJson(const nlohmann::json& value)
{
    const jsonfields::ObjectReader reader(value, "");
    ReleaseManifest manifest;
    manifest.schemaVersion = reader.integer("schemaVersion");
    const auto entries = reader.object("releases");
    // Every product's entry is read here, so one of the wrong shape fails the whole manifest even
    // when another product is wanted.
    for (const auto& [product, entry] : entries.value().items())
        manifest.releases.emplace(product, PublishedRelease::fromJson(entry, entries.pathOf(product)));
    return manifest;
}

PublishedRelease ReleaseManifest::release(std::string_view body, std::string_view product,
                                          std::string_view updateHost)
{
    // Checked before parsing, so an oversized body costs no parsing work.
    if (body.size() > releaseManifestByteLimit)
        throw UpdateFailure::invalidManifest();
    const auto manifest = fromJson(jsonfields::parse(body, "The release manifest"));
    // The members have been read by now. A manifest of another schema version gets this error only
    // if its shape still fits; otherwise the reader's error comes first.
    if (manifest.schemaVersion != 1)
        throw UpdateFailure::invalidManifest();
    const auto found = manifest.releases.find(std::string(product));
    if (found == manifest.releases.end())
        throw UpdateFailure::invalidManifest();
    // Only the requested release has to meet the rules; a broken rule in another product's entry
    // does no harm.
    return found->second.validated(updateHost);
}

int compareVersionTexts(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    // For "14.10" and "14.9" the runs "14" are equal, the dots match, and then 10 against 9
    // decides. Both indexes move past a whole run at once, so a number is never compared in
    // pieces.
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t runA = i;
            const std::size_t runB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            if (const int order = compareDigitRuns(a.substr(runA, i - runA), b.substr(runB, j - runB)))
                return order;
            continue;
        }
        // Reached when at least one side is not a digit. Comparing as unsigned places bytes above
        // 127 after ASCII whatever the signedness of char.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has run out with no difference found, so the one with characters left is higher.
    if (i == a.size() && j == b.size())
        return 0;
    return i == a.size() ? -1 : 1;
}

std::string runningGlibcVersion()
{
    // glibc reports "2.36"; the missing groups are zero, as a system version
    // of major, minor and patch numbers would be written.
    const std::string_view reported = gnu_get_libc_version();
    std::string result;
    std::size_t i = 0;
    for (int group = 0; group < 3; ++group) {
        const std::size_t start = i;
        while (i < reported.size() && isDigit(reported[i]))
            ++i;
        if (group > 0)
            result += '.';
        result += i > start ? std::string(reported.substr(start, i - start)) : std::string("0");
        // Anything but a dot after a group ends the reading, and later groups become "0". "2.36"
        // therefore gives "2", "36" and "0", joined as "2.36.0".
        if (i < reported.size() && reported[i] == '.')
            ++i;
        else
            i = reported.size();
    }
    return result;
}

} // namespace orvel
