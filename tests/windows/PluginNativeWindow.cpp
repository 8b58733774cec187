/*
 * Follows the first child window down from the host's handle until none is left, then reports that
 * innermost window's client size with its origin at zero.
 */
#include "PluginNativeWindow.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace PluginNativeWindow
{
    juce::Rectangle<int> bounds (juce::Component& hostWindow)
    {
        auto* peer = hostWindow.getPeer();

        if (peer == nullptr)
            return {};

        // The innermost window under the host's: the plug-in's editor holds none below it.
        const auto host = static_cast<HWND> (peer->getNativeHandle());
        auto window = host;

        for (auto child = GetWindow (window, GW_CHILD); child != nullptr; child = GetWindow (window, GW_CHILD))
            window = child;

        RECT client {};

        // With no child the walk never leaves the host's own window, whose size must not pass for
        // the editor's.
        if (window == host || ! GetClientRect (window, &client))
            return {};

        return { 0, 0, static_cast<int> (client.right - client.left), static_cast<int> (client.bottom - client.top) };
    }
}
