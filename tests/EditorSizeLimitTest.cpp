/*
 * Checks which size the editor gets on displays of different sizes and scales. Each row of a table
 * builds its own limit from a usable area, an editor scale and the minimum size, and compares the
 * size granted and the smallest size reported with the row's expected figures. Those figures, with
 * the window's frame added, are then checked against the usable area.
 */
#include <gtest/gtest.h>

#include "helpers/JucePrinters.h"
#include "ui/EditorSizeLimit.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    const juce::Rectangle<int> minimumSize (VolsnapPluginAudioProcessorEditor::minimumWidth,
                                            VolsnapPluginAudioProcessorEditor::minimumHeight);

    const juce::Rectangle<int> defaultSize (VolsnapPluginAudioProcessorEditor::defaultWidth,
                                            VolsnapPluginAudioProcessorEditor::defaultHeight);

    /** A display's usable area as JUCE gives it: its pixels divided by its scale, rounded. */
    juce::Rectangle<int> usableArea (int width, int height, double displayScale)
    {
        // Rounding to nearest matters to the expected sizes: 1024 / 1.5 is 682.67 and becomes 683,
        // which less 72 leaves 611. Cut down to 682 it would leave 610.
        return (juce::Rectangle<int> (width, height).toDouble() / displayScale).toNearestInt();
    }
}

TEST (EditorSizeLimit, KeepsTheWantedSizeWhereItFitsAndReducesItToTheDisplayElsewhere)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> usableArea;
        // Stays 1 where usableArea() has already divided by the display's scale, so that no row
        // scales twice.
        float editorScale;
        // The smallest size gives way on one axis alone: 512 - 72 leaves a height of 440, while
        // the width stays 600.
        juce::Rectangle<int> wanted, shown, smallest;
    };

    // Room: the usable area in the editor's pixels, less 16 × 72 for the window's frame and
    // title bar.
    const Case cases[] = {
        { "1280 × 1024 at 100 %: the first size fits", usableArea (1280, 1024, 1.0), 1.0f, defaultSize, defaultSize, minimumSize },
        { "1280 × 1024 at 100 %: a large stored size is reduced", usableArea (1280, 1024, 1.0), 1.0f, { 1600, 1200 }, { 1264, 952 }, minimumSize },
        { "1280 × 1024 at 150 % (853 × 683): reduced both ways", usableArea (1280, 1024, 1.5), 1.0f, defaultSize, { 837, 611 }, minimumSize },
        { "1280 × 1024 at 150 %: a stored size that fits is kept", usableArea (1280, 1024, 1.5), 1.0f, { 700, 550 }, { 700, 550 }, minimumSize },
        { "1280 × 1024 at 200 % (640 × 512): the minimum height does not fit", usableArea (1280, 1024, 2.0), 1.0f, defaultSize, { 624, 440 }, { 600, 440 } },
        { "1920 × 1080 at 150 % (1280 × 720): too short, wide enough", usableArea (1920, 1080, 1.5), 1.0f, defaultSize, { 850, 648 }, minimumSize },
        { "1920 × 1080 at 150 % behind a 48-pixel taskbar", usableArea (1920, 1080 - 48, 1.5), 1.0f, defaultSize, { 850, 616 }, minimumSize },
        { "a stored size below the minimum is raised", usableArea (1280, 1024, 1.0), 1.0f, { 400, 300 }, minimumSize, minimumSize },
        { "reduced, never below the minimum that fits", usableArea (1280, 1024, 1.5), 1.0f, { 3000, 300 }, { 837, 500 }, minimumSize },
        // The host scales the editor, the display (a plug-in's, on Linux) counts its own pixels.
        { "host scale 2 on 1280 × 1024", { 1280, 1024 }, 2.0f, defaultSize, { 624, 440 }, { 600, 440 } },
        { "host scale 1.5 on 1920 × 1080", { 1920, 1080 }, 1.5f, defaultSize, { 850, 648 }, minimumSize },
        { "a display smaller than the frame", { 10, 10 }, 1.0f, defaultSize, { 1, 1 }, { 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const EditorSizeLimit limit (c.usableArea, c.editorScale, minimumSize);
        // Width and height are limited separately: 3000 × 300 in a room of 837 × 611 is cut to 837
        // and raised to 500. Rectangles compare their positions too, so the result has to lie at
        // the origin.
        EXPECT_EQ (limit.sizeFor (c.wanted), c.shown);
        EXPECT_EQ (limit.smallestSize(), c.smallest);

        // The editor and the room kept for its window's frame lie within the usable area.
        if (c.usableArea.getWidth() > EditorSizeLimit::reservedWidth && c.usableArea.getHeight() > EditorSizeLimit::reservedHeight)
        {
            EXPECT_LE ((c.shown.getWidth() + EditorSizeLimit::reservedWidth) * c.editorScale, c.usableArea.getWidth());
            // Scaled back to the display's pixels, a row may fill the area exactly: (648 + 72) *
            // 1.5 = 1080. The 10 × 10 display is left out, as even 1 × 1 with the frame exceeds
            // it.
            EXPECT_LE ((c.shown.getHeight() + EditorSizeLimit::reservedHeight) * c.editorScale, c.usableArea.getHeight());
        }
    }
}
