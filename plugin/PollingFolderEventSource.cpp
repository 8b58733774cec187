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
    lastSeen = takeSnapshot();
}

PollingFolderEventSource::~PollingFolderEventSource() { FolderPollingThread::remove (*this); }

PollingFolderEventSource::Snapshot PollingFolderEventSource::takeSnapshot() const
{
    Snapshot files;
    std::error_code error;

    // A file that goes while it is looked at is simply not there yet or any more.
    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
    {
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

    return files;
}

void PollingFolderEventSource::poll()
{
    auto files = takeSnapshot();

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
