#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    Makes an address from outside (a picture's full-size address, the service's base address)
    fit to leave the plug-in for a browser.
*/
struct WebAddress
{
    /** The address with every byte outside RFC 3986's characters percent-encoded (a '%' that
        starts no percent-encoding included), or nothing when it is no "http" or "https"
        address with a host. An address already in that form comes back unchanged. */
    static std::optional<juce::String> normalised (const juce::String& address);
};
