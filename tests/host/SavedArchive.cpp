/*
 * Decodes archived bytes from a saved session and builds the expected order bytes to compare with
 * them.
 */
#include "SavedArchive.h"

namespace SavedArchive
{
    juce::MemoryBlock read (const juce::XmlElement& session, const juce::String& name)
    {
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (session.getStringAttribute ("base64:" + name));
        return bytes;
    }

    juce::MemoryBlock encodedOrder (const juce::StringArray& ids)
    {
        juce::MemoryOutputStream stream;

        for (const auto& id : ids)
        {
            // The length counts bytes, not characters: "t-3" gives 3, 0, 0, 0, then its three
            // bytes.
            stream.writeInt (static_cast<int> (id.getNumBytesAsUTF8()));
            stream.write (id.toRawUTF8(), id.getNumBytesAsUTF8());
        }

        return stream.getMemoryBlock();
    }
}
