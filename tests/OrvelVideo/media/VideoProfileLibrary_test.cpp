/*
 * Checks two small helpers: a counter that admits a fixed number of requests at once, and a
 * library that turns a profile id into colour tables. The library looks for a native profile first
 * and then for a built-in look, whose tables it makes once and keeps until releaseMemory().
 */
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/VideoProfileLibrary.h"
#include "OrvelVideo/media/VideoRequestAdmission.h"
#include "tests/support/NativeCatalogFixture.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(VideoRequestAdmission, AdmitsUpToItsLimit)
{
    VideoRequestAdmission admission;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(admission.enter()) << i;
    // Four are admitted. A refused call takes no place, so one leave() makes room for exactly one
    // more.
    EXPECT_FALSE(admission.enter());
    admission.leave();
    EXPECT_TRUE(admission.enter());
    EXPECT_FALSE(admission.enter());
    EXPECT_EQ(admission.count(), 4);
}

TEST(VideoProfileLibrary, LooksAreMadeOnceUntilMemoryIsShort)
{
    auto& native = NativeProfileStore::shared();
    VideoProfileLibrary library(native);
    // No tables here does not mean unsupported: "" and "original" load nothing, yet supports()
    // accepts them below.
    EXPECT_FALSE(library.load("original"));
    EXPECT_FALSE(library.load(""));
    EXPECT_FALSE(library.load("no-such-profile"));
    for (const char* id : {"", "original", "linear", "cineon", "kodak:endura-glossy:paper"})
        EXPECT_TRUE(VideoProfileLibrary::supports(id, native)) << id;
    EXPECT_FALSE(VideoProfileLibrary::supports("no-such-profile", native));

    const auto& look = BuiltinLooks::all().at(1);
    ASSERT_NE(look.id, "original");
    EXPECT_TRUE(VideoProfileLibrary::supports(look.id, native));
    const auto first = library.load(look.id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 3u);
    const auto second = library.load(look.id);
    EXPECT_EQ(library.madeLooks(), 1);
    EXPECT_EQ(first->front().sharedRgba(), second->front().sharedRgba()) << "the same tables, not made again";
    // Drops the kept tables, so the next load makes the look a second time.
    library.releaseMemory();
    library.load(look.id);
    EXPECT_EQ(library.madeLooks(), 2);
}

TEST(VideoProfileLibrary, ANativeProfileComesBeforeALookOfTheSameId)
{
    test::NativeCatalogFixture catalog;
    const auto& look = BuiltinLooks::all().at(1);
    catalog.addProfile(look.id);
    auto store = catalog.open();
    VideoProfileLibrary library(store);
    const auto tables = library.load(look.id);
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->size(), 3u);
    EXPECT_EQ(tables->front().size(), 4) << "the native profile's 4³ tables, not the look's 33³";
    // The native profile was found first, so the look was never made.
    EXPECT_EQ(library.madeLooks(), 0);
}
