/*
 * Serves settings from values held in memory, backed by an XML file. Getters and setters go
 * through refresh() first, which reads the file on first use and later checks it again only when
 * its stamp moved. Setters edit a copy, write it and adopt it only when the write succeeded, so a
 * failed save leaves the held values as they were. An empty optional means the file may not be
 * read, unlike an empty set: lookups then give empty text and a setter starts from nothing.
 */
#include "model/SettingsFile.h"

#include "model/SettingsFolderFile.h"
#include "net/InputLimits.h"
#include "net/NestingCheck.h"
#include "net/Utf8Text.h"

#include <limits>

namespace
{
    // The names JUCE's PropertiesFile gives the parts of its XML form.
    constexpr const char* documentTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    // StringPairArray ignores case by default, so each array built here is given this flag;
    // otherwise "Key" and "key" would merge into one entry.
    constexpr bool ignoreCaseOfKeys = false;

    /** A value written back as XML text on one line. Not TextFormat::singleLine(): with it,
        JUCE hands a null pointer to strlen for an element nested behind text. */
    juce::XmlElement::TextFormat innerValueFormat()
    {
        juce::XmlElement::TextFormat format;
        format.addDefaultHeader = false;
        format.newLineChars = "";
        format.lineWrapLength = std::numeric_limits<int>::max();
        return format;
    }
}

SettingsFile::SettingsFile (juce::File fileToUse) :
    file (std::move (fileToUse)) {}

SettingsFile::Stamp SettingsFile::stampNow() const
{
    // A missing file answers with zeros.
    return { file.getLastModificationTime(), file.getSize() };
}

std::optional<juce::StringPairArray> SettingsFile::parse (const juce::MemoryBlock& bytes)
{
    // read() already limits the size, but parse() can also be called with bytes from elsewhere.
    if (static_cast<juce::int64> (bytes.getSize()) > InputLimits::maximumSettingsFileBytes)
        return std::nullopt;

    const auto text = Utf8Text::fromBytes (bytes.getData(), bytes.getSize());

    if (! text.has_value() || ! NestingCheck::xmlWithin (*text, InputLimits::maximumNesting))
        return std::nullopt;

    juce::StringPairArray result (ignoreCaseOfKeys);

    if (text->trim().isEmpty())
        return result;

    const auto document = juce::parseXMLIfTagMatches (*text, documentTag);

    // Broken XML or another root tag counts as holding no values, not as unreadable.
    if (document == nullptr)
        return result;

    // When a name occurs twice, the later entry replaces the earlier one.
    for (const auto* entry : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = entry->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        // PropertiesFile keeps a value that is itself XML as a child element.
        if (const auto* inner = entry->getFirstChildElement())
            result.set (name, inner->toString (innerValueFormat()));
        else
            result.set (name, entry->getStringAttribute (valueAttribute));
    }

    return result;
}

std::optional<juce::StringPairArray> SettingsFile::read (const juce::File& fileToRead)
{
    SettingsFolderFile opened (fileToRead, SettingsFolderFile::Purpose::read);

    if (opened.getStatus() == SettingsFolderFile::Status::missing)
        return juce::StringPairArray (ignoreCaseOfKeys);

    const auto bytes = opened.readAtMost (InputLimits::maximumSettingsFileBytes);

    if (! bytes.has_value())
        return std::nullopt;

    return parse (*bytes);
}

void SettingsFile::refresh()
{
    // Taken before the read: if another program writes in between, the kept stamp is the older
    // one, and the next call notices the difference and checks again.
    const auto stamp = stampNow();

    if (! isOpen)
    {
        values = read (file);
        isOpen = true;
    }
    else if (stamp != lookedAt && ! read (file).has_value())
    {
        // Lasts until close() or a successful write, even if the file becomes readable sooner,
        // because an open file's new content is only checked here, not adopted.
        values.reset();
    }

    lookedAt = stamp;
}

juce::String SettingsFile::getValue (const juce::String& key)
{
    refresh();
    return values.has_value() ? (*values)[key] : juce::String();
}

bool SettingsFile::setValue (const juce::String& key, const juce::String& value)
{
    refresh();

    auto changed = values.value_or (juce::StringPairArray (ignoreCaseOfKeys));

    // containsKey() tells a missing key from a stored empty text: setting "" under a new key still
    // writes.
    if (values.has_value() && changed.containsKey (key) && changed[key] == value)
        return true;

    changed.set (key, value);

    if (! write (changed))
        return false;

    values = std::move (changed);
    lookedAt = stampNow();
    return true;
}

juce::StringPairArray SettingsFile::getValues()
{
    refresh();
    return values.value_or (juce::StringPairArray (ignoreCaseOfKeys));
}

bool SettingsFile::setValues (const juce::StringPairArray& valuesToSet, const juce::StringArray& keysToRemove)
{
    refresh();

    auto changed = values.value_or (juce::StringPairArray (ignoreCaseOfKeys));

    // Removal comes first, so a key named in both lists ends up stored with its new value.
    for (const auto& key : keysToRemove)
        changed.remove (juce::StringRef (key));

    for (int i = 0; i < valuesToSet.size(); ++i)
        changed.set (valuesToSet.getAllKeys()[i], valuesToSet.getAllValues()[i]);

    // An unreadable file is written even when the result is empty, which replaces it with a
    // readable one.
    if (values.has_value() && changed == *values)
        return true;

    if (! write (changed))
        return false;

    values = std::move (changed);
    // Stamped after the write, so that the next refresh() does not take this save for a foreign
    // change.
    lookedAt = stampNow();
    return true;
}

void SettingsFile::close()
{
    isOpen = false;
    values.reset();
}

bool SettingsFile::write (const juce::StringPairArray& valuesToWrite) const
{
    juce::XmlElement document (documentTag);

    for (int i = 0; i < valuesToWrite.size(); ++i)
    {
        auto* entry = document.createNewChildElement (valueTag);
        entry->setAttribute (nameAttribute, valuesToWrite.getAllKeys()[i]);
        // A value that is itself XML goes into the attribute as escaped text; parse() reads this
        // form as well as the child element.
        entry->setAttribute (valueAttribute, valuesToWrite.getAllValues()[i]);
    }

    // In the form XmlElement::writeTo (File) gives, written through a temporary file that
    // then replaces the file, as PropertiesFile does: a reader never sees half a file.
    juce::MemoryOutputStream text;
    document.writeTo (text);
    return SettingsFolderFile::replace (file, text.getMemoryBlock());
}
