#include "plugin/PollingFolderEventSource.h"

std::unique_ptr<PollingFolderEventSource> PollingFolderEventSource::open (const juce::File& folder, Callback callback)
{
    std::unique_ptr<PollingFolderEventSource> source (new PollingFolderEventSource (folder, std::move (callback)));
    FolderPollingThread::add (*source);
    return source;
}

PollingFolderEventSource::PollingFolderEventSource (const juce::File& folderToWatch, Callback callbackToUse) :
    folder (std::filesystem::u8path (folderToWatch.getFullPathName().toStdString())),
    callback (std::move (callbackToUse))
{
    // What is there already is no change.
    lastSeen = takeSnapshot().value_or (Snapshot {});
}

PollingFolderEventSource::~PollingFolderEventSource() { FolderPollingThread::remove (*this); }

std::optional<PollingFolderEventSource::Snapshot> PollingFolderEventSource::takeSnapshot() const
{
    Snapshot files;
    std::error_code openError, stepError, error;

    // A file that goes while it is looked at is simply not there yet or any more; a folder
    // that cannot be opened has no files. Stepped with an error code: the throwing step of a
    // range-for would end the polling thread when the folder goes while it is read.
    for (std::filesystem::directory_iterator it (folder, openError), end; it != end; it.increment (stepError))
    {
        const auto& entry = *it;

        if (! entry.is_regular_file (error))
            continue;

        Stamp stamp;
        stamp.modified = entry.last_write_time (error);

        if (error)
            continue;

        stamp.size = entry.file_size (error);

        if (error)
            continue;

        files.emplace (juce::String::fromUTF8 (entry.path().filename().u8string().c_str()), stamp);
    }

    // A folder that could not be read to its end is no snapshot: the files not reached
    // have not gone.
    if (stepError)
        return std::nullopt;

    return files;
}

void PollingFolderEventSource::poll()
{
    auto snapshot = takeSnapshot();

    // Some files may have changed: reported as the platforms' sources report a lost count.
    if (! snapshot.has_value())
    {
        callback ({}, FolderChange::updated);
        return;
    }

    auto files = std::move (*snapshot);

    for (const auto& [name, stamp] : lastSeen)
        if (files.find (name) == files.end())
            callback (name, FolderChange::deleted);

    for (const auto& [name, stamp] : files)
    {
        const auto seen = lastSeen.find (name);

        if (seen == lastSeen.end())
            callback (name, FolderChange::created);
        else if (seen->second != stamp)
            callback (name, FolderChange::updated);
    }

    lastSeen = std::move (files);
}
