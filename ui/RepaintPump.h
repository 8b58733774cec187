#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    While it lives, has every window of this program (of this copy of JUCE: the plug-in's own
    windows, not the host's) paint the areas it holds back, 60 times a second.

    Shared through juce::SharedResourcePointer by every RepaintFallback that needs it, so one
    timer serves all the plug-in's windows however many editors are open. A window with nothing
    held back costs one look at its message queue.

    Message thread only.
*/
class RepaintPump : private juce::Timer
{
public:
    static constexpr int ratePerSecond = 60;

    RepaintPump();
    ~RepaintPump() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintPump)
};
