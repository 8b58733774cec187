#pragma once

#include <juce_core/juce_core.h>

/**
    The syncs that wait in the queue and have not started yet.

    A sync that waits behind a request the service is slow to answer gives the same result
    as a second one queued behind it, so a trigger that would only repeat a waiting sync
    queues nothing: while the service hangs, each periodic tick would otherwise add jobs
    that all wait for their time-outs. Syncs are told apart by a key that holds whatever
    decides their result (their kind, the login they are made for).
*/
class PendingSyncs
{
public:
    /** Notes that a sync with this key is about to be queued; false when one with the same
        key waits already, in which case nothing should be queued. Any thread. */
    bool add (const juce::String& key);

    /** The sync with this key has started: a trigger may queue the next one. Any thread. */
    void started (const juce::String& key);

private:
    juce::CriticalSection lock;
    juce::StringArray waiting;
};
