/*
 * Runs Ardour's command line programs for the tests and turns each outcome into a juce::Result.
 * installBundle comes first, because it sets the bundle name from which the installed path and the
 * plug-in type are derived; scanning and the session calls use both. A VST3 bundle then goes
 * through scanInstalledBundle before a session is made, and reloadSession needs a session that
 * createSession has saved. The child processes are not given the home folder here, so the caller's
 * environment has to name the same one.
 */
#include "ardour/ArdourHost.h"

#include "helpers/TimedProcess.h"

namespace
{
    const juce::String luaTool { "ardour7-lua" };
    const juce::File ardourLibraries { "/usr/lib/ardour7" };
    const juce::File vst3Scanner { "/usr/lib/ardour7/ardour-vst3-scanner" };
    const juce::String vst3Type { "VST3" };

    // Bounds for a machine under load; a healthy run takes a few seconds (see the test).
    constexpr int copyTimeoutMs = 30'000;
    constexpr int scanTimeoutMs = 30'000;
    constexpr int sessionTimeoutMs = 60'000;

    // More than the one second Ardour's cache check resolves, with room for a slow clock.
    constexpr juce::int64 bundleAgeMs = 10'000;

    // A successful run becomes ok, so a caller can return this directly without checking the run
    // first.
    juce::Result failure (const TimedProcess::Result& result, const juce::String& what)
    {
        return result.succeeded() ? juce::Result::ok() : juce::Result::fail (result.describe (what));
    }

    // Gives the item and, for a folder, everything below it the same time. The iterator lists one
    // level only; the function calls itself for the deeper ones.
    void dateBack (const juce::File& item, juce::Time time)
    {
        item.setLastModificationTime (time);

        if (item.isDirectory())
            for (const auto& entry :
                 juce::RangedDirectoryIterator (item, false, "*", juce::File::findFilesAndDirectories))
                dateBack (entry.getFile(), time);
    }
}

ArdourHost::ArdourHost (const juce::File& homeToUse, const juce::File& script) :
    home (homeToUse), sessionScript (script)
{
}

// Both programs are needed: the Lua tool is looked up on the PATH, as it is when started by name,
// while the scanner has a fixed place. The first folder with the tool settles the answer.
bool ArdourHost::isInstalled()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (luaTool).existsAsFile())
            return vst3Scanner.existsAsFile();

    return false;
}

juce::File ArdourHost::installedBundle() const
{
    // Each format's folder is named like its bundles' extension: ~/.vst3, ~/.lv2.
    return home.getChildFile (bundleName.fromLastOccurrenceOf (".", true, false)).getChildFile (bundleName);
}

// The extension without its dot, in capitals: ".vst3" becomes "VST3" and ".lv2" becomes "LV2".
juce::String ArdourHost::pluginType() const { return installedBundle().getFileExtension().substring (1).toUpperCase(); }

juce::Result ArdourHost::installBundle (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        return juce::Result::fail ("There is no bundle at " + bundle.getFullPathName());

    // Has to be set before installedBundle() is called, which builds both folder and file name
    // from it.
    bundleName = bundle.getFileName();
    const auto folder = installedBundle().getParentDirectory();

    if (! folder.createDirectory())
        return juce::Result::fail ("Could not make " + folder.getFullPathName());

    // The target is the parent folder, so cp creates the bundle there under its own name; -a keeps
    // links, permissions and times.
    const auto copy =
        TimedProcess::run ({ "cp", "-a", bundle.getFullPathName(), folder.getFullPathName() }, copyTimeoutMs);

    if (! copy.succeeded())
        return failure (copy, "Copying the bundle");

    // Only after the copy, because cp -a carries over the times of the source, which may have been
    // built a moment ago.
    dateBack (installedBundle(), juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (bundleAgeMs));
    return juce::Result::ok();
}

juce::Result ArdourHost::installUserScript (const juce::File& script)
{
    // Ardour keeps a user's configuration where GLib puts it: $XDG_CONFIG_HOME, else ~/.config.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // A set XDG_CONFIG_HOME wins over the home folder given to the constructor, so a test that
    // wants its own configuration has to control that variable too.
    const auto base = configHome.isNotEmpty() ? juce::File (configHome) : home.getChildFile (".config");
    const auto folder = base.getChildFile ("ardour7").getChildFile ("scripts");

    if (! folder.createDirectory() || ! script.copyFileTo (folder.getChildFile (script.getFileName())))
        return juce::Result::fail ("Could not copy " + script.getFullPathName() + " into " + folder.getFullPathName());

    return juce::Result::ok();
}

// Has to name the folder the scanner itself writes to, since scanInstalledBundle looks there for
// proof of its success.
juce::File ArdourHost::scanCacheFolder() const
{
    // Ardour keeps its cache where GLib puts a user's cache: $XDG_CACHE_HOME, else ~/.cache.
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto base = cacheHome.isNotEmpty() ? juce::File (cacheHome) : home.getChildFile (".cache");
    return base.getChildFile ("ardour7").getChildFile ("vst");
}

juce::Result ArdourHost::scanInstalledBundle()
{
    const auto bundle = installedBundle();

    // Other formats count as done without starting the scanner.
    if (pluginType() != vst3Type)
        return juce::Result::ok();

    // The scanner lives beside Ardour's private libraries and is not linked to find them.
    const auto scan = TimedProcess::run ({ "env",
                                           "LD_LIBRARY_PATH=" + ardourLibraries.getFullPathName(),
                                           vst3Scanner.getFullPathName(),
                                           "-f",
                                           "-q",
                                           bundle.getFullPathName() },
                                         scanTimeoutMs);

    if (! scan.succeeded())
        return failure (scan, "Ardour's VST3 scanner");

    // The scanner exits with 0 even when it cannot load a module; only a cache entry tells.
    for (const auto& entry : juce::RangedDirectoryIterator (scanCacheFolder(), false, "*.v3i"))
    {
        // An entry that cannot be parsed gives null and is passed over. The path must match
        // exactly, so entries for other bundles do not count, and neither does one without a
        // VST3Info element.
        const auto cache = juce::parseXML (entry.getFile());

        if (cache != nullptr && cache->getStringAttribute ("bundle") == bundle.getFullPathName()
            && cache->getChildByName ("VST3Info") != nullptr)
            return juce::Result::ok();
    }

    // The exit code was 0 here, so the scanner's own output is the best hint at the cause.
    return juce::Result::fail ("Ardour's VST3 scanner cached nothing for " + bundle.getFullPathName() + " in "
                               + scanCacheFolder().getFullPathName() + ". Its output:\n" + scan.output);
}

// Only builds the path, "Take" giving "Take.ardour"; it does not check that the file exists.
juce::File ArdourHost::sessionFile (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name + ".ardour");
}

juce::Result ArdourHost::createSession (const juce::File& folder, const juce::String& name)
{
    return runSessionScript ("create", folder, name);
}

juce::Result ArdourHost::reloadSession (const juce::File& folder, const juce::String& name)
{
    return runSessionScript ("reload", folder, name);
}

// The script receives mode, folder, name and plug-in type in this order, so a change here needs
// the same change in the script. The type comes from the installed bundle, which must therefore be
// in place.
juce::Result ArdourHost::runSessionScript (const juce::String& mode, const juce::File& folder, const juce::String& name)
{
    // Line-buffered, so that a run killed at its deadline still shows how far it came.
    const auto run = TimedProcess::run ({ "stdbuf",
                                          "-oL",
                                          "-eL",
                                          luaTool,
                                          sessionScript.getFullPathName(),
                                          mode,
                                          folder.getFullPathName(),
                                          name,
                                          pluginType() },
                                        sessionTimeoutMs);
    // The label carries mode and session name, as in "Ardour (reload Take)", to tell the two runs
    // apart in a failure.
    return failure (run, "Ardour (" + mode + " " + name + ")");
}
