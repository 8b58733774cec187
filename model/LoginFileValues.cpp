#include "model/LoginFileValues.h"

namespace
{
    juce::StringPairArray valueOf (const juce::String& key, const juce::String& value)
    {
        juce::StringPairArray result (false);
        result.set (key, value);
        return result;
    }
}

/** The token itself, where no secret store answers (and in older builds' files). */
const juce::String LoginFileValues::plainKey { "userToken" };

/** What the secret store gave for the token: its protected form, or a login marker. */
const juce::String LoginFileValues::keptKey { "userTokenInStore" };

LoginFileValues LoginFileValues::of (SettingsFile& file)
{
    return of (file.getValues());
}

LoginFileValues LoginFileValues::of (const std::optional<juce::StringPairArray>& read)
{
    if (! read.has_value())
        return {};

    return { read->containsKey (plainKey), (*read)[plainKey], (*read)[keptKey] };
}

juce::StringPairArray LoginFileValues::plainToken (const juce::String& token)
{
    return valueOf (plainKey, token);
}

juce::StringPairArray LoginFileValues::keptToken (const juce::String& kept)
{
    return valueOf (keptKey, kept);
}
