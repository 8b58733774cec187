#include "ui/EditorSizeLimit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int unlimited = std::numeric_limits<int>::max();

    /** Desktop pixels in editor pixels, rounded down: a window one pixel too large is cut off. */
    int inEditorPixels (int desktopPixels, float editorScale)
    {
        return static_cast<int> (std::floor (static_cast<float> (desktopPixels) / editorScale));
    }
}

EditorSizeLimit::EditorSizeLimit (juce::Rectangle<int> usableArea, float editorScale, juce::Rectangle<int> minimumSize) :
    minimum (minimumSize.withZeroOrigin())
{
    const auto scale = editorScale > 0.0f ? editorScale : 1.0f;

    // At least a pixel: a display smaller than the window's frame still shows the editor.
    room = { std::max (1, inEditorPixels (usableArea.getWidth(), scale) - reservedWidth),
             std::max (1, inEditorPixels (usableArea.getHeight(), scale) - reservedHeight) };
}

EditorSizeLimit::EditorSizeLimit (juce::Rectangle<int> minimumSize) :
    minimum (minimumSize.withZeroOrigin()),
    room (unlimited, unlimited)
{
}

EditorSizeLimit EditorSizeLimit::forComponent (const juce::Component& component, juce::Rectangle<int> minimumSize)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    // Before it is in a window the component's screen bounds say nothing about where it will
    // be shown: hosts and the Standalone place a new window on the main display.
    const auto* display = component.getPeer() != nullptr ? displays.getDisplayForRect (component.getScreenBounds())
                                                         : displays.getPrimaryDisplay();

    if (display == nullptr)
        return EditorSizeLimit (minimumSize);

    return { display->userArea, juce::Component::getApproximateScaleFactorForComponent (&component), minimumSize };
}

juce::Rectangle<int> EditorSizeLimit::smallestSize() const
{
    // When even the minimum does not fit, the display wins: a window taller or wider than
    // the screen has its title bar or its resize corner out of reach (it can be neither moved
    // nor made smaller) and its footer cut off, while the editor's bars shrink with the
    // window, so a window below the minimum stays whole and usable.
    return { std::min (minimum.getWidth(), room.getWidth()), std::min (minimum.getHeight(), room.getHeight()) };
}

juce::Rectangle<int> EditorSizeLimit::sizeFor (juce::Rectangle<int> wanted) const
{
    const auto smallest = smallestSize();
    return { std::clamp (wanted.getWidth(), smallest.getWidth(), room.getWidth()),
             std::clamp (wanted.getHeight(), smallest.getHeight(), room.getHeight()) };
}
