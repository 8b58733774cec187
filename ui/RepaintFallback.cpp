#include "ui/RepaintFallback.h"

RepaintFallback::RepaintFallback (juce::Component& watched) :
    component (watched)
{
    component.addComponentListener (this);
    followWindow();
}

RepaintFallback::~RepaintFallback()
{
    stopTimer();
    component.removeComponentListener (this);
}

void RepaintFallback::componentParentHierarchyChanged (juce::Component&) { followWindow(); }

void RepaintFallback::followWindow()
{
    auto* window = component.getPeer();
    const auto id = window != nullptr ? window->getUniqueID() : 0;

    if (id == watchedWindow)
        return;

    watchedWindow = id;
    signalsSeen = 0;
    checksOnScreen = 0;
    pump.reset();
    cancelPendingUpdate();

    if (window != nullptr)
    {
        refreshSignal.emplace (&component, [this] { signalArrived(); });
        startTimer (checkIntervalMs);
    }
    else
    {
        refreshSignal.reset();
        stopTimer();
    }
}

void RepaintFallback::timerCallback()
{
    // A component taken off the desktop hears nothing of it: while painting in place of the
    // signal, each check looks whether the window is still there.
    followWindow();

    if (! isTimerRunning() || isEngaged())
        return;

    if (signalsSeen > 0)
    {
        stopTimer();
        return;
    }

    // Only time on screen counts: nothing held back harms a window nobody sees.
    if (! component.isShowing())
    {
        checksOnScreen = 0;
        return;
    }

    if (++checksOnScreen < checksBeforeFallback)
        return;

    pump.emplace();
    juce::Logger::writeToLog ("Volsnap: no refresh signal from the display; the window paints on a timer of its own");
}

void RepaintFallback::signalArrived()
{
    ++signalsSeen;
    pump.reset();

    // The window's display works: nothing is left to check until the component has another window.
    stopTimer();
    triggerAsyncUpdate();
}

void RepaintFallback::handleAsyncUpdate() { refreshSignal.reset(); }
