/*
 * Reads IPv6 text through Winsock's inet_pton, in Windows builds only.
 */
#include "net/Ipv6Address.h"

#if JUCE_WINDOWS

// inet_pton is declared from Windows Vista on.
 #if ! defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
  #undef _WIN32_WINNT
  // Has to stand before the Winsock headers, which test it to decide what they declare.
  #define _WIN32_WINNT 0x0600
 #endif
 #include <winsock2.h>
 #include <ws2tcpip.h>

std::optional<Ipv6Address::Bytes> Ipv6Address::fromText (const juce::String& text)
{
    Bytes bytes {};

    if (::inet_pton (AF_INET6, text.toRawUTF8(), bytes.data()) != 1)
        return std::nullopt;

    return bytes;
}

#endif
