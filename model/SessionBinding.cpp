#include "model/SessionBinding.h"

#include "model/SessionProperties.h"

SessionBinding::SessionBinding (juce::ValueTree& state, juce::CriticalSection& dataLock, MessageThreadCaller& caller, std::function<void()> tellHostToUse) :
    tree (state), messageThread (caller), tellHost (std::move (tellHostToUse)), mirror (state, dataLock)
{
}

void SessionBinding::markSessionChanged()
{
    // The binding and the picture archive are no parameters: without this a host has no
    // reason to count the session as modified, and closing it unsaved would lose them.
    if (tellHost != nullptr)
        tellHost();

    const auto current = static_cast<float> (static_cast<double> (tree.getProperty (SessionProperties::dummy, 0.0)));
    constexpr float step = 0.1f;
    const float next = current < 1.0f ? current + step : 0.0f;

    tree.setProperty (SessionProperties::dummy, static_cast<double> (next), nullptr);
}

void SessionBinding::clearIfNoTrack()
{
    messageThread.call ([this] {
        if (SessionProperties::readText (tree, SessionProperties::selectedTrackId).isEmpty())
            clearSessionBinding (tree);
    });
}

void SessionBinding::clearSessionBinding (juce::ValueTree& tree)
{
    using namespace SessionProperties;

    for (const auto& name : { userAccountId, userId, userEmail, selectedProjectId, selectedProjectTitle,
                              selectedVersionId, selectedVersionTitle, selectedTrackTitle })
        tree.setProperty (name, juce::String(), nullptr);

    tree.setProperty (imageIndex, 0, nullptr);
    tree.removeProperty (pictures, nullptr);
    tree.removeProperty (positions, nullptr);
}
