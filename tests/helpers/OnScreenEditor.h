#pragma once

#include <gtest/gtest.h>

#include "helpers/GalleryInspection.h"
#include "helpers/PictureServiceTest.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <cstdlib>

/** The editor in a window of its own, for a bound track with three pictures (a, b, c, with
    descriptions "About a" and so on): keys go to the focused component and up through its
    parents as they do for a user, and assistive tools find the window's components. */
class OnScreenEditorTest : public PictureServiceTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (scripts/with-display)";

        std::vector<nlohmann::json> items;

        for (const auto* id : { "a", "b", "c" })
            items.push_back (pictureItem (id, static_cast<int> (items.size()) + 1, addPicture (id), std::string ("About ") + id));

        setTrack (itemsOf (items));
        bind();
        refreshPicturesAndWait (processor);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        editor.reset();
    }

    void openWindow()
    {
        editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        GalleryInspection::settle (*editor);
    }

    /** Puts the keyboard on the component; false when the display gives the window no focus. */
    bool focus (juce::Component& component)
    {
        return pumpMessagesUntil ([&] { component.grabKeyboardFocus(); return component.hasKeyboardFocus (false); }, 5000);
    }

    void press (const juce::KeyPress& key)
    {
        editor->getPeer()->handleKeyPress (key);
        GalleryInspection::settle (*editor);
    }

    template <typename ComponentType>
    ComponentType& child()
    {
        auto* found = ComponentTesting::findChild<ComponentType> (*editor);
        jassert (found != nullptr);
        return *found;
    }

    TrackSelectorsComponent& selectors() { return child<TrackSelectorsComponent>(); }
    GalleryPictureComponent& gallery() { return child<GalleryPictureComponent>(); }
    GalleryControlsComponent& controls() { return child<GalleryControlsComponent>(); }
    FooterComponent& footer() { return child<FooterComponent>(); }
    HeaderComponent& header() { return child<HeaderComponent>(); }
    QrCodePopupComponent& popup() { return child<QrCodePopupComponent>(); }

    static juce::DrawableButton* button (juce::Component& parent, const char* name)
    {
        return ComponentTesting::findNamedChild<juce::DrawableButton> (parent, name);
    }

    juce::String counter() { return GalleryInspection::shownText (GalleryInspection::counterLabel (controls())); }

    std::unique_ptr<VolsnapPluginAudioProcessorEditor> editor;
};
