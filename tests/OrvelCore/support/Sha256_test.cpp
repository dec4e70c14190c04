/*
 * Checks SHA-256 against the known digests of the empty text and "abc", that a file hashes like
 * its bytes, and that a missing file throws.
 */
#include "OrvelCore/support/Sha256.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(Sha256, KnownDigestsOfBytesAndFiles)
{
    EXPECT_EQ(orvel::hexString(orvel::sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(orvel::hexString(orvel::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    orvel::test::TempDir dir;
    orvel::test::writeFile(dir / "a", "abc");
    EXPECT_EQ(orvel::sha256OfFile(dir / "a"), orvel::sha256("abc"));
    EXPECT_THROW(orvel::sha256OfFile(dir / "missing"), std::runtime_error);
}
