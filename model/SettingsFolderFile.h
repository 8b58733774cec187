#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    A file of the settings folder (the settings file, its lock file), opened so that whatever
    else a program of the user puts in its place can neither hang the host nor lead a read, a
    lock, a write or a change of mode elsewhere.

    Any program of the user may put there a FIFO (opening one for reading waits for a writer
    for ever, on the message thread), a symbolic link (to a file elsewhere, whose mode a
    restriction would change, or dangling, to make a file wherever it points), a folder or a
    device. So nothing is opened through a link or waited for: on Linux and macOS with
    O_NOFOLLOW | O_NONBLOCK, the file relative to the folder's own descriptor (itself opened
    with O_NOFOLLOW, so no link can be swapped in between); on Windows with
    FILE_FLAG_OPEN_REPARSE_POINT. An open file counts only once its open handle shows a
    regular file (fstat; on Windows a disk file that is neither a folder nor a reparse point),
    and every later step goes through that handle. Anything else is foreign: it is never
    read, locked, written through or changed, and the log tells of it once.

    The settings folder itself is checked the same way: a link in its place is foreign (the
    plug-in would write, and make owner-only, whatever folder it points to). The folders above
    it are followed as ever, so a home folder behind a link works.

    The platform's part lies in SettingsFolderFilePosix.cpp and SettingsFolderFileWindows.cpp.
*/
class SettingsFolderFile
{
public:
    enum class Status
    {
        open,
        missing,
        foreign, ///< something else than a regular file, or a settings folder that is no folder of its own
        failed   ///< a regular file that could not be opened (no access, no memory)
    };

    enum class Purpose
    {
        read,
        lock ///< created, owner-only, if missing
    };

    SettingsFolderFile (const juce::File& file, Purpose purpose);
    ~SettingsFolderFile();

    Status getStatus() const { return status; }

    /** The whole file, or nothing when it holds more than maximumBytes or a read fails. */
    std::optional<juce::MemoryBlock> readAtMost (juce::int64 maximumBytes);

    /** Takes every access but the owner's away from the open file (Windows: nothing to do,
        see PrivateSettingsFile). A file with another name elsewhere (a hard link) is left as
        it is: its mode is that other file's too. */
    void restrictToOwner();

    /** The platform's handle of the open file (a descriptor, a HANDLE), for the lock. */
    juce::int64 nativeHandle() const { return handle; }

    /** Writes the file anew: a new owner-only file beside it, created only if nothing has that
        name yet, replaces it by a rename, which takes the place of whatever entry has the
        file's name without following it. False when the folder is foreign or missing, or the
        entry cannot be replaced (a folder); nothing is changed then. */
    static bool replace (const juce::File& file, const juce::MemoryBlock& content);

    /** Creates the settings folder, owner-only, if it is missing, and takes every access but
        the owner's away from it otherwise; a foreign folder is left as it is. The folder's
        status after. */
    static Status prepareFolder (const juce::File& folder, bool createIfMissing);

private:
    // The platform's part (one source file per platform).
    static constexpr juce::int64 noHandle = -1;

    /** Opens the file, or tells what is in its place; names in `foreignEntry` what was foreign. */
    Status open (Purpose purpose);

    /** Reads at most that many bytes at the file's current position: 0 at its end, -1 on error. */
    juce::int64 readSome (void* destination, size_t bytes);

    void closeHandle();

    /** A name for the new file that replaces the target, as JUCE names the temporary file of
        its own saves. */
    static juce::String temporaryNameFor (const juce::File& target);

    /** Names tried for that file before giving up: another instance writing at the same
        moment takes one, nothing else does. */
    static constexpr int temporaryNameAttempts = 16;

    /** Tells the log once about an entry found foreign, and again only after it was not. */
    static void note (const juce::File& entry, Status status, bool isFolder);

    const juce::File file;
    juce::File foreignEntry;
    juce::int64 handle = noHandle;
    Status status = Status::failed;

    JUCE_DECLARE_NON_COPYABLE (SettingsFolderFile)
};
