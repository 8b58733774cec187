/*
 * Checks the icons built into the binary in three stages: the embedded list matches the expected
 * names and byte sizes, each icon parses as a drawing within a 16 by 16 area, and a button given
 * the icon paints it as shapes that stay sharp at double scale. The three tests walk the same
 * table, which must change together with the embedded files.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "ui/look/ButtonIcon.h"

#include <functional>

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
    // Together with the lookups below this pins the whole list: a twelfth file fails here, a
    // renamed one at its own row.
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

        // Yields null for data that can be read neither as an image nor as SVG, hence the
        // assertion before the bounds are used.
        const auto drawable = juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
        ASSERT_NE (drawable, nullptr);

        const auto bounds = drawable->getDrawableBounds();
        EXPECT_GT (bounds.getWidth(), 0.0f);
        // Curve bounds are computed in floating point, so an edge may lie a hair past 16; up to
        // 16.01 passes.
        constexpr float viewBoxSize = 16.0f, curveOvershoot = 0.01f;
        EXPECT_LE (bounds.getRight(), viewBoxSize + curveOvershoot);
        EXPECT_LE (bounds.getBottom(), viewBoxSize + curveOvershoot);
    }
}

TEST (IconResources, IconButtonsDrawVectorShapesThatStaySharpAtAnyDisplayScale)
{
    // A picture inside a drawing would be enlarged, and blurred, by a 2x display; shapes are drawn at its pixels.
    std::function<bool (const juce::Drawable&)> holdsAPicture = [&] (const juce::Drawable& drawable) {
        // The search goes depth first and stops at the first bitmap. JUCE hands out children as
        // plain components, so each is cast and those that are not drawables are skipped.
        if (dynamic_cast<const juce::DrawableImage*> (&drawable) != nullptr)
            return true;

        for (auto* child : drawable.getChildren())
            if (auto* inner = dynamic_cast<const juce::Drawable*> (child); inner != nullptr && holdsAPicture (*inner))
                return true;

        return false;
    };

    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.resourceName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (icon.resourceName, size);
        juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
        setButtonIcon (button, data, size, "Icon", false);

        for (const auto* image : { button.getNormalImage(), button.getOverImage(), button.getDownImage() })
        {
            ASSERT_NE (image, nullptr);
            EXPECT_FALSE (holdsAPicture (*image));
        }

        // At twice the scale the icon is drawn with twice the pixels: its edge is as sharp as at 1x.
        button.setBounds (0, 0, 20, 20);
        // Counts nearly opaque pixels and divides by the square of the scale to compare like with
        // like: 200 solid pixels at 2x count as 50.
        const auto inkAt = [&button] (float scale) {
            const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, scale);
            auto solid = 0;

            for (auto y = 0; y < image.getHeight(); ++y)
                for (auto x = 0; x < image.getWidth(); ++x)
                    solid += image.getPixelAt (x, y).getAlpha() > 250 ? 1 : 0;

            return static_cast<float> (solid) / (scale * scale);
        };

        // Without this, an icon that drew nothing would pass the next check as 0 against 0.
        EXPECT_GT (inkAt (2.0f), 0.0f);
        // The factor leaves 5% of slack: 60 at 1x asks for at least 57 at 2x, which is 228 real
        // pixels.
        EXPECT_GE (inkAt (2.0f), inkAt (1.0f) * 0.95f) << "no fewer fully inked pixels, relatively, at 2x";
    }
}
