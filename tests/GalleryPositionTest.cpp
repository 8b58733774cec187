#include <gtest/gtest.h>

#include "sync/GalleryPosition.h"

#include <limits>
#include <string>
#include <vector>

namespace
{
    constexpr auto largest = std::numeric_limits<int>::max();
    constexpr auto smallest = std::numeric_limits<int>::min();

    // Plain strings, not JUCE's: JUCE's leak check runs before GoogleTest's parameters die.
    using Ids = std::vector<std::string>;

    juce::StringArray toStringArray (const Ids& ids)
    {
        juce::StringArray array;

        for (const auto& id : ids)
            array.add (id);

        return array;
    }

    struct PositionCase
    {
        const char* name;
        Ids order;
        Ids withImage;
        int storedIndex;
        const char* shownId;
        int number;
        int count;
        int next;     // "imageIndex" after a step forward
        int previous; // and after a step back
    };

    void PrintTo (const PositionCase& testCase, std::ostream* out) { *out << testCase.name; }

    class GalleryPositionCases : public ::testing::TestWithParam<PositionCase>
    {
    };
}

TEST_P (GalleryPositionCases, ShowsAPictureWithAnImageAndStepsToTheNeighboursThatHaveOne)
{
    const auto& positionCase = GetParam();
    std::map<juce::String, juce::String> images;

    for (const auto& id : positionCase.withImage)
        images[id] = "key of " + id;

    const auto order = toStringArray (positionCase.order);
    const GalleryPosition position (order, images, positionCase.storedIndex);

    EXPECT_EQ (position.pictureId(), positionCase.shownId);
    EXPECT_EQ (position.number(), positionCase.number);
    EXPECT_EQ (position.count(), positionCase.count);
    EXPECT_EQ (position.indexOfNext(), positionCase.next);
    EXPECT_EQ (position.indexOfPrevious(), positionCase.previous);

    // Each step lands on a picture with an image, and stepping there and back returns.
    if (! position.isEmpty())
    {
        const GalleryPosition forward (order, images, position.indexOfNext());
        EXPECT_EQ (images.count (forward.pictureId()), 1u);
        EXPECT_EQ (GalleryPosition (order, images, forward.indexOfPrevious()).pictureId(), position.pictureId());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    GalleryPositionCases,
    ::testing::Values (
        PositionCase { "First", { "a", "b", "c" }, { "a", "b", "c" }, 0, "a", 1, 3, 1, 2 },
        PositionCase { "Middle", { "a", "b", "c" }, { "a", "b", "c" }, 1, "b", 2, 3, 2, 0 },
        PositionCase { "Last", { "a", "b", "c" }, { "a", "b", "c" }, 2, "c", 3, 3, 0, 1 },
        // A picture whose file failed is passed over, and the count leaves it out.
        PositionCase { "FailedInTheMiddle", { "a", "x", "b" }, { "a", "b" }, 0, "a", 1, 2, 2, 2 },
        PositionCase { "OnAFailedOneShowsTheNextWithAnImage", { "a", "x", "b" }, { "a", "b" }, 1, "b", 2, 2, 0, 0 },
        PositionCase { "FailedFirst", { "x", "a", "b" }, { "a", "b" }, 0, "a", 1, 2, 2, 2 },
        PositionCase { "FailedLastWrapsToTheFirst", { "a", "b", "x" }, { "a", "b" }, 2, "a", 1, 2, 1, 1 },
        PositionCase { "OnePicture", { "a" }, { "a" }, 0, "a", 1, 1, 0, 0 },
        // Whatever number the session carried, the index is kept within the pictures.
        PositionCase { "PastTheEnd", { "a", "b", "c" }, { "a", "b", "c" }, 3, "a", 1, 3, 1, 2 },
        PositionCase { "LargestInt", { "a", "b", "c" }, { "a", "b", "c" }, largest, "a", 1, 3, 1, 2 },
        PositionCase { "MinusOne", { "a", "b", "c" }, { "a", "b", "c" }, -1, "a", 1, 3, 1, 2 },
        PositionCase { "SmallestInt", { "a", "b", "c" }, { "a", "b", "c" }, smallest, "a", 1, 3, 1, 2 },
        // The same picture twice in the order is shown once.
        PositionCase { "ListedTwice", { "a", "b", "a" }, { "a", "b" }, 2, "a", 1, 2, 1, 1 },
        // A damaged archive can hold images its order does not list: they follow, in id order.
        PositionCase { "ImagesTheOrderDoesNotList", { "b" }, { "a", "b", "c" }, 1, "a", 2, 3, 2, 0 },
        PositionCase { "NoOrderAtAll", {}, { "a", "b" }, 0, "a", 1, 2, 1, 1 },
        PositionCase { "NoImages", { "x", "y" }, {}, 1, "", 0, 0, 0, 0 },
        PositionCase { "Nothing", {}, {}, largest, "", 0, 0, 0, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });
