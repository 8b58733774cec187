#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// As the Linux tests' main, without a HOME of its own: Windows keeps the settings in the user
// profile, here the Wine prefix's, which belongs to the tests alone.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
