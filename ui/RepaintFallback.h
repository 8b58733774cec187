#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "ui/RepaintPump.h"

/**
    Gets a window's repaints to the screen where the display's refresh signal never arrives.

    JUCE holds back every repaint of a window until the display's next refresh signal. On
    Windows a thread waits for that signal (DXGI's WaitForVBlank) and, where the wait fails at
    once every time, as under Wine 8, nothing held back is ever painted: the window changes on
    screen only when the system asks it to paint (a new window, a move, a resize).

    This watches the component's window for the signal. When the component has been on screen
    for checksBeforeFallback checks in a row without one, it has the program's windows paint
    what they hold back (RepaintPump) until a signal arrives, or the window goes. Where the
    signal comes (a working display on Windows; Linux, where JUCE gives it from a timer of its
    own) it never starts, and the window repaints exactly as JUCE has it. A new window (the
    component moved into another, or put on the desktop again) is watched afresh.

    Once the signal has come, nothing of this runs any more for that window: no check, and
    no listener for the signal, which would otherwise be called at every refresh of the display.

    Message thread only. The component outlives this.
*/
class RepaintFallback : private juce::ComponentListener, private juce::Timer, private juce::AsyncUpdater
{
public:
    static constexpr int checkIntervalMs = 100;
    static constexpr int checksBeforeFallback = 2;

    explicit RepaintFallback (juce::Component& watched);
    ~RepaintFallback() override;

    /** Whether the program's windows are painted in place of the missing signal. */
    bool isEngaged() const noexcept { return pump.has_value(); }

    /** Whether it still checks the window for a refresh signal or listens for one, which it
        stops doing at the first one. */
    bool isChecking() const noexcept { return isTimerRunning() || refreshSignal.has_value(); }

    /** The refresh signals that reached the component's present window. */
    int refreshSignalsSeen() const noexcept { return signalsSeen; }

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;

    /** Starts watching the component's window when it has another one (or none). */
    void followWindow();

    void signalArrived();

    /** Stops listening for the signal, after the first one (not inside its own call). */
    void handleAsyncUpdate() override;

    juce::Component& component;
    /** The watched window's peer id (never 0), 0 for none: a new peer may take a gone one's address. */
    juce::uint32 watchedWindow = 0;
    int signalsSeen = 0;
    int checksOnScreen = 0;
    std::optional<juce::SharedResourcePointer<RepaintPump>> pump;
    std::optional<juce::VBlankAttachment> refreshSignal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintFallback)
};
