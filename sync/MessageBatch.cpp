/*
 * Gathers functions under a lock and runs them from a single posted message.
 */
#include "sync/MessageBatch.h"

void MessageBatch::add (std::function<void()> function)
{
    const juce::ScopedLock scopedLock (lock);
    waiting.push_back (std::move (function));

    // Keeps callAsync's result: if posting failed, the next add tries again.
    if (! runPosted)
        runPosted = juce::MessageManager::callAsync ([batch = shared_from_this()] { batch->runWaiting(); });
}

void MessageBatch::runWaiting()
{
    std::vector<std::function<void()>> functions;

    {
        const juce::ScopedLock scopedLock (lock);
        functions.swap (waiting);
        runPosted = false;
    }

    // Run outside the lock, so a function may itself call add, which then posts a new message.
    for (auto& function : functions)
        function();
}
