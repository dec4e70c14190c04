/*
 * Exercises the path a release takes from a downloaded manifest body to a checked value: decoding,
 * validation against the expected host, the C library comparison, the JSON form and the texts of
 * update errors. Most tests are tables whose rows start from goodRelease() or manifestWith() and
 * alter a small part, so a failing row points to one rule. The helpers passes() and outcomeOf()
 * turn exceptions into plain results that a table can compare, and check on the way that an
 * UpdateFailure is of the kind invalidManifest.
 */
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/shell/ReleaseManifest.h"
#include "tests/OrvelVideo/shell/ReleaseFixtures.h"

#include <functional>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

using orvel::PublishedRelease;
using orvel::ReleaseManifest;
using orvel::UpdateFailure;
using orvel::test::goodRelease;
using orvel::test::manifestWith;
using orvel::test::testUpdateHost;

namespace {

// Whether validation accepts the release; a refusal must be invalidManifest.
bool passes(const PublishedRelease& release)
{
    // An accepted release must also come back unchanged. A validation that trimmed the note "
    // Sharper.  " would still return true here, but the equality check would fail the test. An
    // exception of another type is not caught, so it fails the running test instead of counting as
    // a refusal.
    try {
        EXPECT_EQ(release.validated(testUpdateHost), release);
        return true;
    } catch (const UpdateFailure& failure) {
        // This expectation is not fatal: with a wrong kind the test fails, yet false is still
        // returned and the remaining rows run.
        EXPECT_EQ(failure.kind(), UpdateFailure::Kind::invalidManifest);
        return false;
    }
}

// Repeats a piece of several bytes, which the count-and-character constructor of std::string
// cannot do. A count of zero or less gives an empty string.
std::string repeated(const std::string& piece, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

} // namespace

// Rows on both sides of a limit belong together: the last accepted value and the first refused one
// fix where the rule changes. Keep both when a limit moves.
TEST(PublishedRelease, ValidationAppliesEveryRule)
{
    struct Case {
        const char* name;
        // Edits the release in place, so a row states only how it differs from the good release.
        std::function<void(PublishedRelease&)> change;
        bool passes;
    };
    // The letter e takes one byte and the combining acute accent U+0301 two, CC 81. 400 repeats
    // are therefore 1200 bytes and 800 code points but 400 visible characters, so a limit of 400
    // that counted bytes or code points would refuse a note that has to pass.
    const std::string decomposedE = "e\xCC\x81"; // one character of three bytes
    // The version limit is met exactly by three groups of ten digits and two dots, 10 + 1 + 10 + 1
    // + 10 = 32, and one more digit makes 33. The long minimum C library version has 38 characters
    // and passes, which shows that the two fields share the pattern but not the length limit. The
    // non-ASCII digit is U+0663, a decimal digit in Unicode, so a digit test that follows Unicode
    // would wrongly let it in.
    const Case cases[] = {
        {"good release", [](auto&) {}, true},
        // version: one to four digit groups, at most 32 characters
        {"version 1", [](auto& r) { r.version = "1"; }, true},
        {"version 1.2.3.4", [](auto& r) { r.version = "1.2.3.4"; }, true},
        {"version of 32 characters", [](auto& r) { r.version = "1234567890.1234567890.1234567890"; }, true},
        {"version of 33 characters", [](auto& r) { r.version = "1234567890.1234567890.12345678901"; }, false},
        {"five groups", [](auto& r) { r.version = "1.2.3.4.5"; }, false},
        {"leading letter", [](auto& r) { r.version = "v1.2"; }, false},
        {"double dot", [](auto& r) { r.version = "1..2"; }, false},
        {"trailing dot", [](auto& r) { r.version = "1.2."; }, false},
        {"leading dot", [](auto& r) { r.version = ".1"; }, false},
        {"empty version", [](auto& r) { r.version = ""; }, false},
        {"trailing line break", [](auto& r) { r.version = "1.2\n"; }, false},
        {"non-ASCII digit", [](auto& r) { r.version = "1.\xD9\xA3"; }, false},
        // build
        {"build 1", [](auto& r) { r.build = 1; }, true},
        {"build 0", [](auto& r) { r.build = 0; }, false},
        {"negative build", [](auto& r) { r.build = -5; }, false},
        // minimum C library: the version pattern without a length limit
        {"minimum of one group", [](auto& r) { r.minimumGlibc = "2"; }, true},
        {"long minimum", [](auto& r) { r.minimumGlibc = "1234567890.1234567890.1234567890.12345"; }, true},
        {"minimum with words", [](auto& r) { r.minimumGlibc = "glibc 2.36"; }, false},
        {"empty minimum", [](auto& r) { r.minimumGlibc = ""; }, false},
        // publication day
        {"leap day", [](auto& r) { r.publishedAt = "2024-02-29"; }, true},
        {"year one", [](auto& r) { r.publishedAt = "0001-01-01"; }, true},
        {"unpadded month and day", [](auto& r) { r.publishedAt = "2026-3-5"; }, false},
        {"day that does not exist", [](auto& r) { r.publishedAt = "2026-02-30"; }, false},
        {"no leap day", [](auto& r) { r.publishedAt = "2023-02-29"; }, false},
        {"month 13", [](auto& r) { r.publishedAt = "2026-13-01"; }, false},
        {"month 0", [](auto& r) { r.publishedAt = "2026-00-10"; }, false},
        {"day first", [](auto& r) { r.publishedAt = "05-03-2026"; }, false},
        {"trailing space", [](auto& r) { r.publishedAt = "2026-03-05 "; }, false},
        {"time of day", [](auto& r) { r.publishedAt = "2026-03-05T10:00:00Z"; }, false},
        {"year zero", [](auto& r) { r.publishedAt = "0000-01-01"; }, false},
        {"signed year", [](auto& r) { r.publishedAt = "+2026-03-05"; }, false},
        // download link
        {"host in capitals", [](auto& r) { r.downloadURL = "https://UPDATES.Example.ORG/a.deb"; }, true},
        {"port 443 written out", [](auto& r) { r.downloadURL = "https://updates.example.org:443/a.deb"; },
         true},
        {"extension in capitals", [](auto& r) { r.downloadURL = "https://updates.example.org/a.DEB"; }, true},
        {"query after the package",
         [](auto& r) { r.downloadURL = "https://updates.example.org/a.deb?from=app"; }, true},
        {"plain http", [](auto& r) { r.downloadURL = "http://updates.example.org/a.deb"; }, false},
        {"scheme in capitals", [](auto& r) { r.downloadURL = "HTTPS://updates.example.org/a.deb"; }, false},
        {"another host", [](auto& r) { r.downloadURL = "https://mirror.example.org/a.deb"; }, false},
        {"host as a prefix", [](auto& r) { r.downloadURL = "https://updates.example.org.evil.test/a.deb"; },
         false},
        {"user name", [](auto& r) { r.downloadURL = "https://me@updates.example.org/a.deb"; }, false},
        {"password", [](auto& r) { r.downloadURL = "https://:secret@updates.example.org/a.deb"; }, false},
        {"port 80", [](auto& r) { r.downloadURL = "https://updates.example.org:80/a.deb"; }, false},
        {"zip archive", [](auto& r) { r.downloadURL = "https://updates.example.org/a.zip"; }, false},
        {"disk image", [](auto& r) { r.downloadURL = "https://updates.example.org/a.dmg"; }, false},
        {"relative link", [](auto& r) { r.downloadURL = "/downloads/a.deb"; }, false},
        {"extension only in the query",
         [](auto& r) { r.downloadURL = "https://updates.example.org/get?f=a.deb"; }, false},
        // release notes
        {"five notes",
         [](auto& r) {
             // Five is the upper end of the accepted count. The next two rows refuse an empty list
             // and six notes, and later rows accept a single one.
             r.improvements = {"a", "b", "c", "d", "e"};
         },
         true},
        {"no notes", [](auto& r) { r.improvements = {}; }, false},
        {"six notes", [](auto& r) { r.improvements = {"a", "b", "c", "d", "e", "f"}; }, false},
        {"empty note",
         [](auto& r) {
             // One empty note refuses the whole release; it is not dropped to keep the good note
             // beside it.
             r.improvements = {"a", ""};
         },
         false},
        {"spaces and line breaks",
         [](auto& r) {
             // A note of white space alone counts as empty. The next row demands the same for
             // U+00A0 and U+2028, so a check for ASCII spaces only is not enough.
             r.improvements = {"a", " \n\t\r\n "};
         },
         false},
        {"no-break space and line separator", [](auto& r) { r.improvements = {"\xC2\xA0\xE2\x80\xA8"}; },
         false},
        {"padded note", [](auto& r) { r.improvements = {"  Sharper.  "}; }, true},
        {"400 characters", [](auto& r) { r.improvements = {std::string(400, 'a')}; }, true},
        {"401 characters", [](auto& r) { r.improvements = {std::string(401, 'a')}; }, false},
        {"400 characters of 1200 bytes", [&](auto& r) { r.improvements = {repeated(decomposedE, 400)}; },
         true},
        {"401 characters of 1203 bytes", [&](auto& r) { r.improvements = {repeated(decomposedE, 401)}; },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one row's change from leaking into the next, where it
        // could cause a refusal for the wrong reason.
        PublishedRelease release = goodRelease();
        c.change(release);
        EXPECT_EQ(passes(release), c.passes) << c.name;
    }
}

// Groups are compared as numbers from the left. For 14.5.0 against 14.10 the first groups tie and
// 5 is less than 10, so the release is not compatible, although as text "5" sorts after "1".
TEST(PublishedRelease, CompatibilityComparesVersionNumbersByValue)
{
    struct Case {
        const char* running;
        const char* minimum;
        bool compatible;
    };
    // Each row spells out Case because a range-for over a braced list needs elements of one type
    // to deduce it.
    for (const Case& c :
         {Case{"14.5.0", "14.5", true}, Case{"14.5.0", "14.0", true}, Case{"14.5.0", "13.6.1", true},
          Case{"14.5.0", "14.5.0", true}, Case{"14.5.0", "14.10", false}, Case{"14.5.0", "15", false},
          Case{"14.9.0", "14.10", false}, Case{"2.36.0", "2.36", true}, Case{"2.36.0", "2.100", false}}) {
        PublishedRelease release = goodRelease();
        release.minimumGlibc = c.minimum;
        EXPECT_EQ(release.isCompatible(c.running), c.compatible) << c.running << " vs " << c.minimum;
    }

    // The running library: three groups, compatible with its own version and
    // not with the next major one.
    const std::string running = orvel::runningGlibcVersion();
    // Two dots mean three groups. gnu_get_libc_version() commonly reports only two, such as 2.36,
    // so the two strings need not be equal even though they describe the same library.
    EXPECT_EQ(std::count(running.begin(), running.end(), '.'), 2) << running;
    PublishedRelease release = goodRelease();
    // The minimum is inclusive: a release that asks for exactly the running version has to be
    // compatible.
    release.minimumGlibc = gnu_get_libc_version();
    EXPECT_TRUE(release.isCompatible());
    // std::stoi stops at the first dot, so a running version of 2.36.0 gives 2 and the minimum
    // becomes "3", which the major number alone decides.
    release.minimumGlibc = std::to_string(std::stoi(running) + 1);
    EXPECT_FALSE(release.isCompatible());
}

TEST(PublishedRelease, JsonFormUsesTheFieldNames)
{
    const PublishedRelease release = goodRelease();
    const auto json = release.toJson();
    // The literal pins the key names. A round trip alone would still pass if writer and reader
    // were renamed together, while documents already published would stop decoding. Key order does
    // not matter, since both sides are compared as parsed JSON.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"version":"1.4.2","build":142,"publishedAt":"2026-03-05",
        "minimumGlibc":"2.17","downloadURL":"https://updates.example.org/downloads/orvel-video_1.4.2_amd64.deb",
        "improvements":["Exports start faster.","Grain follows the print stock."]})"));
    EXPECT_EQ(PublishedRelease::fromJson(json, ""), release);
}

// Texts are compared in full, so any change of wording has to be made here too. Status 404 has its
// own sentence naming the host, while 503 puts the number into a general one.
TEST(UpdateFailure, DescriptionsNameTheProblemForTheUser)
{
    struct Case {
        UpdateFailure failure;
        const char* text;
    };
    for (const Case& c : {
             Case{UpdateFailure::server(404, "updates.example.org"),
                  "Release information is not published on updates.example.org yet. Try again later."},
             Case{UpdateFailure::server(503, "updates.example.org"),
                  "The update website returned an error (503). Try again later."},
             Case{UpdateFailure::invalidManifest(),
                  "The website's release information is incomplete. Try again later."},
             Case{UpdateFailure::insecureResponse(), "The update website returned an unexpected address."},
         })
        EXPECT_STREQ(c.failure.what(), c.text);
}

namespace {

// Separates a body that was refused by a rule from one that could not be decoded, because the two
// leave ReleaseManifest::release as different exceptions.
enum class Outcome { release, invalidManifest, decodingError };

Outcome outcomeOf(const std::string& body, const char* product = "orvel-video")
{
    try {
        // The result is always compared with the unmodified good release, so a row expecting
        // success may only edit parts that must not affect the requested product.
        EXPECT_EQ(ReleaseManifest::release(body, product, testUpdateHost), goodRelease());
        return Outcome::release;
    } catch (const UpdateFailure& failure) {
        EXPECT_EQ(failure.kind(), UpdateFailure::Kind::invalidManifest);
        return Outcome::invalidManifest;
    } catch (const nlohmann::json::exception&) {
        return Outcome::decodingError;
    } catch (const orvel::JsonDecodeError&) {
        // Both exception types map to one outcome, so the tests do not fix whether the JSON
        // library or the field reader reports a given defect.
        return Outcome::decodingError;
    }
}

std::string paddedTo(std::string text, std::size_t size)
{
    // JSON allows white space after the document, so padding changes the size but not the meaning.
    // A size below the text's length would cut the text off instead.
    text.resize(size, ' ');
    return text;
}

} // namespace

// The rows also fix how far each check reaches. Every entry is decoded, so another product without
// a build spoils the whole body, but only the requested product has to pass the release rules, so
// a build of 0 elsewhere does no harm.
TEST(ReleaseManifest, ReleaseFromBodyChecksSizeSchemaProductAndShape)
{
    const auto good = manifestWith(goodRelease());
    const auto edited = [&](const std::function<void(nlohmann::json&)>& change) {
        // Works on a copy, so the rows stay independent of each other and of the order in which
        // the table is built.
        auto document = good;
        change(document);
        return document.dump();
    };
    struct Case {
        const char* name;
        std::string body;
        Outcome outcome;
        // Stands last with a default so that most rows can leave it out.
        const char* product = "orvel-video";
    };
    // The size limit is inclusive: 262144 bytes, or 256 times 1024, pass and 262145 are refused. A
    // build of 142.0 is read as 142, but the text "142" is not converted.
    const Case cases[] = {
        {"good manifest", good.dump(), Outcome::release},
        {"photo product", good.dump(), Outcome::release, "orvel"},
        {"exactly at the size limit", paddedTo(good.dump(), 262144), Outcome::release},
        {"one byte over the limit", paddedTo(good.dump(), 262145), Outcome::invalidManifest},
        // Refused before decoding: this body is not JSON at all.
        {"oversized garbage", std::string(262145, 'x'), Outcome::invalidManifest},
        {"schema version 2", edited([](auto& d) { d["schemaVersion"] = 2; }), Outcome::invalidManifest},
        {"product missing", edited([](auto& d) { d["releases"].erase("orvel-video"); }),
         Outcome::invalidManifest},
        {"product key differs in case", good.dump(), Outcome::invalidManifest, "Orvel-Video"},
        {"product fails a rule", edited([](auto& d) { d["releases"]["orvel-video"]["build"] = 0; }),
         Outcome::invalidManifest},
        {"other product fails a rule only", edited([](auto& d) { d["releases"]["orvel"]["build"] = 0; }),
         Outcome::release},
        {"other keys ignored", edited([](auto& d) {
             // Unknown keys are ignored at the top level and inside a release entry, whatever type
             // their values have.
             d["channel"] = "stable";
             d["releases"]["orvel-video"]["notes"] = 5;
         }),
         Outcome::release},
        {"build written as a whole float",
         edited([](auto& d) { d["releases"]["orvel-video"]["build"] = 142.0; }), Outcome::release},
        {"other product lacks build", edited([](auto& d) { d["releases"]["orvel"].erase("build"); }),
         Outcome::decodingError},
        {"not JSON", "{\"schemaVersion\": 1,", Outcome::decodingError},
        {"schema version missing", edited([](auto& d) { d.erase("schemaVersion"); }), Outcome::decodingError},
        {"releases not an object", edited([](auto& d) { d["releases"] = nlohmann::json::array(); }),
         Outcome::decodingError},
        {"build as text", edited([](auto& d) { d["releases"]["orvel-video"]["build"] = "142"; }),
         Outcome::decodingError},
        {"notes not a list", edited([](auto& d) { d["releases"]["orvel-video"]["improvements"] = "a"; }),
         Outcome::decodingError},
        {"note not text", edited([](auto& d) { d["releases"]["orvel-video"]["improvements"][1] = 3; }),
         Outcome::decodingError},
        {"link that is not a URL",
         edited([](auto& d) { d["releases"]["orvel-video"]["downloadURL"] = "https://host/a b.deb"; }),
         Outcome::decodingError},
        {"operating-system key of another platform", edited([](auto& d) {
             // Has to be a reference: a copy would take the edits and leave the document as it
             // was.
             auto& entry = d["releases"]["orvel-video"];
             entry["minimumMacOS"] = entry["minimumGlibc"];
             // With the value moved to the other key, the entry lacks a required field. The other
             // key must not be accepted in its place.
             entry.erase("minimumGlibc");
         }),
         Outcome::decodingError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcomeOf(c.body, c.product), c.outcome) << c.name;
}
