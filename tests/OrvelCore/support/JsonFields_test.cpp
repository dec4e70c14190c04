#include "OrvelCore/support/JsonFields.h"

#include <gtest/gtest.h>

namespace {

using orvel::JsonDecodeError;
namespace field = orvel::jsonfields;

TEST(JsonFields, ObjectReaderNamesMembersByPath)
{
    auto document = field::parse(
        R"({"frame": {"width": 3.0, "scale": 0.1, "far": 1e39, "on": true, "list": [1]}})", "doc.json");
    const field::ObjectReader frame = field::ObjectReader(document, "").object("frame");
    EXPECT_EQ(frame.integer("width"), 3);
    EXPECT_EQ(frame.float32("scale"), 0.1f);
    EXPECT_TRUE(frame.boolean("on"));
    EXPECT_EQ(frame.array("list").size(), 1u);
    struct Case {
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

} // namespace
