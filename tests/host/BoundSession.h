#pragma once

#include <juce_core/juce_core.h>

/** The session a host keeps for an instance bound to a track, for the state checks of
    every plug-in format. */
namespace BoundSession
{
    /** A session with a bound track, the three archives and every scalar property, as
        saved: the XML text on one line. */
    juce::String xml();

    /** Every attribute of the bound session is in the saved element with the very same
        text, and the saved one adds only the layout version. */
    void expectKept (const juce::XmlElement& saved);
} // namespace BoundSession
