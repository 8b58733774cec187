/*
 * Reaches the processor's bytes in a VST3 plug-in's saved state by peeling off one layer per step:
 * the XML element, base64, the preset and the JUCE wrapper's tail. Writing peels the same layers,
 * swaps the innermost bytes and rebuilds the outer ones around them. The session file is changed
 * only in the last step, after every layer has been read successfully.
 */
#include "ardour/Vst3SavedState.h"

#include "ardour/JuceWrapperState.h"
#include "ardour/Vst3PresetData.h"

namespace
{
    const juce::String processorType { "vst3" };
    const juce::String componentChunkId { "Comp" };

    juce::String hexOf (const juce::MemoryBlock& bytes)
    {
        return juce::String::toHexString (bytes.getData(), static_cast<int> (bytes.getSize()));
    }
}

Vst3SavedState::Vst3SavedState (const juce::File& sessionFile, const juce::String& pluginName) :
    session (sessionFile, pluginName)
{
}

juce::Result Vst3SavedState::readChunkText (juce::String& text) const
{
    std::unique_ptr<juce::XmlElement> processor;
    const auto found = session.readProcessor (processorType, processor);

    if (found.failed())
        return found;

    const auto* plugin = processor->getChildByName ("vst3");
    const auto* chunk = plugin != nullptr ? plugin->getChildByName ("chunk") : nullptr;

    if (chunk == nullptr)
        return juce::Result::fail ("The session file has no <vst3><chunk> for the plug-in");

    text = chunk->getAllSubText().trim();
    return juce::Result::ok();
}

// Hands back the encoded text along with the parsed preset, because write needs it to find the old
// chunk in the file.
juce::Result Vst3SavedState::readPreset (juce::String& chunkText, Vst3PresetData& preset) const
{
    const auto found = readChunkText (chunkText);

    if (found.failed())
        return found;

    juce::MemoryOutputStream decoded;

    if (chunkText.isEmpty() || ! juce::Base64::convertFromBase64 (decoded, chunkText))
        return juce::Result::fail ("The session's VST3 chunk is no base64: " + chunkText);

    auto parsed = Vst3PresetData::parse (decoded.getMemoryBlock());

    // Requiring the component chunk here is what lets read and write use the result of find
    // without a null check.
    if (! parsed.has_value() || parsed->find (componentChunkId) == nullptr)
        return juce::Result::fail ("The session's VST3 chunk is no preset with a component chunk: "
                                   + hexOf (decoded.getMemoryBlock()));

    preset = std::move (*parsed);
    return juce::Result::ok();
}

juce::Result Vst3SavedState::read (juce::MemoryBlock& processorState) const
{
    juce::String chunkText;
    Vst3PresetData preset;
    const auto found = readPreset (chunkText, preset);

    if (found.failed())
        return found;

    // Only the processor's part is kept; a component state without the wrapper's marker comes back
    // whole.
    processorState = JuceWrapperState::split (preset.find (componentChunkId)->data).processorState;
    return juce::Result::ok();
}

juce::Result Vst3SavedState::write (const juce::MemoryBlock& processorState)
{
    juce::String chunkText;
    Vst3PresetData preset;
    const auto found = readPreset (chunkText, preset);

    if (found.failed())
        return found;

    // A reference into the preset, so the assignment below changes what preset.write() stores. The
    // split parts are copies and stay valid after it.
    auto& component = preset.find (componentChunkId)->data;
    auto parts = JuceWrapperState::split (component);

    // The tail is carried over from the saved state, not made here, so without one there is
    // nothing to put behind the new bytes.
    if (parts.wrapperTail.isEmpty())
        return juce::Result::fail ("The saved state lacks the JUCE wrapper's private data");

    parts.processorState = processorState;
    component = parts.join();

    // Offsets follow the new length: if the component grows from 100 to 140 bytes, a chunk after
    // it moves from 148 to 188.
    const auto newPreset = preset.write();
    // The search text includes the tags, so it matches a complete chunk element rather than part
    // of a longer text.
    return ArdourSessionFile::replaceOnce (session.file(),
                                           "<chunk>" + chunkText + "</chunk>",
                                           "<chunk>" + juce::Base64::toBase64 (newPreset.getData(), newPreset.getSize())
                                               + "</chunk>");
}
