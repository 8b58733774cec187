#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "helpers/TemporaryHome.h"

int main (int argc, char** argv)
{
    // No test may touch the real user's settings: the whole run gets a HOME of its own.
    TemporaryHome home;

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
