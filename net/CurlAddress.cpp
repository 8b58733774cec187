#include "net/CurlAddress.h"

#include "net/Ipv6Address.h"

#include <curl/curl.h>

#include <memory>

namespace
{
    struct UrlCleanup
    {
        void operator() (CURLU* url) const { curl_url_cleanup (url); }
    };

    using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

    std::optional<juce::String> partOf (CURLU* url, CURLUPart part, unsigned int flags = 0)
    {
        char* text = nullptr;

        if (curl_url_get (url, part, &text, flags) != CURLUE_OK || text == nullptr)
            return std::nullopt;

        const auto result = juce::String::fromUTF8 (text);
        curl_free (text);
        return result;
    }

    /** Host names are compared as DNS compares them, ignoring the case of ASCII letters
        only: folding other letters might join two names that the name lookup keeps apart. */
    juce::String asciiLowerCase (const juce::String& text)
    {
        auto bytes = text.toStdString();

        for (auto& c : bytes)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

        return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    }

    /** The host as a key that is the same for the same server: an IPv6 host (bracketed)
        by its address's bytes, since one address has many spellings. */
    std::optional<juce::String> hostKey (const juce::String& host, const juce::String& zone)
    {
        if (! host.startsWithChar ('['))
            return asciiLowerCase (host);

        const auto address = Ipv6Address::fromText (host.substring (1).upToLastOccurrenceOf ("]", false, false));

        if (! address.has_value())
            return std::nullopt;

        return "[" + juce::String::toHexString (address->data(), static_cast<int> (address->size()), 0) + (zone.isEmpty() ? "" : "%" + zone) + "]";
    }

    // As curl reads the address it is given for a transfer (an address without a scheme
    // taken for "http"), and a Location it follows (spaces and other bytes outside
    // RFC 3986's characters percent-encoded).
    constexpr unsigned int transferFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
    constexpr unsigned int redirectFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
}

std::optional<CurlAddress> CurlAddress::read (const juce::String& address)
{
    const UrlHandle url (curl_url());

    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.toRawUTF8(), transferFlags) != CURLUE_OK)
        return std::nullopt;

    return fromParsed (url.get());
}

std::optional<CurlAddress> CurlAddress::resolve (const juce::String& location) const
{
    const UrlHandle url (curl_url());

    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, whole.toRawUTF8(), transferFlags) != CURLUE_OK
        || curl_url_set (url.get(), CURLUPART_URL, location.toRawUTF8(), redirectFlags) != CURLUE_OK)
        return std::nullopt;

    return fromParsed (url.get());
}

std::optional<CurlAddress> CurlAddress::fromParsed (Curl_URL* parsed)
{
    const auto whole = partOf (parsed, CURLUPART_URL);
    const auto scheme = partOf (parsed, CURLUPART_SCHEME);
    const auto host = partOf (parsed, CURLUPART_HOST);

    if (! whole.has_value() || ! scheme.has_value() || ! host.has_value() || host->isEmpty())
        return std::nullopt;

    const auto key = hostKey (*host, partOf (parsed, CURLUPART_ZONEID).value_or (juce::String()));

    if (! key.has_value())
        return std::nullopt;

    CurlAddress address;
    address.whole = *whole;
    address.scheme = asciiLowerCase (*scheme);
    address.originText = address.scheme + "://" + *key + ":" + partOf (parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or (juce::String());

    // An empty user name ("http://@host/") counts as well: nothing but an address without
    // any goes out with the token.
    address.userInfo = partOf (parsed, CURLUPART_USER).has_value() || partOf (parsed, CURLUPART_PASSWORD).has_value()
                       || partOf (parsed, CURLUPART_OPTIONS).has_value();
    return address;
}

bool CurlAddress::isWebAddress() const { return scheme == "http" || scheme == "https"; }
