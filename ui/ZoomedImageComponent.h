#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Shows one picture, whole or zoomed in: the mouse wheel zooms in and out, dragging pans.

    It keeps a private copy of the picture and shows a rectangle of it, scaled to fit and
    centred. The owner hands it pictures with setPicture and names what it holds in
    imageKey; zoom and pan carry over from one picture to the next, but each new picture
    is shown whole until the next wheel or drag step.
*/
class ZoomedImageComponent : public juce::ImageComponent
{
public:
    /** How far one unit of wheel movement zooms in. */
    static constexpr float zoomStep = 0.125f;

    /** The deepest zoom: the shown rectangle is then a fifth of the picture's size. */
    static constexpr float maximumZoom = 0.8f;

    /** The point the zoomed rectangle shrinks around, as a fraction of the picture's size per unit of zoom. */
    static constexpr double zoomOrigin = 0.45;

    ZoomedImageComponent();

    /** Shows the whole of a new picture; zoom and pan settings are kept for the next step. */
    void setPicture (const juce::Image& picture);

    /** Shows the part of the picture inside area (image pixels), scaled to fit. */
    void showArea (juce::Rectangle<int> area);

    float getZoom() const { return zoom; }
    juce::Rectangle<int> getVisibleArea() const { return visibleArea; }

    /** Names which picture is held; written and compared by the owner only. */
    juce::String imageKey;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    juce::Image sourceImage;
    bool anchorPending = true;
    float zoom = 0.0f;
    juce::Point<int> dragAnchor;
    juce::Rectangle<int> visibleArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomedImageComponent)
};
