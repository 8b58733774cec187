#include "model/StoredLogin.h"

#include "model/PrivateSettingsFile.h"

StoredLogin::StoredLogin (juce::File settingsFile) :
    file (std::move (settingsFile)),
    store (TokenStore::forSettingsFile (file))
{
}

LoginFileValues StoredLogin::make (const LoginChange& change, juce::StringPairArray& written)
{
    // Read afresh: another instance may have written the file since any look before.
    SettingsFile settings (file);
    LoginFileValues after;

    switch (change.kind)
    {
        case LoginChange::Kind::login: after = storeLogin (change.token, settings); break;
        case LoginChange::Kind::logout: after = storeLogout (change, settings); break;
        case LoginChange::Kind::moveIntoStore: after = moveIntoStore (change.token, settings); break;
    }

    written = settings.getValues();
    return after;
}

LoginFileValues StoredLogin::storeLogin (const juce::String& token, SettingsFile& settings)
{
    // It replaces whatever the store kept for an earlier login.
    const auto kept = store != nullptr && token.isNotEmpty() ? store->keep (token) : std::nullopt;

    if (store != nullptr && ! kept.has_value())
        store->forget ({});

    if (kept.has_value())
        settings.setValues (LoginFileValues::keptToken (*kept), { LoginFileValues::plainKey });
    else
        settings.setValues (LoginFileValues::plainToken (token), { LoginFileValues::keptKey });

    PrivateSettingsFile::restrictFile (file);
    return LoginFileValues::of (settings);
}

LoginFileValues StoredLogin::storeLogout (const LoginChange& change, SettingsFile& settings)
{
    const auto onDisk = SettingsFile::read (file);
    const auto stored = LoginFileValues::of (onDisk);

    // The store is asked only for a kept value the logout does not know by sight.
    const bool ended = change.ends (stored, {}) || (stored.isKept() && change.ends (stored, tokenFor (stored)));

    // The newer login of another instance is left alone.
    if (! ended)
        return stored;

    // A file that may not be read holds no login: an empty one replaces it.
    if (! stored.isEmpty() || ! onDisk.has_value())
    {
        settings.setValues (LoginFileValues::plainToken ({}), { LoginFileValues::keptKey });
        PrivateSettingsFile::restrictFile (file);
    }

    // Still under the settings lock: no login of another instance can be in the store yet.
    if (store != nullptr && stored.kept.isNotEmpty())
        store->forget (stored.kept);

    return LoginFileValues::of (settings);
}

LoginFileValues StoredLogin::moveIntoStore (const juce::String& plainToken, SettingsFile& settings)
{
    // Only the token that is still on disk moves: under the settings lock nobody changes it.
    if (store == nullptr || LoginFileValues::of (settings).plain != plainToken || plainToken.isEmpty())
        return LoginFileValues::of (settings);

    if (const auto kept = store->keep (plainToken))
    {
        settings.setValues (LoginFileValues::keptToken (*kept), { LoginFileValues::plainKey });
        PrivateSettingsFile::restrictFile (file);
    }

    return LoginFileValues::of (settings);
}

juce::String StoredLogin::tokenFor (const LoginFileValues& values) const
{
    if (! values.isKept() || store == nullptr)
        return values.plain;

    return store->find (values.kept).value_or (juce::String());
}
