#include "model/SettingsFolderFile.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
    constexpr mode_t ownerOnlyFile = 0600;
    constexpr mode_t ownerOnlyFolder = 0700;
    constexpr mode_t permissionBits = 07777;

    /** What a failed open without following says of the entry: a link (ELOOP; EMLINK on
        FreeBSD), a folder where a file belongs (EISDIR), a file where a folder belongs
        (ENOTDIR), a socket (ENXIO). */
    SettingsFolderFile::Status statusAfterFailedOpen (int error)
    {
        if (error == ENOENT)
            return SettingsFolderFile::Status::missing;

        if (error == ELOOP || error == EMLINK || error == EISDIR || error == ENOTDIR || error == ENXIO)
            return SettingsFolderFile::Status::foreign;

        return SettingsFolderFile::Status::failed;
    }

    /** The settings folder, opened without following a link in its place: every file of it is
        then opened relative to this descriptor, so the folder checked is the folder used. */
    class OpenFolder
    {
    public:
        explicit OpenFolder (const juce::File& folder) :
            descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
            status (descriptor >= 0 ? SettingsFolderFile::Status::open : statusAfterFailedOpen (errno)) {}

        ~OpenFolder()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }

        const int descriptor;
        const SettingsFolderFile::Status status;

        JUCE_DECLARE_NON_COPYABLE (OpenFolder)
    };

    /** Sets the mode through the open descriptor, and only when it differs: a change of mode
        is a change the other instances' settings watchers see. */
    void setModeOf (int descriptor, mode_t mode)
    {
        struct stat status
        {};

        // A file with another name elsewhere (a hard link) is that other file too.
        if (::fstat (descriptor, &status) == 0 && (S_ISDIR (status.st_mode) || status.st_nlink == 1)
            && (status.st_mode & permissionBits) != mode)
            ::fchmod (descriptor, mode);
    }

    bool writeAll (int descriptor, const juce::MemoryBlock& content)
    {
        const auto* data = static_cast<const char*> (content.getData());
        size_t left = content.getSize();

        while (left > 0)
        {
            const auto written = ::write (descriptor, data, left);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            left -= static_cast<size_t> (written);
        }

        return true;
    }
}

SettingsFolderFile::Status SettingsFolderFile::open (Purpose purpose)
{
    const OpenFolder folder (file.getParentDirectory());

    if (folder.status != Status::open)
    {
        if (folder.status == Status::foreign)
            foreignEntry = file.getParentDirectory();

        return folder.status;
    }

    // Without waiting (a FIFO would wait for a writer) and without following a link; the
    // lock file is made if missing.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (purpose == Purpose::lock ? O_CREAT : 0);
    const int descriptor = ::openat (folder.descriptor, file.getFileName().toRawUTF8(), flags, ownerOnlyFile);

    if (descriptor < 0)
    {
        const auto result = statusAfterFailedOpen (errno);

        if (result == Status::foreign)
            foreignEntry = file;

        return result;
    }

    struct stat opened
    {};

    if (::fstat (descriptor, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (descriptor);
        foreignEntry = file;
        return Status::foreign;
    }

    // A regular file: its reads wait for the disk as ever.
    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    handle = descriptor;
    return Status::open;
}

juce::int64 SettingsFolderFile::readSome (void* destination, size_t bytes)
{
    for (;;)
    {
        const auto count = ::read (static_cast<int> (handle), destination, bytes);

        if (count >= 0 || errno != EINTR)
            return count;
    }
}

void SettingsFolderFile::restrictToOwner()
{
    if (status == Status::open)
        setModeOf (static_cast<int> (handle), ownerOnlyFile);
}

void SettingsFolderFile::closeHandle()
{
    ::close (static_cast<int> (handle));
}

bool SettingsFolderFile::replace (const juce::File& target, const juce::MemoryBlock& content)
{
    const OpenFolder folder (target.getParentDirectory());
    note (target.getParentDirectory(), folder.status, true);

    if (folder.status != Status::open)
        return false;

    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
    {
        const auto temporaryName = temporaryNameFor (target);

        // Only a new file: nothing that already has the name (a link put there) is opened.
        const int descriptor = ::openat (folder.descriptor,
                                         temporaryName.toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         ownerOnlyFile);

        if (descriptor < 0 && errno == EEXIST)
            continue;

        if (descriptor < 0)
            return false;

        // The mode exactly (the process's umask may have taken more away); synced before the
        // rename, as JUCE's own saves are, so that a crash leaves the old file or the new one.
        bool written = ::fchmod (descriptor, ownerOnlyFile) == 0 && writeAll (descriptor, content) && ::fsync (descriptor) == 0;
        written = ::close (descriptor) == 0 && written;

        // The rename takes the place of the entry with the file's name, whatever it is, and
        // follows no link; a folder there stays.
        if (written && ::renameat (folder.descriptor, temporaryName.toRawUTF8(), folder.descriptor, target.getFileName().toRawUTF8()) == 0)
            return true;

        ::unlinkat (folder.descriptor, temporaryName.toRawUTF8(), 0);
        return false;
    }

    return false;
}

SettingsFolderFile::Status SettingsFolderFile::prepareFolder (const juce::File& folder, bool createIfMissing)
{
    if (createIfMissing)
    {
        // Made owner-only from the start; whatever has the name already stays.
        folder.getParentDirectory().createDirectory();
        ::mkdir (folder.getFullPathName().toRawUTF8(), ownerOnlyFolder);
    }

    const OpenFolder opened (folder);
    note (folder, opened.status, true);

    if (opened.status == Status::open)
        setModeOf (opened.descriptor, ownerOnlyFolder);

    return opened.status;
}

#endif
