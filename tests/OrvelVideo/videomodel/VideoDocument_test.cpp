/*
 * Checks how Film Roll documents and saved looks are read from and written to JSON. A table of
 * cases edits a valid document, writes it to a temporary file and compares how the read ends,
 * which pins down both the checks and the order they run in. Further tests cover defaults filled
 * in on reading, files refused before their content matters, key order and identifiers in written
 * text, and values that cannot be written. Reading is expected to leave the file as it was, even
 * where the result in memory holds more than the file does.
 */
#include "OrvelVideo/videomodel/VideoDocument.h"

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using orvel::EditRecipe;
using orvel::IOJobCancellation;
using orvel::SavedVideoClip;
using orvel::SavedVideoRoll;
using orvel::Uuid;
using orvel::VideoLook;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace io = orvel::VideoDocumentIO;
using nlohmann::json;

namespace {

// Written in upper case, the form the encoder produces, so these texts can be compared directly
// with encoded or parsed identifiers.
const char* const firstID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const char* const secondID = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";

// A valid document of two clips whose files do not exist: the reader never
// looks at them.
json validDocument()
{
    SavedVideoRoll roll;
    // Nonzero, so a playhead lost on the way would show up as a difference.
    roll.playhead = 1.5;
    EditRecipe recipe = EditRecipe::initial();
    roll.clips.push_back(SavedVideoClip{*Uuid::parse(firstID), "/Footage/gone/A001.mov", recipe, {}});
    roll.clips.push_back(SavedVideoClip{*Uuid::parse(secondID), "/Footage/gone/A002.mov", recipe, {}});
    return orvel::encodeSavedVideoRoll(roll);
}

// How a row expects its read to end; ChecksInOrder compares it in whichever branch the read really
// reaches.
enum class Outcome { reads, fileError, decodeError, cancelled, renderError };

// One row of the table. edit changes a fresh valid document, so rows do not influence each other,
// and cancelBefore requests cancellation before the read starts.
struct ReadCase {
    const char* what;
    std::function<void(json&)> edit;
    Outcome outcome;
    std::string message = {}; // RenderError text, or a part of the decoder's message
    bool cancelBefore = false;
};

class DocumentReadCases : public testing::TestWithParam<ReadCase> {};

// The checks of the reader in their order: each row breaks one (or breaks
// two and expects the earlier to win).
TEST_P(DocumentReadCases, ChecksInOrder)
{
    const auto& c = GetParam();
    json document = validDocument();
    c.edit(document);
    TempDir dir;
    const auto path = dir / "Roll.orvelroll";
    // A row that needs broken JSON turns the document into a string, which is written as it
    // stands. Calling dump on it would add quotes and make it valid JSON again.
    const std::string bytes = document.is_string() ? document.get<std::string>() : document.dump();
    writeFile(path, bytes);
    IOJobCancellation cancellation;
    if (c.cancelBefore)
        cancellation.cancel();

    // Each branch compares the expected outcome, so a read that succeeds where an error was
    // expected fails the test too, and so does the reverse.
    try {
        const SavedVideoRoll roll = io::read(path, cancellation);
        EXPECT_EQ(c.outcome, Outcome::reads) << c.what;
        EXPECT_EQ(roll.version, 1);
        EXPECT_EQ(orvel::test::readFile(path), bytes) << "reading never rewrites the file";
    } catch (const orvel::CancellationError&) {
        EXPECT_EQ(c.outcome, Outcome::cancelled) << c.what;
    } catch (const orvel::JsonDecodeError& error) {
        EXPECT_EQ(c.outcome, Outcome::decodeError) << c.what << ": " << error.what();
        // Decoder messages are matched in part, because they may carry details around the named
        // member. The render errors below must match in full.
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    } catch (const orvel::RenderError& error) {
        EXPECT_EQ(c.outcome, Outcome::renderError) << c.what << ": " << error.what();
        EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
}

void noChange(json&) {}

// Rows with two faults fix the order. Text that is not JSON is reported even after a cancellation,
// but cancellation comes before the version check. Version and export settings both come before
// the playhead. The path holding NUL is built with an explicit length of 15, since a plain C
// string would end at the NUL after "/Footage/A" and look valid. Identifiers are compared by
// value, so the same one in lower case still counts as a repeat.
INSTANTIATE_TEST_SUITE_P(
    Reader, DocumentReadCases,
    testing::Values(
        ReadCase{"valid, with clip files that were deleted", noChange, Outcome::reads},
        ReadCase{"an empty roll",
                 [](json& d) {
                     // A roll without clips is valid, and its playhead may be the whole number 0
                     // instead of a decimal.
                     d["clips"] = json::array();
                     d["playhead"] = 0;
                 },
                 Outcome::reads},
        ReadCase{"negative zero playhead", [](json& d) { d["playhead"] = -0.0; }, Outcome::reads},
        ReadCase{"lower-case UUIDs",
                 [](json& d) { d["clips"][0]["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff"; },
                 Outcome::reads},
        ReadCase{"not JSON", [](json& d) { d = "{\"clips\": ["; }, Outcome::decodeError, "not valid JSON"},
        ReadCase{"a playhead beyond double range",
                 [](json& d) {
                     // The json type cannot hold 1e999, so the number is put in as text. A 7 is
                     // written first to give a known place to replace: "playhead":7 with its
                     // quotes is 12 characters long.
                     d["playhead"] = 7;
                     std::string text = d.dump();
                     text.replace(text.find("\"playhead\":7"), 12, "\"playhead\":1e999");
                     // Storing the text makes the document a string, which the test then writes
                     // without encoding it again.
                     d = text;
                 },
                 Outcome::decodeError, "not valid JSON"},
        ReadCase{"a missing key", [](json& d) { d.erase("exportSettings"); }, Outcome::decodeError,
                 "\"exportSettings\" is missing"},
        ReadCase{"a key of a clip missing", [](json& d) { d["clips"][1].erase("input"); },
                 Outcome::decodeError, "\"clips.1.input\" is missing"},
        ReadCase{"a value of the wrong type in a recipe",
                 [](json& d) { d["clips"][0]["recipe"]["tools"]["grain"]["enabled"] = 1; },
                 Outcome::decodeError, "\"clips.0.recipe.tools.grain.enabled\""},
        ReadCase{"an id that is not a UUID", [](json& d) { d["clips"][0]["id"] = "clip-1"; },
                 Outcome::decodeError, "\"clips.0.id\" must be a UUID"},
        ReadCase{"cancelled before the read, with a wrong version", [](json& d) { d["version"] = 2; },
                 Outcome::cancelled, "", true},
        ReadCase{"cancelled before the read of text that is not JSON", [](json& d) { d = "nope"; },
                 Outcome::decodeError, "not valid JSON", true},
        ReadCase{"version 2 with a negative playhead",
                 [](json& d) {
                     // Both values are wrong; the version has to be the one reported.
                     d["version"] = 2;
                     d["playhead"] = -1;
                 },
                 Outcome::renderError, "Unsupported Film Roll version"},
        ReadCase{"export settings out of range before the playhead",
                 [](json& d) {
                     // A bitrate of 0 and a negative playhead are both refused, and the settings
                     // are reported first.
                     d["exportSettings"]["bitrateMbps"] = 0;
                     d["playhead"] = -1;
                 },
                 Outcome::renderError, "Invalid video export settings"},
        ReadCase{"a playhead just below zero", [](json& d) { d["playhead"] = -0.001; }, Outcome::renderError,
                 "Invalid Film Roll playhead"},
        ReadCase{"a repeated id with another path",
                 [](json& d) { d["clips"][1]["id"] = d["clips"][0]["id"]; }, Outcome::renderError,
                 "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"a repeated id in the other case",
                 [](json& d) { d["clips"][1]["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff"; },
                 Outcome::renderError, "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"an empty path", [](json& d) { d["clips"][1]["path"] = ""; }, Outcome::renderError,
                 "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"a relative path", [](json& d) { d["clips"][1]["path"] = "Footage/A002.mov"; },
                 Outcome::renderError, "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"a path holding NUL",
                 [](json& d) { d["clips"][1]["path"] = std::string("/Footage/A\0.mov", 15); },
                 Outcome::renderError, "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"a path longer than the system takes",
                 [](json& d) { d["clips"][1]["path"] = "/Footage/" + std::string(PATH_MAX, 'a') + ".mov"; },
                 Outcome::renderError, "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"a path a megabyte long",
                 [](json& d) { d["clips"][1]["path"] = std::string(1 << 20, '/'); },
                 Outcome::renderError, "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"a file name longer than the system takes",
                 [](json& d) { d["clips"][1]["path"] = "/Footage/" + std::string(NAME_MAX + 1, 'a'); },
                 Outcome::renderError, "Invalid or duplicate Film Roll clip identity"},
        ReadCase{"the longest path and name the system takes",
                 [](json& d) {
                     // With a PATH_MAX of 4096 and a NAME_MAX of 255, the loop adds 15 parts of
                     // 256 characters and stops at 3840. The last part is a slash and 4096 - 2 -
                     // 3840 = 254 letters, for 4095 in all. That leaves one place for the closing
                     // NUL, and no name exceeds 255.
                     std::string path;
                     while (path.size() + NAME_MAX + 1 < PATH_MAX)
                         path += "/" + std::string(NAME_MAX, 'a');
                     d["clips"][1]["path"] = path + "/" + std::string(PATH_MAX - 2 - path.size(), 'b');
                 },
                 Outcome::reads},
        ReadCase{"a recipe out of range, before a later clip's identity",
                 [](json& d) {
                     // Clips are checked one after the other, so the recipe of clip 0 is reported
                     // before the empty path of clip 1.
                     d["clips"][0]["recipe"]["version"] = 2;
                     d["clips"][1]["path"] = "";
                 },
                 Outcome::renderError, "Unsupported settings version"},
        ReadCase{"input settings out of range", [](json& d) { d["clips"][1]["input"]["exposure"] = 7; },
                 Outcome::renderError, "Invalid video input settings"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return "case" + std::to_string(info.index); });

TEST(VideoDocumentIO, MissingToolsAndValuesComeBackFilledWhileTheFileStaysAsItIs)
{
    json document = validDocument();
    // One clip has no tools at all and the other has only grain with a single value, so both a
    // whole missing tool and missing values within a tool are filled in.
    document["clips"][0]["recipe"]["tools"] = json::object();
    document["clips"][1]["recipe"]["tools"] = json{{"grain",
                                                    {{"enabled", true},
                                                     {"values", {{"amount", 0.4}}},
                                                     {"options", json::object()},
                                                     {"flags", json::object()}}}};
    TempDir dir;
    writeFile(dir / "Roll.orvelroll", document.dump());
    IOJobCancellation cancellation;
    const auto roll = io::read(dir / "Roll.orvelroll", cancellation);

    ASSERT_EQ(roll.clips.size(), 2u);
    // A recipe read without tools equals an empty one after fillingDefaults.
    EXPECT_EQ(roll.clips[0].recipe, EditRecipe{}.fillingDefaults());
    // Filling must not overwrite what the file does hold: grain keeps its amount of 0.4 and stays
    // enabled.
    EXPECT_EQ(roll.clips[1].recipe.value(orvel::ToolID::grain, "amount"), 0.4);
    EXPECT_TRUE(roll.clips[1].recipe.enabled(orvel::ToolID::grain));
    // The other tools have been added around grain, up to the same number as in a new recipe.
    EXPECT_EQ(roll.clips[1].recipe.tools.size(), EditRecipe::initial().tools.size());
    EXPECT_EQ(roll.clips[0].id.text(), firstID);
    EXPECT_EQ(roll.clips[1].path, "/Footage/gone/A002.mov");
    EXPECT_EQ(roll.playhead, 1.5);
    // The defaults exist only in memory; the file still has the shorter text.
    EXPECT_EQ(orvel::test::readFile(dir / "Roll.orvelroll"), document.dump());
}

TEST(VideoDocumentIO, RefusesFilesThatAreNotRegularOrTooLarge)
{
    TempDir dir;
    IOJobCancellation cancellation;

    // A FIFO without a writer would block an ordinary open for ever.
    const auto fifo = dir / "x.orvelroll";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(io::read(fifo, cancellation), orvel::FileReadError);
    // The refusal has to come promptly, not after some long wait for a writer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // A folder and a missing file end in the same error type as the FIFO, so callers can handle
    // them together.
    EXPECT_THROW(io::read(dir.path(), cancellation), orvel::FileReadError);
    EXPECT_THROW(io::read(dir / "missing.orvelroll", cancellation), orvel::FileReadError);

    // One byte over the limit, as a sparse file.
    const auto large = dir / "large.orvelroll";
    writeFile(large, "");
    // truncate extends the empty file to the wanted size without writing its content, so the test
    // stays quick and uses hardly any disk space.
    ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(io::maximumFileSize + 1)), 0);
    try {
        io::read(large, cancellation);
        ADD_FAILURE() << "an oversized document was read";
    } catch (const orvel::FileReadError& error) {
        // The message has to name the limit, so the user learns why the file was refused.
        EXPECT_NE(std::string(error.what()).find("16 MB"), std::string::npos) << error.what();
    }
    // Looks are read through a different function, which must refuse a FIFO as well.
    EXPECT_THROW(io::readLooks(fifo), orvel::FileReadError);
}

// Takes an ordered_json because that type keeps the order of the text. The plain json type sorts
// its keys, so it would report sorted keys whatever the text looked like.
std::vector<std::string> keysInOrder(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

TEST(VideoDocumentIO, WrittenDocumentsHaveSortedKeysAndUpperCaseIdentifiersAndReadBack)
{
    SavedVideoRoll roll;
    roll.playhead = 12.25;
    roll.exportSettings.suffix = "_Graded";
    // Given in lower case on purpose; the written text must hold the upper-case form in firstID.
    roll.clips.push_back(SavedVideoClip{*Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff"),
                                        "/Footage/A001.mov",
                                        EditRecipe::initial(),
                                        {}});
    const std::string text = orvel::encodeSavedVideoRoll(roll).dump();

    const auto ordered = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(keysInOrder(ordered),
              (std::vector<std::string>{"clips", "exportSettings", "playhead", "version"}));
    EXPECT_EQ(keysInOrder(ordered["clips"][0]), (std::vector<std::string>{"id", "input", "path", "recipe"}));
    EXPECT_EQ(ordered["clips"][0]["id"], firstID);

    IOJobCancellation cancellation;
    // Decoding the text gives back an equal roll, so neither the changed letter case nor the key
    // order loses anything.
    EXPECT_EQ(io::decode(text, cancellation), roll);

    // "Night Walk" stands before "Daylight", so a writer or reader that sorted looks by name would
    // fail the comparison at the end.
    const std::vector<VideoLook> looks{{*Uuid::parse(secondID), "Night Walk", EditRecipe::initial()},
                                       {*Uuid::parse(firstID), "Daylight", EditRecipe::initial()}};
    const std::string looksText = orvel::encodeVideoLooks(looks).dump();
    EXPECT_EQ(keysInOrder(nlohmann::ordered_json::parse(looksText)[0]),
              (std::vector<std::string>{"id", "name", "recipe"}));
    EXPECT_EQ(io::decodeLooks(looksText), looks);
}

TEST(VideoDocumentIO, LooksFailAsAWholeWhenOneLacksItsName)
{
    json looks = orvel::encodeVideoLooks({{*Uuid::parse(firstID), "Daylight", EditRecipe::initial()},
                                          {*Uuid::parse(secondID), "Night", EditRecipe::initial()}});
    // Only the second look is damaged; the valid first one must not be returned by itself.
    looks[1].erase("name");
    TempDir dir;
    writeFile(dir / "VideoLooks.json", looks.dump());
    try {
        io::readLooks(dir / "VideoLooks.json");
        ADD_FAILURE() << "a look without a name was read";
    } catch (const orvel::JsonDecodeError& error) {
        // The path in the message counts from zero, so "1.name" means the second look.
        EXPECT_STREQ(error.what(), "JSON member \"1.name\" is missing");
    }
    // Valid JSON of the wrong shape is refused too: looks are a list, and an object is not taken
    // as an empty one.
    EXPECT_THROW(io::decodeLooks("{}"), orvel::JsonDecodeError);
}

TEST(VideoDocumentIO, ANonFinitePlayheadIsNotWritten)
{
    SavedVideoRoll roll;
    // JSON has no way to write infinity, and the library's dump would put null in its place. The
    // encoder throws instead, so no document is produced whose playhead could not be read back.
    roll.playhead = std::numeric_limits<double>::infinity();
    EXPECT_THROW(orvel::encodeSavedVideoRoll(roll), orvel::JsonEncodeError);
}

} // namespace
