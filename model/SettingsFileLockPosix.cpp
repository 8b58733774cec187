#include "model/SettingsFileLock.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

 #include <cerrno>
 #include <sys/file.h>
 #include <unistd.h>

SettingsFileLock::Attempt SettingsFileLock::tryLock (juce::int64 handle)
{
    if (::flock (static_cast<int> (handle), LOCK_EX | LOCK_NB) == 0)
        return Attempt::taken;

    // On NFS, flock becomes a byte-range lock that a file opened for reading never gets.
    return errno == EWOULDBLOCK || errno == EINTR ? Attempt::heldElsewhere : Attempt::impossible;
}

void SettingsFileLock::unlock (juce::int64 handle)
{
    ::flock (static_cast<int> (handle), LOCK_UN);
}

#endif
