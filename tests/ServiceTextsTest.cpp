/*
 * Plants one text in the service's projects document and user record, and checks what the editor
 * then draws of it: no hidden Unicode characters, and an ellipsis inside the box where a title or
 * the address is too long. The fixture's serve() has to run before openEditor(), which builds the
 * editor from the processor's synced data. The parameterised test reads the texts back from the
 * labels and menus. The other test records the glyphs handed to a renderer and compares pictures
 * drawn with short and with long texts.
 */
#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/CustomAnswer.h"
#include "helpers/EditorScenarios.h"
#include "helpers/GalleryInspection.h"
#include "helpers/ProcessorFixture.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <algorithm>
#include <vector>

using namespace ComponentTesting;
using nlohmann::json;

namespace
{
    /** The software renderer, noting every glyph it is handed with the horizontal scale of its font. */
    class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

        // The scale is noted with the glyph at the moment of drawing, because the renderer's
        // current font changes as drawing goes on.
        struct Glyph
        {
            int number;
            float horizontalScale;
        };

        void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
        {
            // These are glyph numbers of the font's typeface, not characters, so they compare only
            // with numbers taken from the same font.
            glyphs.push_back ({ glyphNumber, getFont().getHorizontalScale() });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
        }

        std::vector<Glyph> glyphs;
    };

    /** The glyphs the drawing hands to the renderer, in a canvas of that size. */
    std::vector<GlyphRecorder::Glyph> glyphsDrawn (juce::Rectangle<int> canvas, const std::function<void (juce::Graphics&)>& draw)
    {
        // The picture itself is thrown away; it gives the renderer pixels in memory to write to
        // and sets the clip to the canvas.
        const juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true, juce::SoftwareImageType());
        // The Graphics object keeps a reference to the recorder, so the recorder is declared first
        // and outlives it.
        GlyphRecorder recorder (image);
        juce::Graphics g (recorder);
        draw (g);
        return recorder.glyphs;
    }

    // Paints the component with its children in its own coordinates, so a canvas of its local size
    // holds all of it.
    std::vector<GlyphRecorder::Glyph> glyphsDrawn (juce::Component& component)
    {
        return glyphsDrawn (component.getLocalBounds(), [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
    }

    /** Whether the text drawn ends in JUCE's "...", each glyph at its font's full width. */
    void expectEllipsisUnsqueezed (const std::vector<GlyphRecorder::Glyph>& glyphs, const juce::Font& font)
    {
        // Asks the font itself for the three dots, since the recorder holds glyph numbers and not
        // text.
        juce::Array<int> dots;
        juce::Array<float> offsets;
        font.getGlyphPositions ("...", dots, offsets);

        // Stops here with fewer than three glyphs: size() - 3 is unsigned and would wrap round to
        // a huge index below.
        ASSERT_GE (glyphs.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (glyphs[glyphs.size() - 3 + i].number, dots[static_cast<int> (i)]) << "the text ends in \"...\"";

        // Counts over all glyphs, not just the dots: a text fitted by narrowing its font shows up
        // here even when it ends in dots.
        const auto squeezed = std::count_if (glyphs.begin(), glyphs.end(), [] (const auto& glyph) { return glyph.horizontalScale != 1.0f; });
        EXPECT_EQ (squeezed, 0) << "of " << glyphs.size() << " glyphs, squeezed sideways";
    }

    /** The characters that must never reach the drawing: Unicode's bidirectional controls and
        its zero-width and invisible format characters. */
    bool holdsHiddenCharacters (const juce::String& text)
    {
        // The line separator U+2028 is not in this list; the LineBreaks case covers it by
        // comparing the whole expected text.
        const juce::juce_wchar hidden[] { 0x061c, 0x200b, 0x200c, 0x200d, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c,
                                          0x202d, 0x202e, 0x2060, 0x2066, 0x2067, 0x2068, 0x2069, 0xfeff };

        for (const auto c : hidden)
            if (text.containsChar (c))
                return true;

        return false;
    }

    // Goes through fromUTF8 because a juce::String built straight from a char pointer expects
    // plain ASCII.
    juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    class ServiceTextsTest : public ProcessorTest
    {
    protected:
        /** Alice logged in, her demo track bound, and the service giving the text as the titles
            of its project, version and track, as every picture's description and as her address. */
        void serve (const juce::String& text)
        {
            // The login comes first: the documents changed below are the ones the processor holds
            // for this account.
            logIn (processor, ServiceFixture::alice);
            const auto track = service().demoTrackOf (ServiceFixture::alice);
            json projects, user;

            {
                // Copies both documents under the lock, so the edits below touch neither the
                // processor's own data nor need the lock.
                const juce::ScopedLock lock (processor.dataLock);
                projects = processor.projectsData();
                user = processor.userData;
            }

            const auto hostile = text.toStdString();
            // These are references into the copy, so what is set through them is in the text
            // dumped for the service below.
            auto& project = projects["projects"][track.projectId];
            auto& version = project["versions"][track.versionId];
            auto& trackRecord = version["tracks"][track.trackId];
            project["title"] = version["title"] = trackRecord["title"] = hostile;

            // Gives every picture the text, so it does not matter which one the editor shows.
            for (auto& item : trackRecord["items"])
                item["description"] = hostile;

            user["user"]["email"] = hostile;
            // The account's id stays as it was, since it names both the document to replace and
            // the account the track is bound to.
            const auto accountId = user["user"]["account_id"].get<std::string>();
            service().setProjectsDocument (accountId, projects.dump());

            service().setFault ("GET", "/api/v1/me", customAnswer (200, user.dump()));
            // Runs the timer's round by hand rather than waiting for it, and finishes its syncs
            // before the track is bound, so that binding and pictures come after the new titles.
            processor.timerCallback();
            finishSyncs (processor);

            EditorScenarios::bindTrack (processor, track.projectId, track.versionId, track.trackId, accountId);
            refreshPicturesAndWait (processor);
        }

        // Waits until the description view exists and is visible, which is what lets a test
        // dereference description() afterwards. The view is looked up anew on each turn, after the
        // editor has settled.
        void openEditor()
        {
            editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);
            ASSERT_TRUE (pumpMessagesUntil ([&] {
                GalleryInspection::settle (*editor);
                return description() != nullptr && description()->isVisible();
            }));
        }

        juce::Component& selectors() { return *findChild<TrackSelectorsComponent> (*editor); }

        // Finds the address by exclusion, as the header's label that does not show the fixed
        // product title, so it works whatever text was served.
        juce::Label& emailLabel()
        {
            auto& header = *findChild<HeaderComponent> (*editor);
            return *findChild<juce::Label> (header, [] (juce::Label& label) { return label.getText() != "Volsnap"; });
        }

        // Gives null while the gallery controls or the view are missing, because openEditor()
        // polls it before they are there.
        DescriptionView* description()
        {
            auto* controls = findChild<GalleryControlsComponent> (*editor);
            return controls != nullptr ? findChild<DescriptionView> (*controls) : nullptr;
        }

        /** The label a chooser draws its chosen title in. */
        static juce::Label& textBoxOf (juce::ComboBox& chooser) { return *findChild<juce::Label> (chooser); }

        // A JUCE editor has to be gone before its processor, which the base fixture holds, so it
        // is destroyed before the base's part begins.
        ~ServiceTextsTest() override { editor.reset(); }

        VolsnapPluginAudioProcessor& processor = makeProcessor();
        std::unique_ptr<VolsnapPluginAudioProcessorEditor> editor;
    };

    // Two expected results, because one-line texts and the description treat breaks differently:
    // "first", newline, "second" is drawn as "first second" in a title, but keeps its newline in
    // the description. A tab becomes a space in a title and stays a tab in the description.
    struct HostileText
    {
        const char* name;
        juce::String text;

        /** What a title or the address draws, and what the description draws. */
        juce::String line, lines;
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's
    // namespace. It prints the name alone, which keeps the invisible characters out of the test
    // output.
    void PrintTo (const HostileText& testCase, std::ostream* out) { *out << testCase.name; }

    class ServiceTextsDrawn : public ServiceTextsTest,
                              public ::testing::WithParamInterface<HostileText>
    {
    };
}

TEST_P (ServiceTextsDrawn, WithoutBidirectionalControlsOrInvisibleCharacters)
{
    const auto& hostile = GetParam();
    serve (hostile.text);
    openEditor();

    const std::pair<const char*, juce::String> drawn[] {
        { "header's address", emailLabel().getText() },
        { "project chooser", textBoxOf (GalleryInspection::projectChooser (selectors())).getText() },
        { "version chooser", textBoxOf (GalleryInspection::versionChooser (selectors())).getText() },
        { "track chooser", textBoxOf (GalleryInspection::trackChooser (selectors())).getText() },
    };

    // The first check names the problem when a hidden character is left; the second also catches a
    // visible character lost or a space too many.
    for (const auto& [where, text] : drawn)
    {
        SCOPED_TRACE (where);
        EXPECT_FALSE (holdsHiddenCharacters (text));
        EXPECT_EQ (text, hostile.line);
    }

    EXPECT_FALSE (holdsHiddenCharacters (description()->getText()));
    EXPECT_EQ (description()->getText(), hostile.lines);

    // The menus list titles besides the chosen one, so their items are checked apart from the text
    // boxes.
    for (auto* chooser : GalleryInspection::choosers (selectors()))
        for (const auto& [number, title] : GalleryInspection::itemsOf (*chooser))
            EXPECT_FALSE (holdsHiddenCharacters (title)) << "menu item " << number;

    // Only what is drawn: the catalogue keeps the titles as the service gave them.
    const auto track = service().demoTrackOf (ServiceFixture::alice);
    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_EQ (juce::String (processor.projectsData()["projects"][track.projectId]["title"].get<std::string>()), hostile.text);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ServiceTextsDrawn,
    ::testing::Values (
        HostileText { "RightToLeftOverride", fromUtf8 ("Lead \u202Elacov\u202C mix"), "Lead lacov mix", "Lead lacov mix" },
        HostileText { "EmbeddingsAndLeftToRightOverride", fromUtf8 ("\u202AA\u202BB\u202DC\u202C"), "ABC", "ABC" },
        HostileText { "Isolates", fromUtf8 ("\u2066one\u2069 \u2067two\u2069 \u2068three\u2069"), "one two three", "one two three" },
        HostileText { "DirectionMarks", fromUtf8 ("a\u200Eb\u200Fc\u061Cd"), "abcd", "abcd" },
        HostileText { "ZeroWidthCharacters", fromUtf8 ("\uFEFFpay\u200Bpal\u200C\u200D\u2060"), "paypal", "paypal" },
        HostileText { "LineBreaks", fromUtf8 ("first\nsecond\u2028third\tfourth"), "first second third fourth", "first\nsecond\nthird\tfourth" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ServiceTextsTest, AVeryLongTitleEndsInAnEllipsisWithinItsBox)
{
    // Eleven characters repeated 910 times make 10010, just over the length asserted below.
    const auto longText = juce::String::repeatedString ("Long title ", 910);
    ASSERT_GE (longText.length(), 10000);

    // The selectors and the header, the parts that hold the one-line texts.
    const auto renderParts = [this] { return std::pair { render (selectors()), render (*findChild<HeaderComponent> (*editor)) }; };

    serve ("Short");
    openEditor();
    const auto withShortTexts = renderParts();
    // Closes the editor before the texts change, so the next one is built from the long texts
    // alone; the rendered images outlive it.
    editor.reset();

    serve (longText);
    openEditor();
    const auto withLongTexts = renderParts();

    // Each one-line text ends in "..." at full width, where its box ends.
    std::vector<std::pair<const char*, juce::Label*>> boxes { { "header's address", &emailLabel() } };

    for (auto* chooser : GalleryInspection::choosers (selectors()))
        boxes.emplace_back ("chooser", &textBoxOf (*chooser));

    // Each label is drawn again by itself through the recorder, and the dots are looked up in the
    // font its look and feel gives for it, so that the glyph numbers are comparable.
    for (const auto& [where, label] : boxes)
    {
        SCOPED_TRACE (where);
        expectEllipsisUnsqueezed (glyphsDrawn (*label), label->getLookAndFeel().getLabelFont (*label));
    }

    // The chooser's menu draws its item the same way.
    auto& chooser = GalleryInspection::projectChooser (selectors());
    auto& look = chooser.getLookAndFeel();
    const juce::Rectangle<int> item (0, 0, 400, 24);
    // The flags ask for an active, ticked item that is neither a separator nor a submenu. The
    // shortcut text is empty, so no glyphs of a shortcut can follow the title's dots.
    const auto menuGlyphs = glyphsDrawn (item, [&] (juce::Graphics& g) {
        look.drawPopupMenuItem (g, item, false, true, false, true, false, chooser.getText(), {}, nullptr, nullptr);
    });
    {
        SCOPED_TRACE ("menu item");
        expectEllipsisUnsqueezed (menuGlyphs, look.getPopupMenuFont());
    }

    // Nothing is drawn beyond the boxes: the rest of the selectors and the header is as with short texts.
    const auto differingOutside = [] (const juce::Image& shortTexts, const juce::Image& longTexts, juce::Component& parent, const std::vector<juce::Component*>& inside) {
        // The images are in the parent's coordinates, so each box is converted from its own before
        // pixels are tested against it.
        juce::RectangleList<int> boxes;

        for (auto* box : inside)
            boxes.add (parent.getLocalArea (box, box->getLocalBounds()));

        auto differing = 0;

        for (auto y = 0; y < longTexts.getHeight(); ++y)
            for (auto x = 0; x < longTexts.getWidth(); ++x)
                if (! boxes.containsPoint ({ x, y }) && longTexts.getPixelAt (x, y) != shortTexts.getPixelAt (x, y))
                    ++differing;

        return differing;
    };

    // Takes the text boxes and not the whole choosers, so a text running over a chooser's frame or
    // arrow counts as a difference too.
    std::vector<juce::Component*> chooserBoxes;

    for (auto* each : GalleryInspection::choosers (selectors()))
        chooserBoxes.push_back (&textBoxOf (*each));

    EXPECT_EQ (differingOutside (withShortTexts.first, withLongTexts.first, selectors(), chooserBoxes), 0);
    EXPECT_EQ (differingOutside (withShortTexts.second, withLongTexts.second, *findChild<HeaderComponent> (*editor), { &emailLabel() }), 0);
}
