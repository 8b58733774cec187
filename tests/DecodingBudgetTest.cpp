#include <gtest/gtest.h>

#include "helpers/HeldPictures.h"
#include "helpers/HostilePictures.h"
#include "helpers/JucePrinters.h"
#include "helpers/PictureServiceTest.h"
#include "net/InputLimits.h"
#include "sync/DecodingAllowance.h"
#include "sync/DecodingBudget.h"
#include "sync/PictureArchive.h"
#include "sync/PictureFile.h"
#include "sync/SharedWorkers.h"

#include <set>
#include <thread>

// The pixels the decoded plug-in-size pictures of the whole process hold, and their bound.

namespace
{
    juce::int64 pixelsOf (const juce::Image& image) { return static_cast<juce::int64> (image.getWidth()) * image.getHeight(); }

    /** The picture in the file as a plug-in-size one, its pixels reserved from the budget. */
    std::optional<PictureFile> decodeWithin (DecodingBudget& budget, const std::string& bytes, bool* refusedByBudget = nullptr)
    {
        DecodingAllowance allowance (InputLimits::pluginSizePicture, &budget);
        auto picture = PictureFile::fromBytes (HostilePictures::block (bytes), &allowance);

        if (refusedByBudget != nullptr)
            *refusedByBudget = allowance.refusedByBudget();

        return picture;
    }

    /** A real PNG of one colour: a few kilobytes hold millions of pixels. */
    std::string oneColourPng (int width, int height, unsigned char shade = 0x40)
    {
        const refservice::ImageFiles::Pixels pixels (static_cast<size_t> (width) * static_cast<size_t> (height) * 3, shade);
        return refservice::ImageFiles::encodePng (pixels, width, height);
    }

    std::string translucentPng()
    {
        juce::Image image (juce::Image::ARGB, 3, 2, true);
        image.setPixelAt (1, 1, juce::Colour (0x80336699));
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        return { static_cast<const char*> (png.getData()), png.getDataSize() };
    }
}

TEST (DecodingBudget, APictureHoldsItsPixelsUntilTheLastImageOfItGoes)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };

    for (const auto& check : { Case { "PNG", ReferenceService::makePng (4, 3, 0x336699) },
                               Case { "PNG with alpha", translucentPng() },
                               Case { "JPEG", ReferenceService::makeJpeg (5, 2) },
                               Case { "GIF", HostilePictures::gif (1, 1, true) } })
    {
        SCOPED_TRACE (check.name);
        DecodingBudget budget (1000);
        auto picture = decodeWithin (budget, check.bytes);
        ASSERT_TRUE (picture.has_value());
        const auto pixels = pixelsOf (picture->image);
        EXPECT_EQ (budget.pixelsReserved(), pixels);

        // It reads and draws as the same picture decoded without a budget.
        const auto plain = PictureFile::fromBytes (HostilePictures::block (check.bytes));
        ASSERT_TRUE (plain.has_value());
        auto drawing = [] (const juce::Image& image) {
            juce::Image drawn (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
            juce::Graphics (drawn).drawImageAt (image, 0, 0);
            return drawn;
        };
        const auto drawn = drawing (picture->image), drawnPlain = drawing (plain->image);

        for (int y = 0; y < plain->image.getHeight(); ++y)
            for (int x = 0; x < plain->image.getWidth(); ++x)
            {
                EXPECT_EQ (picture->image.getPixelAt (x, y), plain->image.getPixelAt (x, y)) << x << "," << y;
                EXPECT_EQ (drawn.getPixelAt (x, y), drawnPlain.getPixelAt (x, y)) << x << "," << y;
            }

        // Copies of the image and a part of it share its pixels; a converted copy is a plain image.
        auto copy = picture->image;
        auto part = picture->image.getClippedImage ({ 0, 0, 1, 1 });
        auto converted = picture->image.convertedToFormat (picture->image.getFormat() == juce::Image::ARGB ? juce::Image::RGB : juce::Image::ARGB);
        juce::Graphics (copy).fillAll (juce::Colours::red);
        EXPECT_EQ (picture->image.getPixelAt (0, 0), juce::Colours::red) << "drawing into it draws into its pixels";

        picture.reset();
        EXPECT_EQ (budget.pixelsReserved(), pixels);
        copy = {};
        EXPECT_EQ (budget.pixelsReserved(), pixels);
        part = {};
        EXPECT_EQ (budget.pixelsReserved(), 0);
        EXPECT_TRUE (converted.isValid());
    }
}

TEST (DecodingBudget, APictureBeyondWhatIsLeftIsRefusedAndTakesNothing)
{
    const auto png = ReferenceService::makePng (4, 3);
    constexpr juce::int64 picturePixels = 4 * 3;
    DecodingBudget budget (2 * picturePixels + picturePixels / 2);

    auto first = decodeWithin (budget, png);
    auto second = decodeWithin (budget, png);
    ASSERT_TRUE (first.has_value() && second.has_value());
    EXPECT_EQ (budget.pixelsLeft(), picturePixels / 2);

    bool refusedByBudget = false;
    EXPECT_FALSE (decodeWithin (budget, png, &refusedByBudget).has_value());
    EXPECT_TRUE (refusedByBudget);
    EXPECT_EQ (budget.pixelsLeft(), picturePixels / 2) << "a refused picture takes nothing";

    // A file refused for itself is no refusal of the budget's, and takes nothing either.
    for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, std::string>> {
             { "too wide for a plug-in-size picture", ReferenceService::makePng (InputLimits::maximumPluginPictureSide + 1, 1) },
             { "far too short for its size", HostilePictures::pngClaiming (png, 3000, 2000) },
             { "not a picture", "not a picture" } })
    {
        EXPECT_FALSE (decodeWithin (budget, bytes, &refusedByBudget).has_value()) << name;
        EXPECT_FALSE (refusedByBudget) << name;
        EXPECT_EQ (budget.pixelsLeft(), picturePixels / 2) << name;
    }

    // Once a picture goes, its pixels decode another.
    first.reset();
    EXPECT_TRUE (decodeWithin (budget, png).has_value());

    // A picture admitted by its header that fails in its pixels gives them back at once.
    second.reset();
    EXPECT_FALSE (decodeWithin (budget, png.substr (0, png.size() - 20)).has_value());
    EXPECT_EQ (budget.pixelsReserved(), 0);
}

TEST (DecodingBudget, PixelsComeBackOnAnyThreadAndAfterTheBudgetHasGone)
{
    const auto png = ReferenceService::makePng (4, 3);
    DecodingBudget budget (1000);
    constexpr int numThreads = 8, picturesEach = 50;

    // Threads decode and drop pictures at once, keeping the last of each: the count is exact.
    std::vector<juce::Image> kept (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < picturesEach; ++i)
                if (auto picture = decodeWithin (budget, png))
                    kept[static_cast<size_t> (t)] = picture->image;
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (budget.pixelsReserved(), numThreads * 4 * 3);

    std::thread ([images = std::move (kept)]() mutable { images.clear(); }).join();
    EXPECT_EQ (budget.pixelsReserved(), 0);

    // A picture kept after its budget went gives its pixels back to nothing that has gone.
    juce::Image outlives;

    {
        DecodingBudget shortLived (100);
        outlives = decodeWithin (shortLived, png)->image;
    }

    EXPECT_TRUE (outlives.isValid());
    outlives = {};
}

//==============================================================================
class ProcessPictureBudget : public PictureServiceTest
{
protected:
    /** One-colour PNGs of 4 megapixels take a few kilobytes each. */
    static constexpr int side = 2048;
    static constexpr juce::int64 picturePixels = static_cast<juce::int64> (side) * side;
    static constexpr int numArchived = 6;

    DecodingBudget& budget() { return *workers->pictureBudget; }

    /** A session bound to a track no instance knows, its archive holding the files by id. */
    juce::MemoryBlock sessionWithArchive (const std::vector<std::pair<juce::String, std::string>>& files)
    {
        PictureArchive::TextTable table;
        juce::StringArray order;

        for (const auto& [id, bytes] : files)
        {
            table[id] = juce::Base64::toBase64 (bytes.data(), bytes.size());
            order.add (id);
        }

        bind ("unknown-track");
        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::positions, PictureArchive::encodeOrder (order), nullptr);
        state.setProperty (SessionProperties::pictures, PictureArchive::encodeTable (table), nullptr);

        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    /** The hostile session: many small files of many pixels each, each of its own shade (the
        same file in every place would be decoded once for all of them). */
    juce::MemoryBlock hostileSession()
    {
        std::vector<std::pair<juce::String, std::string>> files;

        for (int i = 0; i < numArchived; ++i)
            files.emplace_back ("p" + juce::String (i), oneColourPng (side, side, static_cast<unsigned char> (0x40 + i)));

        return sessionWithArchive (files);
    }

    /** An instance opening the session, restoring its archive in the background. */
    static std::unique_ptr<VolsnapPluginAudioProcessor> restoring (const juce::MemoryBlock& chunk)
    {
        auto instance = std::make_unique<VolsnapPluginAudioProcessor>();
        instance->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        instance->refreshPictures();
        return instance;
    }

    /** The pixels the process's decoded-picture cache keeps, for every instance at once. */
    juce::int64 pixelsCached() const { return static_cast<juce::int64> (workers->decodedPictures->bytesKept() / 4); }

    /** What the budget holds beyond the decoded-picture cache: other holders, and pictures on their way. */
    juce::int64 pixelsOutsideTheCache() { return budget().pixelsReserved() - pixelsCached(); }

    /** What other instances hold already: all but room pixels of the process's budget. */
    PixelReservation leaveRoomFor (juce::int64 room) { return budget().reserve (budget().pixelsLeft() - room); }

    juce::SharedResourcePointer<SharedWorkers> workers;
};

TEST_F (ProcessPictureBudget, InstancesRestoringOneHostileArchiveStayWithinTheProcessBudget)
{
    const auto chunk = hostileSession();
    EXPECT_LT (chunk.getSize(), numArchived * 32 * 1024u) << "kilobytes that claim " << numArchived * picturePixels << " pixels an instance";

    // Room for two and a half of the pictures: each instance would decode all six on its own.
    const auto othersHold = leaveRoomFor (5 * picturePixels / 2);
    ASSERT_GT (othersHold.pixels(), 0);
    const auto outside = pixelsOutsideTheCache();

    std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> instances;

    for (int i = 0; i < 3; ++i)
        instances.push_back (restoring (chunk));

    std::set<juce::String> shown;

    for (auto& instance : instances)
    {
        finishBackgroundWork (*instance);

        for (const auto& id : HeldPictures::idsOf (*instance))
            shown.insert (id);
    }

    // Which instance had which picture first depends on the threads; what the process holds does not.
    EXPECT_GE (shown.size(), 1u) << "what fits decodes";
    EXPECT_LT (shown.size(), static_cast<size_t> (numArchived)) << "the pictures beyond the budget are failed ones";
    EXPECT_EQ (pixelsOutsideTheCache(), outside) << "every picture decoded is the cache's, and nothing else is reserved";
    EXPECT_LE (pixelsCached(), 2 * picturePixels) << "no more than the room the budget had";
    EXPECT_LE (budget().pixelsReserved(), budget().capacity());

    // The instances go: the process keeps the decoded pictures, within the budget, for whoever
    // shows them next; one more instance restoring the session takes the cached ones as they are.
    instances.clear();
    EXPECT_EQ (pixelsOutsideTheCache(), outside);

    const auto cachedBefore = pixelsCached();
    auto another = restoring (chunk);
    finishBackgroundWork (*another);
    EXPECT_GE (static_cast<juce::int64> (HeldPictures::idsOf (*another).size()) * picturePixels, cachedBefore);
    EXPECT_EQ (pixelsOutsideTheCache(), outside);

    another.reset();
    EXPECT_EQ (pixelsOutsideTheCache(), outside) << "all given back once the instances have gone, but what the cache keeps";
}

TEST_F (ProcessPictureBudget, InstancesDestroyedWhileTheyRestoreGiveEveryPixelBack)
{
    const auto chunk = hostileSession();
    const auto othersHold = leaveRoomFor (numArchived * picturePixels);
    const auto outside = pixelsOutsideTheCache();

    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> instances;

        for (int i = 0; i < 3; ++i)
            instances.push_back (restoring (chunk));

        // Some pictures decoded, some on their way to the message thread, most still to come.
        pumpMessagesFor (5 * round);
        instances.clear();

        EXPECT_TRUE (pumpMessagesUntil ([&] { return pixelsOutsideTheCache() == outside; }))
            << "round " << round << ": " << pixelsOutsideTheCache() - outside << " pixels never came back";
    }
}

TEST_F (ProcessPictureBudget, APluginSizePictureHasAMuchSmallerBoundThanAFullSizeOne)
{
    const auto side = InputLimits::maximumPluginPictureSide;

    struct Case
    {
        juce::String id;
        std::string bytes;
        bool pluginSize;
    };

    const std::vector<Case> cases { { "as-wide-as-allowed", ReferenceService::makePng (side, 1), true },
                                    { "one-pixel-wider", ReferenceService::makePng (side + 1, 1), false },
                                    { "as-tall-as-allowed", ReferenceService::makePng (1, side), true },
                                    { "one-pixel-taller", ReferenceService::makePng (1, side + 1), false } };

    std::vector<std::pair<juce::String, std::string>> files;
    juce::StringArray pluginSize;

    for (const auto& check : cases)
    {
        files.emplace_back (check.id, check.bytes);

        if (check.pluginSize)
            pluginSize.add (check.id);

        EXPECT_TRUE (PictureFile::fromBytes (HostilePictures::block (check.bytes)).has_value()) << check.id << " as a full-size picture";
    }

    // From the session's archive.
    const auto chunk = sessionWithArchive (files);
    auto reopened = restoring (chunk);
    finishBackgroundWork (*reopened);

    {
        const juce::ScopedLock lock (reopened->dataLock);
        juce::StringArray held;

        for (const auto& [id, key] : reopened->pictureKeys)
            held.add (id);

        pluginSize.sort (false);
        EXPECT_EQ (held, pluginSize);
    }

    // From the service.
    const auto wide = service().addPictureFile ("wide.png", cases[1].bytes, "image/png");
    setTrack (itemsOf ({ pictureItem ("wide", 1, wide) }));
    bind();
    refreshPicturesAndWait (processor);
    EXPECT_TRUE (heldIds().isEmpty());
    EXPECT_TRUE (processor.downloadFailed (wide));

    EXPECT_TRUE (InputLimits::pluginSizePicture.allows (3840, 2160)) << "a window filling a 4K display";
    EXPECT_TRUE (InputLimits::pluginSizePicture.allows (side, InputLimits::maximumPluginPicturePixels / side));
    EXPECT_FALSE (InputLimits::pluginSizePicture.allows (side, InputLimits::maximumPluginPicturePixels / side + 1));
    EXPECT_TRUE (InputLimits::fullSizePicture.allows (side, InputLimits::maximumPluginPicturePixels / side + 1));
    EXPECT_GE (DecodingBudget::pixelsPerProcess, 400 * 1280 * 500) << "a track of window-sized pictures fits";
}
