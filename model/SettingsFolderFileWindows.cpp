#include "model/SettingsFolderFile.h"

#if JUCE_WINDOWS

 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

namespace
{
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    HANDLE toHandle (juce::int64 handle) { return reinterpret_cast<HANDLE> (static_cast<intptr_t> (handle)); }

    enum class Kind
    {
        file,
        folder,
        other ///< a reparse point (a link, a junction), a pipe, a device
    };

    /** What an open handle is: the file system's own answer, not the name's. */
    Kind kindOf (HANDLE opened)
    {
        BY_HANDLE_FILE_INFORMATION information {};

        if (::GetFileType (opened) != FILE_TYPE_DISK || ::GetFileInformationByHandle (opened, &information) == FALSE
            || (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return Kind::other;

        return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::folder : Kind::file;
    }

    bool isMissing (DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

    /** The settings folder's status: opened as itself, never through a reparse point in its place. */
    SettingsFolderFile::Status folderStatus (const juce::File& folder)
    {
        const auto opened = ::CreateFileW (folder.getFullPathName().toWideCharPointer(),
                                           FILE_READ_ATTRIBUTES,
                                           shareAll,
                                           nullptr,
                                           OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr);

        if (opened == INVALID_HANDLE_VALUE)
            return isMissing (::GetLastError()) ? SettingsFolderFile::Status::missing : SettingsFolderFile::Status::failed;

        const auto kind = kindOf (opened);
        ::CloseHandle (opened);
        return kind == Kind::folder ? SettingsFolderFile::Status::open : SettingsFolderFile::Status::foreign;
    }
}

SettingsFolderFile::Status SettingsFolderFile::open (Purpose purpose)
{
    const auto folder = folderStatus (file.getParentDirectory());

    if (folder != Status::open)
    {
        if (folder == Status::foreign)
            foreignEntry = file.getParentDirectory();

        return folder;
    }

    // The entry itself, never what a reparse point in its place points to (a file elsewhere,
    // a pipe); the lock file is made if missing. Read access is all the lock needs; others
    // may open the file meanwhile, to read it or to wait for the lock themselves.
    const auto opened = ::CreateFileW (file.getFullPathName().toWideCharPointer(),
                                       GENERIC_READ,
                                       shareAll,
                                       nullptr,
                                       purpose == Purpose::lock ? OPEN_ALWAYS : OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);

    if (opened == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();

        if (isMissing (error))
            return Status::missing;

        // A folder cannot be opened as a file: it says so by refusing access.
        const auto attributes = ::GetFileAttributesW (file.getFullPathName().toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        {
            foreignEntry = file;
            return Status::foreign;
        }

        return Status::failed;
    }

    if (kindOf (opened) != Kind::file)
    {
        ::CloseHandle (opened);
        foreignEntry = file;
        return Status::foreign;
    }

    handle = static_cast<juce::int64> (reinterpret_cast<intptr_t> (opened));
    return Status::open;
}

juce::int64 SettingsFolderFile::readSome (void* destination, size_t bytes)
{
    DWORD count = 0;

    if (::ReadFile (toHandle (handle), destination, static_cast<DWORD> (bytes), &count, nullptr) == FALSE)
        return -1;

    return static_cast<juce::int64> (count);
}

void SettingsFolderFile::restrictToOwner()
{
    // The file inherits the access list of the user's profile (see PrivateSettingsFile).
}

void SettingsFolderFile::closeHandle()
{
    ::CloseHandle (toHandle (handle));
}

bool SettingsFolderFile::replace (const juce::File& target, const juce::MemoryBlock& content)
{
    const auto folder = folderStatus (target.getParentDirectory());
    note (target.getParentDirectory(), folder, true);

    if (folder != Status::open)
        return false;

    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
    {
        const auto temporary = target.getSiblingFile (temporaryNameFor (target));

        // Only a new file: nothing that already has the name (a link put there) is opened.
        const auto opened = ::CreateFileW (temporary.getFullPathName().toWideCharPointer(),
                                           GENERIC_WRITE,
                                           0,
                                           nullptr,
                                           CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr);

        if (opened == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS)
            continue;

        if (opened == INVALID_HANDLE_VALUE)
            return false;

        DWORD written = 0;
        bool complete = content.getSize() == 0
                        || (::WriteFile (opened, content.getData(), static_cast<DWORD> (content.getSize()), &written, nullptr) != FALSE
                            && written == content.getSize());
        complete = ::FlushFileBuffers (opened) != FALSE && complete;
        ::CloseHandle (opened);

        // The rename takes the place of the entry with the file's name (a link is replaced,
        // not followed); a folder there stays.
        if (complete
            && ::MoveFileExW (temporary.getFullPathName().toWideCharPointer(),
                              target.getFullPathName().toWideCharPointer(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   != FALSE)
            return true;

        ::DeleteFileW (temporary.getFullPathName().toWideCharPointer());
        return false;
    }

    return false;
}

SettingsFolderFile::Status SettingsFolderFile::prepareFolder (const juce::File& folder, bool createIfMissing)
{
    // The new folder inherits the profile's access list (see PrivateSettingsFile); whatever
    // has the name already stays.
    if (createIfMissing && folderStatus (folder) == Status::missing)
        folder.createDirectory();

    const auto status = folderStatus (folder);
    note (folder, status, true);
    return status;
}

#endif
