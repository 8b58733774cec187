#pragma once

#include <juce_core/juce_core.h>

/**
    Opens a web address in the user's default browser without any shell seeing it.

    JUCE's URL::launchInDefaultBrowser builds a "/bin/sh -c" command line on Linux, in which
    "$(...)" or backticks inside an address from outside would run as commands. Here the
    address is normalised first (WebAddress) and reaches the platform's opener as one
    argument: on Linux the first opener found on PATH (xdg-open, then the usual browsers) is
    started with an argument vector; on Windows ShellExecuteW opens it.
*/
struct WebBrowser
{
    /** False when the address is no web address or no opener could be started; the
        opener's own success is not awaited. */
    static bool open (const juce::String& address);

private:
    /** The platform's part (one source file per platform): starts the opener with the
        normalised address. */
    static bool launch (const juce::String& normalisedAddress);
};
