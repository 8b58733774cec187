/*
 * Holds an exclusive lock on an open file's first byte, failing at once instead of waiting; the
 * handle stays open throughout.
 */
#include "model/SettingsFileLock.h"

#if JUCE_WINDOWS

 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

namespace
{
    HANDLE toHandle (juce::int64 handle) { return reinterpret_cast<HANDLE> (static_cast<intptr_t> (handle)); }
}

SettingsFileLock::Attempt SettingsFileLock::tryLock (juce::int64 handle)
{
    // Offset zero: the locked byte may lie past the end, so an empty file locks too.
    OVERLAPPED start {};

    if (::LockFileEx (toHandle (handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start) != FALSE)
        return Attempt::taken;

    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Attempt::heldElsewhere : Attempt::impossible;
}

void SettingsFileLock::unlock (juce::int64 handle)
{
    // The same one-byte range as in tryLock, or the unlock fails.
    OVERLAPPED start {};
    ::UnlockFileEx (toHandle (handle), 0, 1, 0, &start);
}

#endif
