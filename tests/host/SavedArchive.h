#pragma once

#include <juce_core/juce_core.h>

/**
    The picture archive as a saved Volsnap session holds it, for comparing what an instance
    saved with what it should have archived.
*/
namespace SavedArchive
{
    /** An archive's bytes: the session keeps binary properties as "base64:" attributes in
        JUCE's own encoding. Empty when the archive is absent. */
    juce::MemoryBlock read (const juce::XmlElement& session, const juce::String& name);

    /** The session's order of pictures as stored: per id its length (32-bit little-endian),
        then its bytes. */
    juce::MemoryBlock encodedOrder (const juce::StringArray& ids);
}
