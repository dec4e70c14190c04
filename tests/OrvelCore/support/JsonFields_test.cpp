/*
 * Checks that JSON members are read with their type and range enforced, and that failures arrive
 * as JsonDecodeError with a message naming the member's path or the document. One test reads good
 * and bad members of a nested object, and the other gives the parser numbers too large for a
 * double.
 */
#include "OrvelCore/support/JsonFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using orvel::JsonDecodeError;
namespace field = orvel::jsonfields;

TEST(JsonFields, ObjectReaderNamesMembersByPath)
{
    auto document = field::parse(
        R"({"frame": {"width": 3.0, "scale": 0.1, "far": 1e39, "on": true, "list": [1]}})", "doc.json");
    // The root has an empty path, so its member is reported as "frame" and the members below as
    // "frame.width" and so on.
    const field::ObjectReader frame = field::ObjectReader(document, "").object("frame");
    // A number written as 3.0 still counts as an integer because it has no fraction.
    EXPECT_EQ(frame.integer("width"), 3);
    EXPECT_EQ(frame.float32("scale"), 0.1f);
    EXPECT_TRUE(frame.boolean("on"));
    EXPECT_EQ(frame.array("list").size(), 1u);
    struct Case {
        // Holds the read back until the loop calls it inside its try block. The value 1e39 fits a
        // double but not a float, whose maximum is about 3.4e38.
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[&] { frame.integer("height"); }, "JSON member \"frame.height\" is missing"},
        {[&] { frame.float32("far"); },
         "JSON member \"frame.far\" must be a number within single-precision range"},
        {[&] { frame.string("width"); }, "JSON member \"frame.width\" must be a string"},
        {[&] { frame.object("list"); }, "JSON member \"frame.list\" must be an object"},
        {[&] { frame.array("on"); }, "JSON member \"frame.on\" must be an array"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.message;
        } catch (const JsonDecodeError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_THROW(field::ObjectReader(document["frame"]["list"], "frame.list"), JsonDecodeError);
    EXPECT_THROW(field::parse("{\"a\": ", "broken.json"), JsonDecodeError);
}

TEST(JsonFields, NumbersBeyondDoubleRangeAreTheDocumentsDecodeError)
{
    // The parser refuses them with an error of another kind than its syntax
    // errors; every reader must still see its own decode error, never the
    // library's exception.
    for (const char* text : {"1e999", "-1e999", "[6666e666]", R"({"zoom": 1e400})", "[0, 2E+309]"}) {
        SCOPED_TRACE(text);
        try {
            field::parse(text, "Settings.json");
            ADD_FAILURE() << "accepted";
        } catch (const JsonDecodeError& error) {
            // Searching backwards from position 0 can match only at the start, so the rest of the
            // message is free to vary.
            EXPECT_EQ(std::string(error.what()).rfind("Settings.json is not valid JSON", 0), 0u) << error.what();
        }
    }
    // Too small is no error: it reads as zero.
    EXPECT_EQ(field::parse("1e-999", "Settings.json").get<double>(), 0.0);
}

} // namespace
