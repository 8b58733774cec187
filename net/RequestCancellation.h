#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class HttpTransfer;

/**
    Lets another thread abort the exchange an ApiRequest is running.

    Once cancelled it stays cancelled: the running exchange ends at once with no answer
    (status 0), and a later exchange given the same object does not even connect.
    cancel() never waits for the network: tearing the transfer down is left to the HTTP
    client's own thread.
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

    /** Waits that long unless cancelled before or meanwhile; true when the time passed. */
    bool pauseUnlessCancelled (int milliseconds);

    void exitSignalSent() override { cancel(); }

private:
    friend class HttpClient;

    /** Registers the transfer an exchange is about to start; false when already cancelled. */
    bool attach (std::shared_ptr<HttpTransfer> transfer);

    /** Called once the registered transfer has ended. */
    void detach();

    juce::CriticalSection lock;
    std::shared_ptr<HttpTransfer> transfer;
    bool cancelled = false;
    juce::WaitableEvent cancelledEvent { true };

    JUCE_DECLARE_NON_COPYABLE (RequestCancellation)
};
