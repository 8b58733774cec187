#include "model/SettingsFolderFile.h"

#include <mutex>
#include <set>

namespace
{
    /** Large enough that a settings file takes a read or two. */
    constexpr size_t readChunkBytes = 64 * 1024;
}

SettingsFolderFile::SettingsFolderFile (const juce::File& fileToOpen, Purpose purpose) :
    file (fileToOpen)
{
    status = open (purpose);
    note (status == Status::foreign ? foreignEntry : file, status, foreignEntry == file.getParentDirectory());
}

SettingsFolderFile::~SettingsFolderFile()
{
    if (handle != noHandle)
        closeHandle();
}

std::optional<juce::MemoryBlock> SettingsFolderFile::readAtMost (juce::int64 maximumBytes)
{
    if (status != Status::open)
        return std::nullopt;

    juce::MemoryBlock bytes;

    // The bound is held while reading: the file may grow meanwhile.
    for (;;)
    {
        const auto start = bytes.getSize();
        bytes.setSize (start + readChunkBytes);
        const auto count = readSome (static_cast<char*> (bytes.getData()) + start, readChunkBytes);

        if (count < 0)
            return std::nullopt;

        bytes.setSize (start + static_cast<size_t> (count));

        if (static_cast<juce::int64> (bytes.getSize()) > maximumBytes)
            return std::nullopt;

        if (count == 0)
            return bytes;
    }
}

juce::String SettingsFolderFile::temporaryNameFor (const juce::File& target)
{
    return target.getFileNameWithoutExtension() + "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
           + target.getFileExtension();
}

void SettingsFolderFile::note (const juce::File& entry, Status entryStatus, bool isFolder)
{
    // Every read of the settings (each instance's, at every change the watchers report)
    // would tell it again otherwise.
    static std::mutex mutex;
    static std::set<juce::String> reported;

    const auto path = entry.getFullPathName();
    const std::lock_guard<std::mutex> lock (mutex);

    if (entryStatus != Status::foreign)
    {
        // What was foreign there and is no longer may be told of again if it comes back.
        reported.erase (path);
        reported.erase (entry.getParentDirectory().getFullPathName());
        return;
    }

    if (reported.insert (path).second)
        juce::Logger::writeToLog ("Volsnap: " + path
                                  + (isFolder ? " is not a plain folder (it is a link, or no folder)"
                                              : " is not a plain file (it is a link, a FIFO, a folder or a device)")
                                  + ": it is left as it is, and no login is read, written or locked through it");
}
