#include "net/WebBrowser.h"

#if JUCE_WINDOWS

 #include <windows.h>
 #include <shellapi.h>

bool WebBrowser::launch (const juce::String& normalisedAddress)
{
    // The documented way to open an address in the default browser: the address is one
    // argument, never parsed by a command interpreter.
    const auto result = ::ShellExecuteW (nullptr, L"open", normalisedAddress.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}

#endif
