#pragma once

#include "plugin/FolderEventSource.h"
#include "plugin/FolderPollingThread.h"

#include <filesystem>
#include <map>
#include <optional>

/**
    Reports the changes of one folder by looking at its files' modification times and
    sizes about once a second.

    The source for platforms without a native one, and for folders a native source
    refuses. It cannot tell a rename from a deletion and a creation, and reports those.
*/
class PollingFolderEventSource : public FolderEventSource, private FolderPollingThread::Client
{
public:
    static std::unique_ptr<PollingFolderEventSource> open (const juce::File& folder, Callback callback);

    ~PollingFolderEventSource() override;

private:
    PollingFolderEventSource (const juce::File& folder, Callback callback);

    struct Stamp
    {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;

        bool operator== (const Stamp& other) const { return modified == other.modified && size == other.size; }
        bool operator!= (const Stamp& other) const { return ! operator== (other); }
    };

    /** The files of the folder by name. */
    using Snapshot = std::map<juce::String, Stamp>;

    /** Nothing when the folder could not be read to its end. */
    std::optional<Snapshot> takeSnapshot() const;
    void poll() override;

    const std::filesystem::path folder;
    const Callback callback;

    /** Touched on the polling thread only, once the source is registered. */
    Snapshot lastSeen;

    JUCE_DECLARE_NON_COPYABLE (PollingFolderEventSource)
};
