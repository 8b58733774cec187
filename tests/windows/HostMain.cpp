#include "ShownEditor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The settings the hosted plug-in writes land in the Wine prefix's user profile, which
// belongs to the tests alone (run-under-wine empties its Volsnap folder before each run).
//   volsnap_windows_host_tests [GoogleTest options]     the tests
//   volsnap_windows_host_tests --show-editor SECONDS    no tests: the editor in a window, for
//                                                       tests/windows/editor-clicks to click
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == "--show-editor")
        return ShownEditor::showUntilClosed (juce::String (argv[2]).getIntValue());

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
