#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

#include "ui/FooterComponent.h"
#include "ui/GalleryControlsComponent.h"
#include "ui/GalleryPictureComponent.h"
#include "ui/HeaderComponent.h"
#include "ui/NoInternetAlertComponent.h"
#include "ui/NotLoggedAlertComponent.h"
#include "ui/NotSameUserAlertComponent.h"
#include "ui/QrCodePopupComponent.h"
#include "ui/RepaintFallback.h"
#include "ui/StateRefresh.h"
#include "ui/StateView.h"
#include "ui/TooltipsWhileHovered.h"
#include "ui/TrackNotFoundAlertComponent.h"
#include "ui/TrackSelectorsComponent.h"

class VolsnapPluginAudioProcessor;

/**
    The plug-in's window: header, at most one alert banner, the track's content and the
    footer, stacked from top to bottom.

    It keeps no view state of its own: every change of the session state tree shows the
    state again, repaints it and lays it out again, each re-deriving what to show from the
    models. It hands each component the models it shows.
*/
class VolsnapPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public StateView,
                                          private juce::ValueTree::Listener
{
public:
    static constexpr int defaultWidth = 850;
    static constexpr int defaultHeight = 650;
    static constexpr int minimumWidth = 600;
    static constexpr int minimumHeight = 500;

    explicit VolsnapPluginAudioProcessorEditor (VolsnapPluginAudioProcessor&);
    ~VolsnapPluginAudioProcessorEditor() override;

    /** Shows the header, the banner the status calls for, the track's content, the footer and,
        above them, the login popup when it is asked for (showing it asks for a login code). */
    void showState() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A host's new scale for the editor: the editor is fitted to its display again. */
    void setScaleFactor (float newScale) override;

    /** Escape closes the login popup, wherever the keyboard is in the window. */
    bool keyPressed (const juce::KeyPress&) override;

    /** What keeps the window repainting where the display sends no refresh signal. */
    const RepaintFallback& repaintFallback() const noexcept { return repaints; }

    /** What shows the buttons' tooltips. */
    const TooltipsWhileHovered& tooltipsWhileHovered() const noexcept { return tooltips; }

private:
    /** Shows the stored size, or the size the editor's display holds when it does not hold
        the stored one, and lets the user resize down to the minimum the display holds. */
    void fitToDisplay();

    /** Stores the size in the session, unless the display chose it. */
    void storeSize();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    std::array<BaseAlertComponent*, 4> banners();

    /** The one banner the status flags call for, or none. */
    BaseAlertComponent* bannerToShow();

    /** Whether the bound track has a downloaded picture to show. */
    bool holdsPictures() const;

    VolsnapPluginAudioProcessor& processor;

    /** The size shown in place of a stored one its display does not hold, until the user
        resizes the editor. */
    std::optional<juce::Rectangle<int>> sizeChosenForDisplay;

    // Children, in the order they are built and stacked.
    HeaderComponent header;
    NoInternetAlertComponent noInternetBanner;
    NotLoggedAlertComponent notLoggedBanner;
    NotSameUserAlertComponent notSameUserBanner;
    TrackNotFoundAlertComponent trackNotFoundBanner;
    QrCodePopupComponent loginPopup;
    TrackSelectorsComponent trackSelectors;
    GalleryPictureComponent galleryPicture;
    GalleryControlsComponent galleryControls;
    FooterComponent footer;

    /** Shows the buttons' tooltips inside the window while the mouse is over it. */
    TooltipsWhileHovered tooltips { *this };

    /** Wine 8 gives JUCE's Windows windows no refresh signal, without which they never repaint. */
    RepaintFallback repaints { *this };

    StateRefresh stateRefresh { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolsnapPluginAudioProcessorEditor)
};
