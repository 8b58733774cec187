#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "net/WebBrowser.h"
#include "sync/GalleryPosition.h"
#include "ui/DescriptionView.h"
#include "ui/StateRefresh.h"
#include "ui/StateView.h"

class PictureModel;
class SessionBinding;

/**
    The strip under the gallery picture: the picture's description on the left; on the
    right the previous and next buttons around a counter, the date the picture was added
    and a button that opens the full-size picture in the web browser.

    showState() fills the children from the picture model's tables and the current
    picture's item; the component draws nothing itself and stores nothing of its own.
*/
class GalleryControlsComponent : public juce::Component,
                                 public StateView,
                                 private juce::ValueTree::Listener
{
public:
    static constexpr int columnWidth = 210;
    static constexpr int descriptionX = 5;
    static constexpr int descriptionRightGap = 220;
    static constexpr int stepButtonSize = 22;
    static constexpr int counterWidth = 130;
    static constexpr int rowHeight = 22;
    static constexpr int rowItemMargin = 10;
    static constexpr int dateHeight = 22;
    static constexpr int dateTopMargin = 22;
    static constexpr int externalButtonHeight = 20;
    static constexpr int externalButtonTopMargin = 10;
    static constexpr float dateFontHeight = 12.0f;
    static constexpr int noteHeight = 18;
    static constexpr float noteFontHeight = 12.0f;

    /** Under the description while the session's archive leaves picture files out. */
    static constexpr const char* notStoredText = "Some pictures are too large to be kept in the session: they show only while the service can be reached.";

    GalleryControlsComponent (PictureModel&, SessionBinding&);
    ~GalleryControlsComponent() override;

    void showState() override;

    void resized() override;

    /** With the keyboard on any of the controls, Left and Right step through the pictures. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Opens the current picture's full-size address in the browser, when it has one. */
    void openOriginalPicture();

    /** How an address is opened; the default web browser unless replaced (tests watch it here). */
    std::function<void (const juce::String&)> openInBrowser = [] (const juce::String& address) { WebBrowser::open (address); };

    /** "Added: " and the time in the form "5 Mar 2024 2:07:09pm", local time. */
    static juce::String addedText (juce::Time time);

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    bool holdsPictures() const;
    void showCounter (const GalleryPosition& position);
    void showDate (const nlohmann::json& item);
    void showExternalButton (const nlohmann::json& item);
    void showDescription (const juce::String& pictureId);
    void showNotStoredNote();

    PictureModel& pictures;
    SessionBinding& binding;
    juce::DrawableButton prevButton { "prevButton", juce::DrawableButton::ImageFitted };
    juce::DrawableButton nextButton { "nextButton", juce::DrawableButton::ImageFitted };
    juce::Label counterLabel;
    juce::Label dateLabel;
    juce::DrawableButton externalButton { "externalButton", juce::DrawableButton::ImageFitted };
    DescriptionView descriptionView;
    juce::Label notStoredLabel;

    StateRefresh stateRefresh { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GalleryControlsComponent)
};
