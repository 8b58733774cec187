#include "model/SettingsFileLock.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>

juce::int64 SettingsFileLock::openLockFile (const juce::File& lockFile)
{
    constexpr mode_t ownerOnly = 0600;
    const int descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, ownerOnly);
    return descriptor >= 0 ? descriptor : noHandle;
}

SettingsFileLock::Attempt SettingsFileLock::tryLock (juce::int64 handle)
{
    if (::flock (static_cast<int> (handle), LOCK_EX | LOCK_NB) == 0)
        return Attempt::taken;

    // On NFS, flock becomes a byte-range lock that a file opened for reading never gets.
    return errno == EWOULDBLOCK || errno == EINTR ? Attempt::heldElsewhere : Attempt::impossible;
}

void SettingsFileLock::release (juce::int64 handle)
{
    // Closing the last handle of an open file releases its flock.
    ::close (static_cast<int> (handle));
}

#endif
