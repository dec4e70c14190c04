/*
 * Checks, on path text alone, how a path is split into its ancestors and how its parent follows
 * from them.
 */
#include "OrvelCore/services/DirectoryPath.h"

#include <gtest/gtest.h>

namespace DirectoryPath = orvel::DirectoryPath;
using Paths = std::vector<std::filesystem::path>;

TEST(DirectoryPath, AncestorsRunFromTheRootDownToThePathItself)
{
    struct Case {
        const char* path;
        Paths expected;
    };
    // Dots and repeated slashes are resolved before the list is built, so "me" in
    // "/Users/me/../you" never appears. Relative and empty paths give an empty list.
    const std::vector<Case> cases{
        {"/Users/me/Movies", {"/", "/Users", "/Users/me", "/Users/me/Movies"}},
        {"/", {"/"}},
        {"/Users/me/../you/./Movies/", {"/", "/Users", "/Users/you", "/Users/you/Movies"}},
        {"//Volumes///Card//", {"/", "/Volumes", "/Volumes/Card"}},
        {"/..", {"/"}},
        {"Movies/clip.mov", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryPath::ancestors(c.path), c.expected) << c.path;
}

TEST(DirectoryPath, ParentIsTheNextToLastAncestor)
{
    // "/Users" has the ancestors "/" and "/Users", so its parent is "/". The root has only itself
    // and a relative path has none, hence no value.
    EXPECT_EQ(DirectoryPath::parent("/Users"), std::filesystem::path("/"));
    EXPECT_EQ(DirectoryPath::parent("/Users/me/Movies/"), std::filesystem::path("/Users/me"));
    EXPECT_EQ(DirectoryPath::parent("/"), std::nullopt);
    EXPECT_EQ(DirectoryPath::parent("relative/folder"), std::nullopt);
}
