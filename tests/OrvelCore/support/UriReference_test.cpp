/*
 * Pins how parseUriReference cuts a reference into its parts and which texts it refuses with a
 * result that tests false. The parts are raw slices of the input: the host keeps its capitals and
 * "%2F" stays encoded, so decoding or case folding inside the parser would break the first test.
 */
#include "OrvelCore/support/UriReference.h"

#include <gtest/gtest.h>

using orvel::parseUriReference;

TEST(UriReference, SplitsAbsoluteAndRelativeReferencesIntoTheirParts)
{
    const auto full = parseUriReference("https://user:pw@Updates.Example.com:8443/a/b.deb?x=1&y=%2F#part");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->scheme, "https");
    EXPECT_EQ(full->userInfo, "user:pw");
    EXPECT_EQ(full->host, "Updates.Example.com");
    EXPECT_EQ(full->port, "8443");
    EXPECT_EQ(full->path, "/a/b.deb");
    EXPECT_EQ(full->query, "x=1&y=%2F");
    EXPECT_EQ(full->fragment, "part");

    // The brackets stay in the host, so the colons between them are not taken for the port
    // separator.
    const auto ipv6 = parseUriReference("https://[2001:db8::1]:443/x");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host, "[2001:db8::1]");
    EXPECT_EQ(ipv6->port, "443");

    // A colon with no digits after it is valid and gives an empty port, which code turning the
    // port into a number has to expect.
    const auto emptyPort = parseUriReference("https://host:/x");
    ASSERT_TRUE(emptyPort);
    EXPECT_EQ(emptyPort->port, "");

    const auto relative = parseUriReference("downloads/app.deb");
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->scheme);
    EXPECT_FALSE(relative->host);
    EXPECT_EQ(relative->path, "downloads/app.deb");

    // Without "//" there is no authority, so the "@" splits off no user info and stays in the
    // path.
    const auto noAuthority = parseUriReference("mailto:someone@example.com");
    ASSERT_TRUE(noAuthority);
    EXPECT_EQ(noAuthority->scheme, "mailto");
    EXPECT_FALSE(noAuthority->host);
    EXPECT_EQ(noAuthority->path, "someone@example.com");
}

TEST(UriReference, RefusesTextOutsideTheGrammar)
{
    for (const char* bad : {
             "", "https://host/with space.deb",
             "https://host\\@other/x.deb", // a backslash that some readers take for a slash
             "https://host/%zz.deb", "https://host/%4", "https://host:44a/x", "https://ho st/x",
             "https://[::1/x", "https://[gg::1]/x", "https://a@b@c/x", "https://host/caf\xC3\xA9.deb",
             "https://host/x#frag#more", "https://host/x\"y",
             "1http://host/x", // not a scheme, and a relative first segment may not hold ":"
         })
        EXPECT_FALSE(parseUriReference(bad)) << bad;
}
