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

juce::int64 SettingsFileLock::openLockFile (const juce::File& lockFile)
{
    // Read access is all LockFileEx needs; others may open the file meanwhile, to wait for
    // the lock themselves. The file inherits the settings folder's access list.
    const auto file = ::CreateFileW (lockFile.getFullPathName().toWideCharPointer(),
                                     GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr,
                                     OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL,
                                     nullptr);

    return file != INVALID_HANDLE_VALUE ? static_cast<juce::int64> (reinterpret_cast<intptr_t> (file)) : noHandle;
}

SettingsFileLock::Attempt SettingsFileLock::tryLock (juce::int64 handle)
{
    OVERLAPPED start {};

    if (::LockFileEx (toHandle (handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start) != FALSE)
        return Attempt::taken;

    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Attempt::heldElsewhere : Attempt::impossible;
}

void SettingsFileLock::release (juce::int64 handle)
{
    // Closing the handle would release the lock too, but only when Windows gets to it: the
    // next holder must not wait for that.
    OVERLAPPED start {};
    ::UnlockFileEx (toHandle (handle), 0, 1, 0, &start);
    ::CloseHandle (toHandle (handle));
}

#endif
