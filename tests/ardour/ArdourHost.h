#pragma once

#include <juce_core/juce_core.h>

/**
    Ardour 7, a real Linux host, run headless through its Lua tool in a HOME of the
    test's own: it installs a VST3 or LV2 bundle there (a VST3 one cached by Ardour's
    scanner), and creates or reloads sessions around one instance of the plug-in.

    Every call runs Ardour's programs with a deadline and kills them past it, and
    reports a failure as a message that says what went wrong, with Ardour's output.
*/
class ArdourHost
{
public:
    /** home: the HOME every Ardour program runs in (set by the caller in the environment);
        sessionScript: the Lua script that creates and reloads sessions. */
    ArdourHost (const juce::File& home, const juce::File& sessionScript);

    /** Whether Ardour's Lua tool and VST3 scanner are on this machine. */
    static bool isInstalled();

    /** Copies the bundle into the folder of its format (~/.vst3 or ~/.lv2), keeping its
        content, and dates it a few seconds back: Ardour trusts its VST3 scan cache only
        when the cache is newer than the bundle (at one-second resolution), and the scan
        follows right after the copy. */
    juce::Result installBundle (const juce::File& bundle);

    /** Puts a Lua script among the user's scripts (~/.config/ardour7/scripts), where Ardour
        finds the Lua processors a session script adds by name. */
    juce::Result installUserScript (const juce::File& script);

    /** Runs Ardour's VST3 scanner on an installed VST3 bundle, so that Ardour's plug-in
        list, which only ever reads the scan cache for VST3, holds it. An LV2 bundle needs
        none: Ardour reads LV2 descriptions afresh every time it starts. */
    juce::Result scanInstalledBundle();

    /** Makes a session NAME in the folder with a stereo track carrying the plug-in in the
        installed bundle's format, rolls the transport with audio flowing, saves and closes. */
    juce::Result createSession (const juce::File& folder, const juce::String& name);

    /** Opens the session, checks the plug-in came back loaded, rolls, saves and closes. */
    juce::Result reloadSession (const juce::File& folder, const juce::String& name);

    /** The session file Ardour writes for a session NAME in the folder. */
    static juce::File sessionFile (const juce::File& folder, const juce::String& name);

    juce::File installedBundle() const;

    /** The installed bundle's format as Ardour's Lua API names it: "VST3" or "LV2". */
    juce::String pluginType() const;

private:
    juce::Result runSessionScript (const juce::String& mode, const juce::File& folder, const juce::String& name);
    juce::File scanCacheFolder() const;

    juce::File home;
    juce::File sessionScript;
    juce::String bundleName;
};
