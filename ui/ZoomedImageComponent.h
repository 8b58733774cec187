#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Shows one picture, whole or zoomed in, the way a picture viewer does: each notch of the
    mouse wheel zooms one step in or out around the point under the pointer, which stays
    under the pointer; dragging moves the picture with the pointer, pixel for pixel on the
    screen.

    The shown part of the picture is scaled to fit and centred. The owner hands it pictures
    with setPicture (a new picture, shown whole) or setSharperPicture (a larger version of
    the same picture, shown as the smaller one was), and names what it holds in imageKey.

    Drawn smaller than its pixels, a picture would lose its thin lines to the renderer's
    sampling. The view says at which size it draws the picture (reducedSizeAt, in the
    display's pixels) and the owner hands it the picture reduced to that size
    (setReducedPicture), which is then drawn pixel for pixel. Until then, and whenever the
    picture's own pixels are drawn at one screen pixel or more, the picture itself is drawn.
*/
class ZoomedImageComponent : public juce::ImageComponent
{
public:
    /** How far one notch of the wheel zooms in. */
    static constexpr float zoomStep = 0.125f;

    /** The deepest zoom: the shown part is then a fifth of the picture's width and height. */
    static constexpr float maximumZoom = 0.8f;

    ZoomedImageComponent();

    /** Shows the whole of a new picture. */
    void setPicture (const juce::Image& picture);

    /** Shows another version of the same picture (its full size): the zoom and the part shown stay. */
    void setSharperPicture (const juce::Image& picture);

    /** The size, in pixels of a display with that many pixels per point, at which the whole
        picture is drawn, when that is smaller than the picture; empty when the picture's own
        pixels are drawn (one screen pixel each or more), or there is none. */
    juce::Rectangle<int> reducedSizeAt (float pixelsPerPoint) const;

    /** How many pixels of its display this view gives one of its points: its transforms and
        its parents', the desktop's scale and the screen's own. 1 for a view on no screen. */
    float displayScale() const;

    /** The picture reduced to reducedSizeAt for some scale: drawn, pixel for pixel, whenever
        the view is painted at that scale and size. An image of another picture must not be
        handed over; a new picture drops it. */
    void setReducedPicture (const juce::Image& reduced);
    const juce::Image& getReducedPicture() const { return reducedPicture; }

    /** Called when the size the picture is drawn at may have changed (a new picture, the zoom,
        the bounds, another screen), for the owner to hand over a reduced picture for it. */
    std::function<void()> onDrawnSizeChanged;

    /** 0 when the whole picture is shown, up to maximumZoom. */
    float getZoom() const { return zoom; }

    /** The part of the picture shown, in the picture's pixels. */
    juce::Rectangle<float> getVisibleArea() const;

    /** The point of the picture (in its pixels) drawn at a position of this component. */
    juce::Point<float> picturePointAt (juce::Point<float> position) const;

    /** Names which picture is held; written and compared by the owner only. */
    juce::String imageKey;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    /** Where the shown part is drawn: scaled to fit the bounds and centred. The part always
        has the picture's proportions, so this does not change with the zoom. */
    juce::Rectangle<float> drawnArea() const;

    /** Shows the part of the picture at that zoom, placed at origin (fractions of the
        picture's size), kept within the picture. */
    void showPart (float newZoom, juce::Point<double> origin);

    /** Tells the owner that the drawn size may have changed. */
    void drawnSizeChanged();

    juce::Image reducedPicture;

    float zoom = 0.0f;

    /** The top-left corner of the shown part, as fractions of the picture's width and height. */
    juce::Point<double> partOrigin;

    /** partOrigin when the current drag began. */
    juce::Point<double> originAtPress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomedImageComponent)
};
