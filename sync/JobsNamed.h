/*
 * A selector for calls such as removeAllJobs that matches the whole job name exactly, case
 * included.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Picks a pool's jobs by name. */
class JobsNamed : public juce::ThreadPool::JobSelector
{
public:
    explicit JobsNamed (juce::String nameToMatch) :
        name (std::move (nameToMatch)) {}
    bool isJobSuitable (juce::ThreadPoolJob* job) override { return job->getJobName() == name; }

private:
    const juce::String name;
};
