#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    How large the editor may be on a display, so that its whole window (the editor with the
    title bar and frame around it) lies within the display's usable area at the display's
    scale and at the editor's own.

    The editor's wanted size is kept where it fits; otherwise it is reduced to the room the
    display leaves, but never below the editor's minimum size while that minimum fits.
    Sizes are rectangles at (0, 0), in the editor's own pixels.
*/
class EditorSizeLimit
{
public:
    /** Room kept free beside and above the editor, in the editor's pixels: a host's window
        frame and title bar (and often a bar of the host's own above the plug-in), or the
        Standalone window's title bar with JUCE's 30-pixel notification bar ("Audio input
        is muted") between it and the editor: under Wine at 150 % that window is 8 of the
        editor's pixels wider and 64 taller than the editor. */
    static constexpr int reservedWidth = 16;
    static constexpr int reservedHeight = 72;

    /** @param usableArea   the display's usable area in desktop pixels (JUCE's logical
                            pixels: the display's own divided by its scale)
        @param editorScale  desktop pixels per editor pixel (the scale a host gives the editor)
        @param minimumSize  the editor's own minimum size */
    EditorSizeLimit (juce::Rectangle<int> usableArea, float editorScale, juce::Rectangle<int> minimumSize);

    /** The limit for the component where it is: on the display it is on, or on the main
        display while it is on none, at the component's scale. A machine without a display
        limits nothing but the minimum. */
    static EditorSizeLimit forComponent (const juce::Component&, juce::Rectangle<int> minimumSize);

    /** The size to show for the wanted one: raised to the minimum, reduced to the room. */
    juce::Rectangle<int> sizeFor (juce::Rectangle<int> wanted) const;

    /** The smallest size the user may resize the editor to: the minimum, or the room when
        even the minimum does not fit. */
    juce::Rectangle<int> smallestSize() const;

private:
    /** No display to fit: nothing but the minimum. */
    explicit EditorSizeLimit (juce::Rectangle<int> minimumSize);

    juce::Rectangle<int> minimum;
    juce::Rectangle<int> room;
};
