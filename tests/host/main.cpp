#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "helpers/TemporaryHome.h"

int main (int argc, char** argv)
{
    // The hosted plug-in writes its settings under HOME: never the real user's.
    TemporaryHome home;

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
