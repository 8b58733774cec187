#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop until the condition holds; false when it still does not after the
    time limit (a generous bound against hangs, not a speed requirement). */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = 15000)
{
    constexpr int sliceMs = 5;
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
    }

    return true;
}

/** Runs the message loop for a while, for posted work to arrive. */
inline void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
