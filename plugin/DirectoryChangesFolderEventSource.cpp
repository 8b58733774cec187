#include "plugin/DirectoryChangesFolderEventSource.h"

#include "net/Utf16Text.h"

#if JUCE_WINDOWS

 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

 #include <algorithm>
 #include <cstddef>
 #include <optional>

namespace
{
    // Names that come and go, and files written. Windows reports a write as it happens, not
    // when the file is closed; JUCE saves a file by renaming a finished temporary one over
    // it, so the settings file itself is never seen half written.
    constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

    // Records are DWORD-aligned; 64 KB is the most a read may ask for on a network share.
    constexpr size_t bufferDwords = 16 * 1024;

    constexpr int stopTimeoutMs = 2000;

    std::optional<FolderChange> changeOf (DWORD action)
    {
        switch (action)
        {
            case FILE_ACTION_ADDED: return FolderChange::created;
            case FILE_ACTION_REMOVED: return FolderChange::deleted;
            case FILE_ACTION_MODIFIED: return FolderChange::updated;
            case FILE_ACTION_RENAMED_OLD_NAME: return FolderChange::renamedOldName;
            case FILE_ACTION_RENAMED_NEW_NAME: return FolderChange::renamedNewName;
            default: return std::nullopt;
        }
    }
}

struct DirectoryChangesFolderEventSource::Handles
{
    ~Handles()
    {
        for (auto handle : { folder, readDone, stop })
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
                CloseHandle (handle);
    }

    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE readDone = nullptr;
    HANDLE stop = nullptr;

    OVERLAPPED overlapped {};
    bool reading = false;
    DWORD buffer[bufferDwords] {};
};

std::unique_ptr<DirectoryChangesFolderEventSource> DirectoryChangesFolderEventSource::open (const juce::File& folder,
                                                                                            Callback callback)
{
    auto handles = std::make_unique<Handles>();

    // Shared for everything, so that the watch never keeps anyone from writing, renaming or
    // deleting the files, or the folder itself.
    handles->folder = CreateFileW (folder.getFullPathName().toWideCharPointer(),
                                   FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr,
                                   OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                   nullptr);
    handles->readDone = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    handles->stop = CreateEventW (nullptr, TRUE, FALSE, nullptr);

    if (handles->folder == INVALID_HANDLE_VALUE || handles->readDone == nullptr || handles->stop == nullptr)
        return nullptr;

    std::unique_ptr<DirectoryChangesFolderEventSource> source (
        new DirectoryChangesFolderEventSource (std::move (handles), std::move (callback)));

    if (! source->startReading())
        return nullptr;

    source->startThread();
    return source;
}

DirectoryChangesFolderEventSource::DirectoryChangesFolderEventSource (std::unique_ptr<Handles> handlesToUse,
                                                                      Callback callbackToUse) :
    juce::Thread ("Folder watcher"),
    handles (std::move (handlesToUse)),
    callback (std::move (callbackToUse))
{
}

DirectoryChangesFolderEventSource::~DirectoryChangesFolderEventSource()
{
    signalThreadShouldExit();
    SetEvent (handles->stop);
    stopThread (stopTimeoutMs);

    // A source whose thread never started still has its first read pending.
    cancelReading();
}

bool DirectoryChangesFolderEventSource::startReading()
{
    handles->overlapped = {};
    handles->overlapped.hEvent = handles->readDone;

    handles->reading = ReadDirectoryChangesW (handles->folder,
                                              handles->buffer,
                                              sizeof (handles->buffer),
                                              FALSE,
                                              watchedChanges,
                                              nullptr,
                                              &handles->overlapped,
                                              nullptr)
                       != FALSE;
    return handles->reading;
}

void DirectoryChangesFolderEventSource::cancelReading()
{
    if (! handles->reading)
        return;

    CancelIoEx (handles->folder, &handles->overlapped);
    DWORD ignored = 0;
    GetOverlappedResult (handles->folder, &handles->overlapped, &ignored, TRUE);
    handles->reading = false;
}

void DirectoryChangesFolderEventSource::run()
{
    while (! threadShouldExit())
    {
        HANDLE events[] = { handles->readDone, handles->stop };

        if (WaitForMultipleObjects (2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            break;

        DWORD length = 0;
        const bool completed = GetOverlappedResult (handles->folder, &handles->overlapped, &length, FALSE) != FALSE;
        handles->reading = false;

        // The folder is gone, or can no longer be read: nothing more will ever come.
        if (! completed)
            return;

        // Windows dropped the records because more changed than the buffer holds: which
        // files changed is unknown, so the folder itself is reported as updated, and a
        // listener that reads its files reads them again.
        if (length == 0)
            callback ({}, FolderChange::updated);
        else
            reportRecords (length);

        if (! startReading())
            return;
    }

    cancelReading();
}

void DirectoryChangesFolderEventSource::reportRecords (size_t length)
{
    const auto* bytes = reinterpret_cast<const char*> (handles->buffer);

    const auto nameOffset = offsetof (FILE_NOTIFY_INFORMATION, FileName);

    // Each record, and the name in it, is read only within the bytes Windows wrote.
    for (size_t offset = 0; offset + nameOffset <= length;)
    {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*> (bytes + offset);
        const auto nameBytes = std::min (static_cast<size_t> (record->FileNameLength), length - offset - nameOffset);
        const auto* name = reinterpret_cast<const juce::uint16*> (bytes + offset + nameOffset);

        if (const auto change = changeOf (record->Action))
            callback (Utf16Text::fromUnits (name, nameBytes / sizeof (WCHAR)), *change);

        if (record->NextEntryOffset == 0)
            break;

        offset += record->NextEntryOffset;
    }
}

#endif
