#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The one thread of this process that polls folders for every polling folder source.

    It runs only while a client is registered: the first client starts it and the last one
    to leave stops it, so instances that are gone leave nothing behind that keeps checking.
*/
class FolderPollingThread : private juce::Thread
{
public:
    /** About once a second: a login reaches the other instances quickly enough, and a look
        at a few files that often costs nothing noticeable. */
    static constexpr int intervalMs = 1000;

    class Client
    {
    public:
        virtual ~Client() = default;

        /** Called on the polling thread about once every intervalMs. */
        virtual void poll() = 0;
    };

    /** Starts polling the client, and the thread if it is the first client. Any thread. */
    static void add (Client& client);

    /** Stops polling the client: once this returns, its poll() is not called any more. The
        last client stops the thread. Any thread but the polling thread. */
    static void remove (Client& client);

    /** Whether the thread runs, which it does exactly while clients are registered. */
    static bool isRunning();

    ~FolderPollingThread() override;

private:
    FolderPollingThread();

    void run() override;

    struct Shared;
    static Shared& shared();

    JUCE_DECLARE_NON_COPYABLE (FolderPollingThread)
};
