#include <gtest/gtest.h>

#include "net/CurlAddress.h"

#include <initializer_list>
#include <utility>

TEST (CurlAddress, AddressesOfOneServerHaveOneOriginWhateverTheirSpelling)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool sameOrigin;
    };

    const Case cases[] = {
        { "http://example.org/a", "http://example.org:80/b", true },
        { "https://example.org/", "https://example.org:443/", true },
        { "http://example.org:/", "http://example.org:80/", true },
        { "HTTP://EXAMPLE.org/", "http://example.ORG/", true },
        { "http://127.1/", "http://127.0.0.1/", true },
        { "http://example.org/", "https://example.org/", false },
        { "http://example.org:8080/", "http://example.org/", false },
        { "http://[::1]/", "http://[0:0::1]/", true },
        { "http://[::1]/", "http://[0:0:0:0:0:0:0:1]:80/", true },
        { "http://[::1]:8080/", "http://[::1]:8081/", false },
        { "http://[::1]/", "http://[::2]/", false },
        { "http://[2001:db8::1]/", "http://[2001:DB8::1]/", true },
        // One address in two forms, and two addresses JUCE's reader takes for one.
        { "http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", true },
        { "http://[::1.2.3.4]/", "http://[::1234:0]/", false },
        { "http://[fe80::1%25eth0]/", "http://[fe80::1%25eth1]/", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " and " + c.second);
        const auto first = CurlAddress::read (c.first);
        const auto second = CurlAddress::read (c.second);

        ASSERT_TRUE (first.has_value() && second.has_value());
        EXPECT_EQ (first->origin() == second->origin(), c.sameOrigin) << first->origin() << " " << second->origin();
    }
}

TEST (CurlAddress, AUserNameIsSeenWhereCurlSeesOne)
{
    struct Case
    {
        const char* address;
        bool hasUserInfo;
        const char* origin;
    };

    const Case cases[] = {
        { "http://127.0.0.1:1@127.0.0.1:2/", true, "http://127.0.0.1:2" },
        { "http://127.0.0.1:@127.0.0.1:2/", true, "http://127.0.0.1:2" },
        { "http://@127.0.0.1/", true, "http://127.0.0.1:80" },
        { "http://user:password@example.org/", true, "http://example.org:80" },
        { "http://127.0.0.1:2#@127.0.0.1:1/", false, "http://127.0.0.1:2" },
        { "http://127.0.0.1:2?@127.0.0.1:1/", false, "http://127.0.0.1:2" },
        { "http://127.0.0.1:2/@127.0.0.1:1/", false, "http://127.0.0.1:2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        const auto address = CurlAddress::read (c.address);

        ASSERT_TRUE (address.has_value());
        EXPECT_EQ (address->hasUserInfo(), c.hasUserInfo);
        EXPECT_EQ (address->origin(), c.origin);
    }
}

TEST (CurlAddress, ALocationIsResolvedAsCurlFollowsIt)
{
    const auto from = CurlAddress::read ("http://example.org/api/v1/projects/1?x=1");
    ASSERT_TRUE (from.has_value());

    for (const auto& [location, expected] : std::initializer_list<std::pair<const char*, const char*>> {
             { "/api/v1/me", "http://example.org/api/v1/me" },
             { "home", "http://example.org/api/v1/projects/home" },
             { "//other.example/x", "http://other.example/x" },
             { "https://example.org/a b", "https://example.org/a%20b" } })
    {
        SCOPED_TRACE (location);
        const auto target = from->resolve (location);

        ASSERT_TRUE (target.has_value());
        EXPECT_EQ (target->text(), expected);
    }

    const auto file = from->resolve ("file:///etc/passwd");
    EXPECT_FALSE (file.has_value() && file->isWebAddress());
    // Parsers disagree on which "@" ends the user name: no reading of it goes without one.
    const auto twoAts = from->resolve ("http://a@b@c/");
    EXPECT_TRUE (! twoAts.has_value() || twoAts->hasUserInfo());
}
