#pragma once

#include "sync/ProcessorJob.h"

#include <functional>

/**
    One request to the service made off the message thread, for work the user started
    (a login code, a login poll, a new track).

    The work runs on a pool thread with the job's cancellation (the pool's request to stop
    the job aborts the exchange) and returns what the message thread should do with the
    answer; that completion runs there only while the instance lives. The completion
    must check itself whether whoever asked is still there and still wants the answer.
*/
class RequestJob : public ProcessorJob
{
public:
    using Completion = std::function<void()>;
    using Work = std::function<Completion (RequestCancellation&)>;

    RequestJob (const juce::String& name, const JobContext& context, Work work);

    JobStatus runJob() override;

private:
    Work work;

    JUCE_DECLARE_NON_COPYABLE (RequestJob)
};
