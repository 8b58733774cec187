#pragma once

#include <nlohmann/json.hpp>

#include "plugin/VolsnapPluginAudioProcessor.h"

/** Puts a processor into the states the editor shows, as the sync jobs would: under dataLock,
    then announced with a refresh (the editor acts on announced changes only). */
namespace EditorStates
{
    inline const juce::String userEmail { "ada.lovelace@example.com" };

    /** Sets one flag of the status document; a null value removes the flag. */
    inline void setFlag (VolsnapPluginAudioProcessor& processor, const char* flag, const nlohmann::json& value)
    {
        {
            const juce::ScopedLock lock (processor.dataLock);
            auto& status = processor.sessionStatus["status"];

            if (value.is_null())
                status.erase (flag);
            else
                status[flag] = value;
        }

        processor.triggerRefresh();
    }

    /** Sets several flags at once, from a JSON object of flag names and values. */
    inline void setFlags (VolsnapPluginAudioProcessor& processor, const nlohmann::json& flags)
    {
        for (const auto& [flag, value] : flags.items())
            setFlag (processor, flag.c_str(), value);
    }

    /** Removes every flag, as if the status document had never been filled. */
    inline void clearFlags (VolsnapPluginAudioProcessor& processor)
    {
        {
            const juce::ScopedLock lock (processor.dataLock);
            processor.sessionStatus["status"] = nlohmann::json::object();
        }

        processor.triggerRefresh();
    }

    /** A user sync that succeeded: connected, logged in as userEmail, synced at the given time. */
    inline void logIn (VolsnapPluginAudioProcessor& processor, juce::Time syncTime = juce::Time::getCurrentTime())
    {
        {
            const juce::ScopedLock lock (processor.dataLock);
            processor.userData = { { "user", { { "id", "u-1" }, { "email", userEmail.toStdString() } } } };
            processor.lastSyncTime = syncTime;
        }

        setFlags (processor, { { "internet", true }, { "logged", true }, { "fromAnotherUser", false } });
    }
}
