/*
 * Reads one plug-in's processor out of a saved Ardour session, and replaces a piece of text in a
 * file. Both insist on exactly one match and otherwise return a failure, so that a test cannot go
 * on with the wrong element or an ambiguous edit.
 */
#include "ardour/ArdourSessionFile.h"

ArdourSessionFile::ArdourSessionFile (const juce::File& file, const juce::String& plugin) :
    sessionFile (file), pluginName (plugin)
{
}

juce::Result ArdourSessionFile::readProcessor (const juce::String& type,
                                               std::unique_ptr<juce::XmlElement>& processor) const
{
    const auto session = juce::parseXML (sessionFile);

    if (session == nullptr)
        return juce::Result::fail ("The session file " + sessionFile.getFullPathName() + " is missing or no XML");

    // These point into the parsed session and are valid only as long as it lives.
    std::vector<const juce::XmlElement*> processors;

    // Processors sit in routes, and Ardour may nest them further: search the whole tree.
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element) {
        if (element.hasTagName ("Processor") && element.getStringAttribute ("type") == type
            && element.getStringAttribute ("name") == pluginName)
            processors.push_back (&element);

        for (const auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*session);

    if (processors.size() != 1)
        return juce::Result::fail ("The session file holds " + juce::String (processors.size()) + " " + pluginName
                                   + " processors of type " + type + " instead of one");

    // A deep copy, since the tree it comes from is freed on return. On failure the caller's
    // pointer is left as it was.
    processor = std::make_unique<juce::XmlElement> (*processors.front());
    return juce::Result::ok();
}

juce::Result
ArdourSessionFile::replaceOnce (const juce::File& file, const juce::String& oldText, const juce::String& newText)
{
    const auto content = file.loadFileAsString();

    // The first and last positions agree only for a single occurrence. A missing file reads as
    // empty text and is refused here too.
    if (content.indexOf (oldText) < 0 || content.indexOf (oldText) != content.lastIndexOf (oldText))
        return juce::Result::fail (file.getFullPathName() + " does not hold the text to replace exactly once");

    // Written as UTF-8 without a byte order mark, with "\n" line ends.
    if (! file.replaceWithText (content.replace (oldText, newText), false, false, "\n"))
        return juce::Result::fail ("Could not write " + file.getFullPathName());

    return juce::Result::ok();
}
