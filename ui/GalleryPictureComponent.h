#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/StateRefresh.h"
#include "ui/StateView.h"
#include "ui/ZoomedImageComponent.h"

class PictureModel;
class PictureReductions;
class SessionBinding;

/**
    The current picture of the bound track (the one at "imageIndex"), zoomable and pannable.

    It prefers the full-size picture: until that has arrived it shows the plug-in-size one
    and asks the picture model to download the full size. Drawn smaller than its pixels, the
    picture is shown reduced to the size it is drawn at, once the reductions have made that
    (PictureReductions). showState() brings the picture up to date with the models, also
    when the drawn size changes (zoom, bounds, screen); the component draws nothing itself.
*/
class GalleryPictureComponent : public juce::Component,
                                public StateView,
                                private juce::ValueTree::Listener
{
public:
    /** The prefix of zoomedImage's key while it holds a full-size picture. */
    static constexpr const char* fullSizeKeyPrefix = "hd";

    GalleryPictureComponent (PictureModel&, PictureReductions&, SessionBinding&);
    ~GalleryPictureComponent() override;

    void showState() override;

    void resized() override;

    /** With the keyboard on the picture, Left and Right step through the pictures. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Read as an image: "Picture 2 of 5", with the picture's description. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What assistive tools read for the picture shown. */
    juce::String accessibleTitle() const;
    juce::String accessibleDescription() const;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    /** Gives zoomedImage the best image held for the picture, asking for the full size while it is missing. */
    void showBestImageOf (const juce::String& pictureId);

    /** Gives zoomedImage the picture reduced to the size it is drawn at, asking for the
        reduction while it is missing. */
    void showReducedImage();

    PictureModel& pictures;
    PictureReductions& reductions;
    SessionBinding& binding;
    juce::String shownPictureId;
    ZoomedImageComponent zoomedImage;

    StateRefresh stateRefresh { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GalleryPictureComponent)
};
