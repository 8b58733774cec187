/*
 * Reads IPv6 text through the POSIX inet_pton.
 */
#include "net/Ipv6Address.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

 #include <arpa/inet.h>

std::optional<Ipv6Address::Bytes> Ipv6Address::fromText (const juce::String& text)
{
    Bytes bytes {};

    // 1 is success; 0 means the text spells no IPv6 address.
    if (::inet_pton (AF_INET6, text.toRawUTF8(), bytes.data()) != 1)
        return std::nullopt;

    return bytes;
}

#endif
