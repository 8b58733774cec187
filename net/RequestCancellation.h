#pragma once

#include <juce_core/juce_core.h>

/**
    Lets another thread abort the exchange an ApiRequest is running.

    Once cancelled it stays cancelled: the running exchange ends at once with no answer
    (status 0), and a later exchange given the same object does not even connect.
    As a Thread::Listener it can be added to a thread-pool job, so that the pool's
    request to stop the job aborts the job's request.
*/
class RequestCancellation : public juce::Thread::Listener
{
public:
    RequestCancellation() = default;

    /** Any thread. */
    void cancel();

    bool isCancelled() const;

    void exitSignalSent() override { cancel(); }

private:
    friend class ApiRequest;

    /** Registers the stream an exchange is about to connect; false when already cancelled. */
    bool attach (juce::WebInputStream& stream);

    /** Called before the registered stream is destroyed. */
    void detach();

    juce::CriticalSection lock;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (RequestCancellation)
};
