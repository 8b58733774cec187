#pragma once

#include "helpers/SanitizerBuild.h"

#include <juce_events/juce_events.h>

#include <functional>

/** The usual bound against hangs. A sanitizer build runs our code (and JUCE's, which it
    instruments too) several times slower, ThreadSanitizer's up to fifteen times, and its
    allocator copies every block that grows: the tests with the largest pictures take it
    minutes there. */
constexpr int defaultWaitLimitMs = 15000 * (VOLSNAP_SANITIZED ? 10 : 1);

/** Runs the message loop until the condition holds; false when it still does not after the
    time limit (a generous bound against hangs, not a speed requirement). */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = defaultWaitLimitMs)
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
