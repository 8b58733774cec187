/*
 * Hands launch() only what WebAddress::normalised returned; a refused address never reaches it.
 */
#include "net/WebBrowser.h"

#include "net/WebAddress.h"

bool WebBrowser::open (const juce::String& address)
{
    const auto normalised = WebAddress::normalised (address);
    return normalised.has_value() && launch (*normalised);
}
