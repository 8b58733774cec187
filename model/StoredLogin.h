#pragma once

#include <juce_core/juce_core.h>

#include "model/LoginChange.h"
#include "model/LoginFileValues.h"
#include "model/TokenStore.h"

#include <memory>

/**
    The machine's login as the settings file and the secret store hold it, changed the way
    a LoginChange says. The LoginWriter makes each change here on its thread, holding the
    machine's settings lock (SettingsFileLock), so that what is read, compared and written
    stays whole against every other instance on the machine.

    Every change is written from the file as it is on disk, so that what other instances
    stored beside the token stays, and in one write, so that no reader sees half a change;
    then nobody but the user may read the file.

    Not thread-safe: one thread (the writer's) makes the changes.
*/
class StoredLogin
{
public:
    explicit StoredLogin (juce::File settingsFile);

    /** Makes the change; `written` gets every value of the file afterwards. Returns the
        file's login values afterwards. The caller holds the settings lock (or waited for it
        long enough). */
    LoginFileValues make (const LoginChange& change, juce::StringPairArray& written);

    /** The token that those values of the file stand for, asking the store for a kept one. */
    juce::String tokenFor (const LoginFileValues& values) const;

    const juce::File& getFile() const { return file; }

private:
    LoginFileValues storeLogin (const juce::String& token, SettingsFile& settings);
    LoginFileValues storeLogout (const LoginChange& change, SettingsFile& settings);
    LoginFileValues moveIntoStore (const juce::String& plainToken, SettingsFile& settings);

    const juce::File file;

    /** None where no store can be asked. */
    const std::unique_ptr<TokenStore> store;

    JUCE_DECLARE_NON_COPYABLE (StoredLogin)
};
