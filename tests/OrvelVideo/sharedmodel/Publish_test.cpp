/*
 * Checks that publish stores a value in a member, then calls the owner's signal method, and
 * returns whether it did. Owner counts the calls and records the value it sees during the signal.
 * With everyAssignment an equal value is sent too; with onChange it is neither stored nor sent.
 */
#include "OrvelVideo/sharedmodel/Publish.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel {
namespace {

struct Owner {
    std::string value = "old";
    int sent = 0;
    std::string seenInSignal;
    void valueChanged()
    {
        ++sent;
        seenInSignal = value; // listeners read the new value
    }
};

TEST(Publish, EachEmissionSendsWhenItSays)
{
    struct Case {
        Emission emission;
        std::string value;
        bool sent;
    };
    const Case cases[] = {
        {Emission::everyAssignment, "old", true},
        {Emission::everyAssignment, "new", true},
        {Emission::onChange, "old", false},
        {Emission::onChange, "new", true},
    };
    for (const auto& c : cases) {
        Owner owner;
        // Emission is a template argument, so a value known only at run time has to choose between
        // two instantiations.
        const bool sent = c.emission == Emission::onChange
                              ? publish<Emission::onChange>(owner, owner.value, c.value, &Owner::valueChanged)
                              : publish<Emission::everyAssignment>(owner, owner.value, c.value, &Owner::valueChanged);
        EXPECT_EQ(sent, c.sent) << c.value;
        EXPECT_EQ(owner.sent, c.sent ? 1 : 0) << c.value;
        EXPECT_EQ(owner.value, c.value);
        if (c.sent) {
            EXPECT_EQ(owner.seenInSignal, c.value);
        }
    }
}

TEST(Publish, OnChangeUsesTheGivenSameness)
{
    Owner owner;
    const auto sameLength = [](const std::string& a, const std::string& b) { return a.size() == b.size(); };
    // "odd" and "old" both have three letters, so this comparison calls them equal; "older" has
    // five and goes through.
    EXPECT_FALSE(publish<Emission::onChange>(owner, owner.value, std::string("odd"), &Owner::valueChanged, sameLength));
    EXPECT_EQ(owner.value, "old"); // kept: the same by that measure
    EXPECT_TRUE(publish<Emission::onChange>(owner, owner.value, std::string("older"), &Owner::valueChanged, sameLength));
    EXPECT_EQ(owner.value, "older");
    // Only the second call sent a signal.
    EXPECT_EQ(owner.sent, 1);
}

} // namespace
} // namespace orvel
