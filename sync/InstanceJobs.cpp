/*
 * Gives one instance its own view of a shared thread pool by testing each job's owner. Counting,
 * naming and looking up jobs all go through one visit of the pool, while removal passes the pool a
 * selector that adds the ownership test.
 */
#include "sync/InstanceJobs.h"

#include "sync/JobsWhere.h"
#include "sync/ProcessorJob.h"

InstanceJobs::InstanceJobs (LazyThreadPool& poolToShare, const ProcessorGate& gate) :
    pool (poolToShare), owner (gate) {}

bool InstanceJobs::isOwned (juce::ThreadPoolJob* job) const
{
    const auto* processorJob = dynamic_cast<const ProcessorJob*> (job);
    return processorJob != nullptr && processorJob->worksFor (owner);
}

void InstanceJobs::addJob (ProcessorJob* job)
{
    jassert (job->worksFor (owner));
    pool.get()->addJob (job, true);
}

void InstanceJobs::forEachJob (const std::function<void (const juce::ThreadPoolJob&)>& function) const
{
    // Looking must not start a pool, so this takes only one that exists; holding the reference
    // keeps it alive during the visit.
    const auto existing = pool.existing();

    if (existing == nullptr)
        return;

    JobsWhere visitor ([&] (juce::ThreadPoolJob* job) {
        if (isOwned (job))
            function (*job);

        // Answering no for every job turns the removal into a mere visit.
        return false;
    });
    existing->removeAllJobs (false, 0, &visitor);
}

int InstanceJobs::getNumJobs() const
{
    int count = 0;
    forEachJob ([&] (const juce::ThreadPoolJob&) { ++count; });
    return count;
}

juce::StringArray InstanceJobs::getNamesOfAllJobs (bool onlyRunning) const
{
    // The pool lists its jobs last to first: reversed here to the order in which they were queued.
    juce::StringArray names;
    // Queued as A, B, C, the jobs are visited as C, B, A; inserting each at the front restores A,
    // B, C.
    forEachJob ([&] (const juce::ThreadPoolJob& job) {
        if (! onlyRunning || job.isRunning())
            names.insert (0, job.getJobName());
    });
    return names;
}

bool InstanceJobs::isPending (const juce::String& jobName) const
{
    auto pending = false;
    forEachJob ([&] (const juce::ThreadPoolJob& job) { pending = pending || (job.getJobName() == jobName && ! job.shouldExit()); });
    return pending;
}

bool InstanceJobs::removeAllJobs (bool interruptRunningJobs, int timeOutMs, juce::ThreadPool::JobSelector* selector)
{
    const auto existing = pool.existing();

    if (existing == nullptr)
        return true;

    // Ownership is tested first, so the caller's selector never sees another instance's job.
    JobsWhere owned ([&] (juce::ThreadPoolJob* job) { return isOwned (job) && (selector == nullptr || selector->isJobSuitable (job)); });
    return existing->removeAllJobs (interruptRunningJobs, timeOutMs, &owned);
}
