#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The settings the hosted plug-in writes land in the Wine prefix's user profile, which
// belongs to the tests alone (run-under-wine empties its Volsnap folder before each run).
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
