/*
 * Takes the lock by polling: the constructor opens the lock file and repeats a non-blocking
 * attempt until it succeeds, proves impossible or runs out of time, and the destructor gives the
 * handle back.
 */
#include "model/SettingsFileLock.h"

namespace
{
    /** Short against the time anyone holds the lock, long enough not to spin. */
    constexpr int retryIntervalMs = 2;
}

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile) :
    handle (openLockFile (lockFileFor (settingsFile)))
{
    if (handle == noHandle)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maximumWaitMs);

    for (;;)
    {
        const auto attempt = tryLock (handle);
        held = attempt == Attempt::taken;

        if (attempt != Attempt::heldElsewhere || juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (retryIntervalMs);
    }
}

SettingsFileLock::~SettingsFileLock()
{
    // The handle was opened before any attempt, so it is given back even when held is false.
    if (handle != noHandle)
        release (handle);
}

juce::File SettingsFileLock::lockFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}
