/*
 * Reads pixels back from the X server over a connection opened for each call. The area is
 * translated from the component to its peer's window, fetched as one image and turned into
 * colours. A missing peer, display or image ends the call with an empty list.
 */
#include "ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const { XCloseDisplay (display); }
    };

    // XDestroyImage is a macro, so it cannot be handed to unique_ptr as a function pointer.
    struct ImageDestroyer
    {
        void operator() (XImage* image) const { XDestroyImage (image); }
    };
}

namespace ScreenPixels
{
    std::vector<juce::Colour> read (juce::Component& component, juce::Rectangle<int> area)
    {
        std::vector<juce::Colour> colours;
        auto* peer = component.getPeer();

        if (peer == nullptr)
            return colours;

        const std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));

        if (display == nullptr)
            return colours;

        // Whatever was drawn is on the server before it is read back.
        XSync (display.get(), False);

        // XGetImage counts from the window's corner: for a component at (10, 20) in the peer, area
        // (0, 0, 4, 4) becomes (10, 20, 4, 4).
        const auto onPeer = peer->getComponent().getLocalArea (&component, area);
        const auto window = reinterpret_cast<::Window> (peer->getNativeHandle());
        const std::unique_ptr<XImage, ImageDestroyer> image (XGetImage (display.get(),
                                                                        window,
                                                                        onPeer.getX(),
                                                                        onPeer.getY(),
                                                                        static_cast<unsigned int> (onPeer.getWidth()),
                                                                        static_cast<unsigned int> (onPeer.getHeight()),
                                                                        AllPlanes,
                                                                        ZPixmap));

        if (image == nullptr)
            return colours;

        // The pixel's top byte need not hold an alpha, so it is forced: 0x121212 becomes
        // 0xff121212 and compares equal to an opaque juce::Colour.
        constexpr juce::uint32 opaque = 0xff000000u;

        for (int y = 0; y < onPeer.getHeight(); ++y)
            for (int x = 0; x < onPeer.getWidth(); ++x)
                colours.emplace_back (static_cast<juce::uint32> (XGetPixel (image.get(), x, y)) | opaque);

        return colours;
    }
}
