#pragma once

#include <juce_core/juce_core.h>

#include <optional>

struct Curl_URL;

/**
    An address as curl reads it, and so where curl connects: its parts are taken by curl's
    own URL parser (curl_url), never by another parser that may read the same text otherwise.
    JUCE's parser, for one, ignores a user name: in "http://host:1@host:2/" it sees port 1,
    while curl connects to port 2.
*/
class CurlAddress
{
public:
    /** The address read as curl reads the address of a transfer, or nothing when curl reads
        no host in it. */
    static std::optional<CurlAddress> read (const juce::String& address);

    /** Where a Location header's value points, taken relative to this address as curl
        resolves a redirect; nothing when curl reads no host in the result. */
    std::optional<CurlAddress> resolve (const juce::String& location) const;

    /** The whole address as curl writes it: what a transfer to it is given. */
    const juce::String& text() const { return whole; }

    /** Whether the scheme is "http" or "https". */
    bool isWebAddress() const;

    /** Whether a user name, a password or login options come before the host
        ("user:password@host"), however short. */
    bool hasUserInfo() const { return userInfo; }

    /** Scheme, host and port, as browsers compare them: the port made explicit where the
        scheme has a default, ASCII letters in lower case, an IPv6 host by the address it
        spells (and its zone). Two addresses with the same origin reach the same server. */
    const juce::String& origin() const { return originText; }

private:
    CurlAddress() = default;

    static std::optional<CurlAddress> fromParsed (Curl_URL* parsed);

    juce::String whole, scheme, originText;
    bool userInfo = false;
};
