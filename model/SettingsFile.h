#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The settings file every instance on the machine shares (it holds the login token), in
    the XML form JUCE's PropertiesFile writes and reads:
    <PROPERTIES><VALUE name="..." val="..."/></PROPERTIES>.

    Any program of the user can write the file, and JUCE's reader recurses into its XML and
    follows a document type's entities. So the file is read once per opening, within
    InputLimits, and the bytes that were checked (strict UTF-8, XML JUCE's reader takes
    safely: see NestingCheck::xmlWithin) are the very bytes that are parsed: nobody can swap
    the file between the check and the read. A file that fails the check holds no values.

    The values stay as they were read until close() (the owner closes when its folder
    watcher reports a change). Meanwhile a file whose size or modification time changed is
    checked again, and holds nothing from then on if it may no longer be read; with dozens
    of instances in a session, looking at the file's attributes costs far less than reading
    it at every sync.

    Not thread-safe: the owner serialises the calls.
*/
class SettingsFile
{
public:
    explicit SettingsFile (juce::File fileToUse);

    const juce::File& getFile() const { return file; }

    /** The value stored under the key (case counts), or empty when there is none. */
    juce::String getValue (const juce::String& key);

    /** Stores the value and, when it changed, writes the file at once (through a temporary
        file that replaces it). A file that may not be read is replaced by one holding just
        this value. False when the file could not be written. */
    bool setValue (const juce::String& key, const juce::String& value);

    /** Every value stored (none when the file may not be read), looked up in one go. */
    juce::StringPairArray getValues();

    /** Stores some values and removes others in one write, made at once when anything
        changed (as setValue). False when the file could not be written. */
    bool setValues (const juce::StringPairArray& valuesToSet, const juce::StringArray& keysToRemove);

    /** Forgets what was read: the next look reads the file again. */
    void close();

    /** The values a settings file's bytes hold, or nothing when the bytes may not be read:
        larger than InputLimits allow, not strictly UTF-8, or XML JUCE's reader cannot take
        safely. Bytes that are safe but no settings document hold no values. */
    static std::optional<juce::StringPairArray> parse (const juce::MemoryBlock& bytes);

    /** The values the file holds now, read once: none for a missing file, nothing when the
        file may not be read. */
    static std::optional<juce::StringPairArray> read (const juce::File& file);

private:
    struct Stamp
    {
        juce::Time modified;
        juce::int64 size = -1;

        bool operator== (const Stamp& other) const { return modified == other.modified && size == other.size; }
        bool operator!= (const Stamp& other) const { return ! operator== (other); }
    };

    Stamp stampNow() const;

    /** Reads the file if it was closed, or checks it again if it changed since. */
    void refresh();

    bool write (const juce::StringPairArray& valuesToWrite) const;

    const juce::File file;
    bool isOpen = false;
    Stamp lookedAt;

    /** Nothing while the file may not be read. */
    std::optional<juce::StringPairArray> values;
};
