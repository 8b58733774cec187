#include "ardour/ArdourSessionFile.h"

ArdourSessionFile::ArdourSessionFile (const juce::File& sessionFile, const juce::String& plugin) :
    file (sessionFile), pluginName (plugin)
{
}

juce::Result ArdourSessionFile::readChunkText (juce::String& text) const
{
    const auto session = juce::parseXML (file);

    if (session == nullptr)
        return juce::Result::fail ("The session file " + file.getFullPathName() + " is missing or no XML");

    std::vector<const juce::XmlElement*> processors;

    // Processors sit in routes, and Ardour may nest them further: search the whole tree.
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
    {
        if (element.hasTagName ("Processor") && element.getStringAttribute ("type") == "vst3"
            && element.getStringAttribute ("name") == pluginName)
            processors.push_back (&element);

        for (const auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*session);

    if (processors.size() != 1)
        return juce::Result::fail ("The session file holds " + juce::String (processors.size()) + " " + pluginName
                                   + " VST3 processors instead of one");

    const auto* plugin = processors.front()->getChildByName ("vst3");
    const auto* chunk = plugin != nullptr ? plugin->getChildByName ("chunk") : nullptr;

    if (chunk == nullptr)
        return juce::Result::fail ("The session file has no <vst3><chunk> for " + pluginName);

    text = chunk->getAllSubText().trim();
    return juce::Result::ok();
}

juce::Result ArdourSessionFile::readPluginState (juce::MemoryBlock& state) const
{
    juce::String text;
    const auto found = readChunkText (text);

    if (found.failed())
        return found;

    juce::MemoryOutputStream decoded;

    if (text.isEmpty() || ! juce::Base64::convertFromBase64 (decoded, text))
        return juce::Result::fail ("The session's chunk for " + pluginName + " is no base64: " + text);

    state = decoded.getMemoryBlock();
    return juce::Result::ok();
}

juce::Result ArdourSessionFile::writePluginState (const juce::MemoryBlock& state)
{
    juce::String oldText;
    const auto found = readChunkText (oldText);

    if (found.failed())
        return found;

    const auto content = file.loadFileAsString();
    const auto oldElement = "<chunk>" + oldText + "</chunk>";

    if (content.indexOf (oldElement) < 0 || content.indexOf (oldElement) != content.lastIndexOf (oldElement))
        return juce::Result::fail ("The session file does not hold " + pluginName + "'s chunk exactly once");

    const auto newElement = "<chunk>" + juce::Base64::toBase64 (state.getData(), state.getSize()) + "</chunk>";

    if (! file.replaceWithText (content.replace (oldElement, newElement), false, false, "\n"))
        return juce::Result::fail ("Could not write " + file.getFullPathName());

    return juce::Result::ok();
}
