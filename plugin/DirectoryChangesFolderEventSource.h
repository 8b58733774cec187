#pragma once

#include "plugin/FolderEventSource.h"

#if JUCE_WINDOWS

/**
    Reports the changes of one folder through Windows' ReadDirectoryChangesW.

    The first read is asked for before open() returns, so that Windows records every change
    from then on, also those that happen before the thread runs; a thread of its own then
    waits for each read to complete and for a stop event, so destruction ends the wait at
    once instead of polling.
*/
class DirectoryChangesFolderEventSource : public FolderEventSource, private juce::Thread
{
public:
    /** nullptr when Windows refuses the folder (it does not exist, no permission). */
    static std::unique_ptr<DirectoryChangesFolderEventSource> open (const juce::File& folder, Callback callback);

    ~DirectoryChangesFolderEventSource() override;

private:
    struct Handles;

    DirectoryChangesFolderEventSource (std::unique_ptr<Handles> handles, Callback callback);

    void run() override;

    /** Asks Windows for the next changes; false when the folder cannot be read any more. */
    bool startReading();

    /** Reports every change record of a completed read. */
    void reportRecords (size_t length);

    /** Ends a read that is still pending, so that nothing writes into the buffer afterwards. */
    void cancelReading();

    const std::unique_ptr<Handles> handles;
    const Callback callback;

    JUCE_DECLARE_NON_COPYABLE (DirectoryChangesFolderEventSource)
};

#endif
