/*
 * Reads and replaces the state string of an LV2 plug-in that a saved session keeps in a Turtle
 * file of its own. Both directions first follow the session's processor element to that file and
 * cut out the quoted text after the state key. Reading then decodes the text, while writing uses
 * it to find the literal to replace. A failure at any step is handed up unchanged.
 */
#include "ardour/Lv2SavedState.h"

namespace
{
    const juce::String processorType { "lv2" };
    const juce::String stateFileName { "state.ttl" };
    const juce::String quote { "\"" };
}

Lv2SavedState::Lv2SavedState (const juce::File& sessionFile, const juce::String& pluginName, const juce::String& key) :
    session (sessionFile, pluginName), stateKey (key)
{
}

juce::Result Lv2SavedState::findStateFile (juce::File& stateFile) const
{
    std::unique_ptr<juce::XmlElement> processor;
    const auto found = session.readProcessor (processorType, processor);

    if (found.failed())
        return found;

    const auto* plugin = processor->getChildByName ("lv2");
    const auto stateFolder = plugin != nullptr ? plugin->getStringAttribute ("state-dir") : juce::String();
    const auto id = processor->getStringAttribute ("id");

    // A missing attribute reads as an empty string, so this one check covers both absent and empty
    // values.
    if (stateFolder.isEmpty() || id.isEmpty())
        return juce::Result::fail ("The session file has no <lv2 state-dir> or no id for the plug-in: "
                                   + processor->toString());

    // With id 42 and state-dir "state3" this gives plugins/42/state3/state.ttl beside the session
    // file.
    stateFile = session.file()
                    .getSiblingFile ("plugins")
                    .getChildFile (id)
                    .getChildFile (stateFolder)
                    .getChildFile (stateFileName);

    if (! stateFile.existsAsFile())
        return juce::Result::fail ("The session names a state folder without " + stateFile.getFullPathName());

    return juce::Result::ok();
}

juce::Result Lv2SavedState::readStateText (juce::File& stateFile, juce::String& text) const
{
    const auto found = findStateFile (stateFile);

    if (found.failed())
        return found;

    // lilv writes the property as "<KEY> "TEXT"", the text a plain literal: JUCE's base64
    // has no character Turtle would escape.
    const auto turtle = stateFile.loadFileAsString();
    const auto key = "<" + stateKey + ">";
    const auto keyAt = turtle.indexOf (key);

    // The key must occur exactly once, or it would be unclear which literal holds the state.
    if (keyAt < 0 || turtle.indexOf (keyAt + 1, key) >= 0)
        return juce::Result::fail (stateFile.getFullPathName() + " does not hold " + key + " once:\n" + turtle);

    // In <k> "3.abc" the key ends at index 3, the quotes are at 4 and 10, and the text is
    // characters 5 to 9.
    const auto start = turtle.indexOf (keyAt + key.length(), quote);
    const auto end = start < 0 ? -1 : turtle.indexOf (start + 1, quote);

    if (end < 0)
        return juce::Result::fail (stateFile.getFullPathName() + " holds no string for " + key + ":\n" + turtle);

    text = turtle.substring (start + 1, end);
    return juce::Result::ok();
}

juce::Result Lv2SavedState::read (juce::MemoryBlock& processorState) const
{
    juce::File stateFile;
    juce::String text;
    const auto found = readStateText (stateFile, text);

    if (found.failed())
        return found;

    // This is MemoryBlock's own encoding, a byte count, a dot and the data, not the standard
    // base64 of juce::Base64.
    if (! processorState.fromBase64Encoding (text))
        return juce::Result::fail ("The state string in " + stateFile.getFullPathName() + " is no base64: " + text);

    return juce::Result::ok();
}

juce::Result Lv2SavedState::write (const juce::MemoryBlock& processorState)
{
    juce::File stateFile;
    juce::String text;
    const auto found = readStateText (stateFile, text);

    if (found.failed())
        return found;

    // The quotes belong to the search text so that it matches the whole literal. The old text is
    // not decoded first, so a string that read rejects can still be replaced.
    return ArdourSessionFile::replaceOnce (
        stateFile, quote + text + quote, quote + processorState.toBase64Encoding() + quote);
}
