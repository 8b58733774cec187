#include "model/ChangeSignal.h"

#include "model/SessionProperties.h"

ChangeSignal::ChangeSignal (juce::ValueTree& stateToSignal, MessageThreadCaller& caller) :
    state (stateToSignal), messageThread (caller)
{
}

void ChangeSignal::announce()
{
    // The shared random generator is not thread-safe either: draw on the message thread.
    messageThread.call ([this] { state.setProperty (SessionProperties::trigger, juce::Random::getSystemRandom().nextInt64(), nullptr); });
}

void ChangeSignal::announce (const juce::var& value)
{
    messageThread.call ([this, value] { state.setProperty (SessionProperties::trigger, value, nullptr); });
}
