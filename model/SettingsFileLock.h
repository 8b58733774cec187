#pragma once

#include <juce_core/juce_core.h>

#include "model/SettingsFolderFile.h"

/**
    The lock that every Volsnap instance on the machine shares, whichever process it runs
    in, for a read-compare-write of the settings file: whoever reads the stored token,
    decides and writes holds it across all three, so that no other instance's write falls in
    between (a logout here must not wipe a login stored there a moment before).

    It is the operating system's lock on a file of its own beside the settings file, taken
    through a handle of its own: flock on Linux and macOS, LockFileEx on Windows. Such locks
    exclude each other between handles, so instances of one process exclude each other as
    well as other processes. The settings file itself is never locked: it is replaced as a
    whole by every save. The lock file is opened for reading only, so taking the lock is no
    change the settings watchers hear of (only the file's creation is).

    A process that keeps the lock (one stopped in a debugger) must not freeze the host: after
    maximumWaitMs the holder goes on without it, as every build before did; where the file
    system cannot lock the file at all, it goes on without it at once. So it does where
    something else than a file has the lock file's name (a FIFO, a link, a folder: see
    SettingsFolderFile), which is left as it is. Held for a few
    file operations at a time, and never taken twice by one thread (a second handle would wait
    for the first).
*/
class SettingsFileLock
{
public:
    /** Takes the lock, waiting for it at most maximumWaitMs. The settings file's folder must
        exist (nothing is locked otherwise). */
    explicit SettingsFileLock (const juce::File& settingsFile);
    ~SettingsFileLock();

    /** Whether the lock was taken. */
    bool isHeld() const { return held; }

    /** The file that is locked for that settings file. */
    static juce::File lockFileFor (const juce::File& settingsFile);

    /** The longest wait for another holder: far beyond the few milliseconds anyone holds it. */
    static constexpr int maximumWaitMs = 2000;

private:
    // The platform's part (one source file per platform).
    enum class Attempt
    {
        taken,
        heldElsewhere,
        impossible ///< the file system cannot lock this file (NFS, for one): waiting would not help
    };

    /** Takes the lock if nobody holds it, without waiting. */
    static Attempt tryLock (juce::int64 handle);

    /** Releases the lock taken. */
    static void unlock (juce::int64 handle);

    SettingsFolderFile lockFile;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
