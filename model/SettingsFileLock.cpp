#include "model/SettingsFileLock.h"

namespace
{
    /** Short against the time anyone holds the lock, long enough not to spin. */
    constexpr int retryIntervalMs = 2;
}

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile) :
    lockFile (lockFileFor (settingsFile), SettingsFolderFile::Purpose::lock)
{
    if (lockFile.getStatus() != SettingsFolderFile::Status::open)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maximumWaitMs);

    for (;;)
    {
        const auto attempt = tryLock (lockFile.nativeHandle());
        held = attempt == Attempt::taken;

        if (attempt != Attempt::heldElsewhere || juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (retryIntervalMs);
    }
}

SettingsFileLock::~SettingsFileLock()
{
    // Closing the file (after this) would release the lock too, but on Windows only when the
    // system gets to it: the next holder must not wait for that.
    if (held)
        unlock (lockFile.nativeHandle());
}

juce::File SettingsFileLock::lockFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}
