#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Picks a pool's jobs by a test; with a test that only looks and answers no, it visits
    every job under the pool's lock and removes none. */
class JobsWhere : public juce::ThreadPool::JobSelector
{
public:
    explicit JobsWhere (std::function<bool (juce::ThreadPoolJob*)> testToUse) :
        test (std::move (testToUse)) {}
    bool isJobSuitable (juce::ThreadPoolJob* job) override { return test (job); }

private:
    const std::function<bool (juce::ThreadPoolJob*)> test;
};
