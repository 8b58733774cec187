#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

namespace
{
    struct IconCase
    {
        const char* resourceName;
        const char* originalFileName;
        int size;
    };

    // The published Bootstrap Icons 1.11.2 files, byte for byte.
    const IconCase icons[] = {
        { "plus_svg", "plus.svg", 267 },
        { "chevronback_svg", "chevron-back.svg", 289 },
        { "chevronforward_svg", "chevron-forward.svg", 291 },
        { "link_svg", "link.svg", 528 },
        { "logout_svg", "logout.svg", 551 },
        { "clipboard_svg", "clipboard.svg", 406 },
        { "sync_svg", "sync.svg", 577 },
        { "cloudopen_svg", "cloud-open.svg", 766 },
        { "edit_svg", "edit.svg", 575 },
        { "user_svg", "user.svg", 222 },
        { "trash_svg", "trash.svg", 707 },
    };
}

TEST (IconResources, AreTheElevenIconsUnderTheirNamesAndSizes)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, static_cast<int> (std::size (icons)));

    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.resourceName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (icon.resourceName, size);

        ASSERT_NE (data, nullptr);
        EXPECT_EQ (size, icon.size);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (icon.resourceName), icon.originalFileName);
    }
}

TEST (IconResources, ParseAsSixteenPixelDrawings)
{
    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.resourceName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (icon.resourceName, size);
        ASSERT_NE (data, nullptr);

        const auto drawable = juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
        ASSERT_NE (drawable, nullptr);

        const auto bounds = drawable->getDrawableBounds();
        EXPECT_GT (bounds.getWidth(), 0.0f);
        constexpr float viewBoxSize = 16.0f, curveOvershoot = 0.01f;
        EXPECT_LE (bounds.getRight(), viewBoxSize + curveOvershoot);
        EXPECT_LE (bounds.getBottom(), viewBoxSize + curveOvershoot);
    }
}
