#include "sync/ProcessAnswers.h"

#include "net/ServiceUrls.h"

#include <juce_cryptography/juce_cryptography.h>

ProcessAnswers::ProcessAnswers (std::chrono::milliseconds keptForToUse) :
    keptFor (keptForToUse)
{
}

ProcessAnswers::~ProcessAnswers()
{
    // As the library is unloaded or the process ends: the thread must not outlive its code.
    instancesOpened();
}

ProcessAnswers& ProcessAnswers::ofProcess()
{
    static ProcessAnswers answers { openingAge };
    return answers;
}

juce::String ProcessAnswers::keyFor (const juce::String& address, const juce::String& authorization)
{
    // Two logins' digests never meet in practice, and the digest gives the token away to nobody.
    return juce::SHA256 ((address + "\n" + authorization).toUTF8()).toHexString();
}

juce::String ProcessAnswers::userKeyOf (const juce::String& authorization) { return keyFor (apiUrl ("/me"), authorization); }

juce::String ProcessAnswers::projectsKeyOf (const juce::String& authorization) { return keyFor (apiUrl ("/projects"), authorization); }

void ProcessAnswers::forgetLogin (const juce::String& authorization)
{
    users->forgetKeysStartingWith (userKeyOf (authorization));
    projectLists->forgetKeysStartingWith (projectsKeyOf (authorization));
}

bool ProcessAnswers::holdsLogin (const juce::String& authorization)
{
    return users->holdsKeyStartingWith (userKeyOf (authorization))
           || projectLists->holdsKeyStartingWith (projectsKeyOf (authorization));
}

void ProcessAnswers::instancesOpened()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        instancesLive = true;
    }

    stopForgetting();
    forgetTooOld();
}

std::optional<ProcessAnswers::Clock::time_point> ProcessAnswers::forgetTooOld()
{
    const auto oldestKept = Clock::now() - keptFor;
    const auto oldestUser = users->forgetSentBefore (oldestKept);
    const auto oldestList = projectLists->forgetSentBefore (oldestKept);

    if (! oldestUser.has_value() && ! oldestList.has_value())
        return std::nullopt;

    return std::min (oldestUser.value_or (Clock::time_point::max()), oldestList.value_or (Clock::time_point::max()));
}

void ProcessAnswers::stopForgetting()
{
    changed.notify_all();

    // The thread only waits on the condition, which it leaves at once.
    if (forgetting.joinable())
        forgetting.join();
}

void ProcessAnswers::instancesGone()
{
    stopForgetting();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        instancesLive = false;
    }

#if JUCE_WINDOWS
    // Windows ends a library with its static destructors under the loader lock, which a
    // thread that ends then waits for: the destructor could never join the thread. There,
    // what is too old is forgotten now and when the next instance comes.
    forgetTooOld();
#else
    forgetting = std::thread ([this] { forgetAsTheyAge(); });
#endif
}

void ProcessAnswers::forgetAsTheyAge()
{
    juce::Thread::setCurrentThreadName ("Volsnap answers");
    std::unique_lock<std::mutex> lock (mutex);

    while (! instancesLive)
    {
        const auto oldest = forgetTooOld();

        if (! oldest.has_value())
            return;

        changed.wait_until (lock, *oldest + keptFor, [this] { return instancesLive; });
    }
}
