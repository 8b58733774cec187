#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "helpers/ComponentTesting.h"
#include "helpers/SavedEnvironment.h"
#include "helpers/ServiceProcess.h"
#include "helpers/TimedProcess.h"
#include "net/HttpClient.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    /** Generous against a loaded machine; the walk itself takes a few seconds. */
    constexpr int walkLimitMs = 120000;

    const juce::Colour notLoggedOrange { 0xfff39c12 };

    /** The pictures the walk writes, in order, and whether each shows the orange banner. */
    struct ExpectedPicture
    {
        const char* name;
        bool orangeBanner;
    };

    const ExpectedPicture expectedPictures[] {
        { "1-logged-out", true },
        { "2-login-popup", true },
        { "3-logged-in", false },
        { "4-project-chosen", false },
        { "5-track-bound-picture-1", false },
        { "6-picture-2", false },
    };

    /** A sizeable share of the banner strip under the header is orange. */
    bool showsOrangeBanner (const juce::Image& picture)
    {
        const juce::Rectangle<int> bannerStrip (
            0, HeaderComponent::height, picture.getWidth(), BaseAlertComponent::height);
        const auto orange =
            ComponentTesting::countPixels (picture, bannerStrip, ComponentTesting::near (notLoggedOrange, 10));
        return orange > bannerStrip.getWidth() * bannerStrip.getHeight() / 2;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        for (auto y = 0; y < a.getHeight(); ++y)
            for (auto x = 0; x < a.getWidth(); ++x)
                if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                    return false;

        return true;
    }

    /** A folder name of its own (the pictures, the certificates), created by whoever writes into it. */
    struct TemporaryFolder
    {
        const juce::File path = juce::File::createTempFile ("volsnap-walkthrough");
        ~TemporaryFolder() { path.deleteRecursively(); }
    };
}

// The walk-through of scripts/run on a machine without a display: the real plug-in and its
// window in another process, against the volsnap-service program in a third one, over plain
// HTTP and over HTTPS with a certificate authority made for the test.
class WalkThrough : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P (Links, WalkThrough, ::testing::Values (false, true), [] (const auto& info) { return info.param ? "Https" : "PlainHttp"; });

TEST_P (WalkThrough, DoesTheMainJobAgainstTheServiceProgramAndWritesAPictureOfEachStep)
{
    const bool https = GetParam();
    const TemporaryFolder certificates;
    const SavedEnvironment environment { HttpClient::extraAuthorityVariable };

    // The plug-in's process trusts the authority the service makes in that folder.
    if (https)
        setenv (HttpClient::extraAuthorityVariable, certificates.path.getChildFile ("authority.pem").getFullPathName().toRawUTF8(), 1);

    const ServiceProcess service (VOLSNAP_SERVICE_PROGRAM, https ? juce::StringArray { "--https", certificates.path.getFullPathName() } : juce::StringArray {});
    ASSERT_TRUE (service.url().startsWith (https ? "https://127.0.0.1:" : "http://127.0.0.1:")) << service.output();

    const TemporaryFolder folder;
    const auto walk = TimedProcess::run (
        { VOLSNAP_WITH_DISPLAY, VOLSNAP_WALKTHROUGH, "--service", service.url(), folder.path.getFullPathName() },
        walkLimitMs);
    ASSERT_TRUE (walk.succeeded()) << walk.describe ("The walk-through");

    // Every picture is a decodable PNG of the whole window, and each step changed what it shows.
    EXPECT_EQ (folder.path.findChildFiles (juce::File::findFiles, false, "*.png").size(),
               static_cast<int> (std::size (expectedPictures)));
    juce::Image previous;

    for (const auto& expected : expectedPictures)
    {
        SCOPED_TRACE (expected.name);
        const auto file = folder.path.getChildFile (juce::String (expected.name) + ".png");
        ASSERT_GT (file.getSize(), 0);
        const auto picture = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), VolsnapPluginAudioProcessorEditor::defaultWidth);
        EXPECT_EQ (picture.getHeight(), VolsnapPluginAudioProcessorEditor::defaultHeight);
        EXPECT_EQ (showsOrangeBanner (picture), expected.orangeBanner);
        EXPECT_FALSE (previous.isValid() && samePixels (previous, picture));
        previous = picture;
    }

    // The login went through the service: the plug-in's code, the confirm page, the poll that got the token.
    const auto served = service.output();

    for (const auto* request :
         { "POST /qrtoken/generate 200", "POST /confirm 200", "POST /qrtoken/validated 200", "GET /api/v1/projects 200" })
        EXPECT_TRUE (served.contains (request)) << request << " missing from:\n"
                                                << served;

    EXPECT_TRUE (walk.output.contains ("Done: 6 pictures")) << walk.output;
}
