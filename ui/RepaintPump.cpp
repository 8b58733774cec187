#include "ui/RepaintPump.h"

#include <vector>

RepaintPump::RepaintPump() { startTimerHz (ratePerSecond); }

RepaintPump::~RepaintPump() { stopTimer(); }

void RepaintPump::timerCallback()
{
    // Painting one window may deliver messages that close another (Windows hands a window the
    // messages sent to it while it looks at its queue), so each is checked just before.
    std::vector<juce::ComponentPeer*> peers;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        peers.push_back (juce::ComponentPeer::getPeer (i));

    for (auto* peer : peers)
        if (juce::ComponentPeer::isValidPeer (peer))
            peer->performAnyPendingRepaintsNow();
}
