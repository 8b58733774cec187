#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

/**
    The 16 bytes an IPv6 address's text stands for, read by the platform's own reader
    (inet_pton): one address has many spellings ("::1", "0:0::1", "0:0:0:0:0:0:0:1"), and two
    addresses are the same only when their bytes are. JUCE's IPAddress reads any text without
    a check, and reads "::1.2.3.4" as "::1234:0".
*/
struct Ipv6Address
{
    using Bytes = std::array<std::uint8_t, 16>;

    /** The address the text (without brackets or zone) spells, or nothing when it is none. */
    static std::optional<Bytes> fromText (const juce::String& text);
};
