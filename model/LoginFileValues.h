#pragma once

#include <juce_core/juce_core.h>

#include "model/SettingsFile.h"

#include <optional>

/**
    The settings file's say on the login: the plain token ("userToken", which wins whenever
    it is there, empty or not) and what a secret store gave in its place ("userTokenInStore";
    see TokenStore). A plain value, even an empty one, wins over a kept one: only a writer
    that keeps no token in a store (an older build's logout among them) leaves one, and a
    login kept in a store removes it.
*/
struct LoginFileValues
{
    bool hasPlain = false;
    juce::String plain, kept;

    bool isEmpty() const { return plain.isEmpty() && kept.isEmpty(); }
    bool isKept() const { return ! hasPlain && kept.isNotEmpty(); }
    bool operator== (const LoginFileValues& other) const { return hasPlain == other.hasPlain && plain == other.plain && kept == other.kept; }
    bool operator!= (const LoginFileValues& other) const { return ! operator== (other); }

    /** What the file holds now (it may read it). */
    static LoginFileValues of (SettingsFile& file);

    /** What values read from a file hold; none for a file that may not be read. */
    static LoginFileValues of (const std::optional<juce::StringPairArray>& read);

    /** The values that store a plain token (and remove a kept one). */
    static juce::StringPairArray plainToken (const juce::String& token);

    /** The values that store what a secret store kept (and remove a plain token). */
    static juce::StringPairArray keptToken (const juce::String& kept);

    static const juce::String plainKey, keptKey;
};
