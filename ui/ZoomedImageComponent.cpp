#include "ui/ZoomedImageComponent.h"

#include <cmath>

ZoomedImageComponent::ZoomedImageComponent() :
    juce::ImageComponent (juce::String())
{
    setImagePlacement (juce::RectanglePlacement::centred);
}

void ZoomedImageComponent::setPicture (const juce::Image& picture)
{
    // Shared, not copied: nobody draws into a picture, and a full-size one is megabytes.
    reducedPicture = {};
    setImage (picture);
    showPart (0.0f, {});
    drawnSizeChanged();
}

void ZoomedImageComponent::setSharperPicture (const juce::Image& picture)
{
    // The part shown is kept in fractions of the picture, so it is the same part of the larger one.
    reducedPicture = {};
    setImage (picture);
    repaint();
    drawnSizeChanged();
}

void ZoomedImageComponent::setReducedPicture (const juce::Image& reduced)
{
    if (reduced == reducedPicture)
        return;

    reducedPicture = reduced;
    repaint();
}

void ZoomedImageComponent::drawnSizeChanged()
{
    if (onDrawnSizeChanged != nullptr)
        onDrawnSizeChanged();
}

void ZoomedImageComponent::resized() { drawnSizeChanged(); }

// Put on a screen, or on another one, the view may have other pixels per point.
void ZoomedImageComponent::parentHierarchyChanged() { drawnSizeChanged(); }

juce::Rectangle<int> ZoomedImageComponent::reducedSizeAt (float pixelsPerPoint) const
{
    const auto& picture = getImage();
    const auto drawn = drawnArea();

    if (drawn.isEmpty())
        return {};

    // The whole picture at the scale its shown part is drawn at, so that panning needs no other.
    const auto pixelsPerPicturePixel = static_cast<double> (drawn.getWidth() / getVisibleArea().getWidth()) * pixelsPerPoint;
    const auto width = juce::jmax (1, juce::roundToInt (picture.getWidth() * pixelsPerPicturePixel));
    const auto height = juce::jmax (1, juce::roundToInt (picture.getHeight() * pixelsPerPicturePixel));

    if (width >= picture.getWidth() && height >= picture.getHeight())
        return {};

    return { width, height };
}

float ZoomedImageComponent::displayScale() const
{
    // As the renderer scales: JUCE's estimate holds the transforms, but leaves out the
    // desktop's own scale (it divides it out again) and the screen's pixels per point.
    auto scale = juce::Component::getApproximateScaleFactorForComponent (this) * juce::Desktop::getInstance().getGlobalScaleFactor();

    if (const auto* peer = getPeer())
        scale *= static_cast<float> (peer->getPlatformScaleFactor());

    return scale;
}

juce::Rectangle<float> ZoomedImageComponent::drawnArea() const
{
    const auto& picture = getImage();

    if (! picture.isValid())
        return {};

    return getImagePlacement().appliedTo (picture.getBounds().toFloat(), getLocalBounds().toFloat());
}

juce::Rectangle<float> ZoomedImageComponent::getVisibleArea() const
{
    const auto width = static_cast<double> (getImage().getWidth());
    const auto height = static_cast<double> (getImage().getHeight());
    const auto part = 1.0 - static_cast<double> (zoom);

    return juce::Rectangle<double> (partOrigin.x * width, partOrigin.y * height, part * width, part * height).toFloat();
}

juce::Point<float> ZoomedImageComponent::picturePointAt (juce::Point<float> position) const
{
    const auto drawn = drawnArea();
    const auto visible = getVisibleArea();

    if (drawn.isEmpty())
        return {};

    return { visible.getX() + (position.x - drawn.getX()) / drawn.getWidth() * visible.getWidth(),
             visible.getY() + (position.y - drawn.getY()) / drawn.getHeight() * visible.getHeight() };
}

void ZoomedImageComponent::showPart (float newZoom, juce::Point<double> origin)
{
    const auto previousZoom = zoom;
    zoom = juce::jlimit (0.0f, maximumZoom, newZoom);

    // The part is (1 - zoom) of the picture, so its origin goes up to zoom.
    const auto furthest = static_cast<double> (zoom);
    partOrigin = { juce::jlimit (0.0, furthest, origin.x), juce::jlimit (0.0, furthest, origin.y) };

    // Zoomed in, the picture can be taken and moved.
    setMouseCursor (zoom > 0.0f ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();

    if (zoom != previousZoom)
        drawnSizeChanged();
}

void ZoomedImageComponent::paint (juce::Graphics& g)
{
    const auto& picture = getImage();
    const auto drawn = drawnArea();

    if (drawn.isEmpty())
        return;

    // The whole picture is placed at once and the part around the shown one clipped away.
    const auto visible = getVisibleArea();
    const auto scale = drawn.getWidth() / visible.getWidth();
    const auto pictureOrigin = drawn.getPosition() - visible.getPosition() * scale;

    juce::Path shown;
    shown.addRectangle (drawn);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shown);
    g.setOpacity (1.0f);

    const auto pixelsPerPoint = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (reducedPicture.isValid() && reducedPicture.getBounds() == reducedSizeAt (pixelsPerPoint))
    {
        // Reduced to the very size it is drawn at: one of its pixels on each pixel of the
        // screen, placed on whole pixels, so that nothing samples it again.
        g.addTransform (juce::AffineTransform::scale (1.0f / pixelsPerPoint));
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageAt (reducedPicture, juce::roundToInt (pictureOrigin.x * pixelsPerPoint), juce::roundToInt (pictureOrigin.y * pixelsPerPoint));
        return;
    }

    // Through one transform, so that the screen's own pixels (two per point at a 2x display
    // scale) sample the picture directly.
    g.drawImageTransformed (picture, juce::AffineTransform::scale (scale).translated (pictureOrigin));
}

void ZoomedImageComponent::mouseDown (const juce::MouseEvent&)
{
    originAtPress = partOrigin;
}

void ZoomedImageComponent::mouseDrag (const juce::MouseEvent& event)
{
    const auto drawn = drawnArea();

    if (zoom == 0.0f || drawn.isEmpty())
        return;

    // The picture moves with the pointer: as many screen pixels as the pointer moved since the press.
    const auto moved = (event.position - event.mouseDownPosition).toDouble();
    const auto part = 1.0 - static_cast<double> (zoom);
    showPart (zoom,
              { originAtPress.x - moved.x / static_cast<double> (drawn.getWidth()) * part,
                originAtPress.y - moved.y / static_cast<double> (drawn.getHeight()) * part });
}

void ZoomedImageComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    // A wheel with notches zooms one step per notch, whatever delta the platform gives a
    // notch; a smooth one (a trackpad) in proportion to its movement.
    const auto change = wheel.isSmooth ? wheel.deltaY * zoomStep : std::copysign (zoomStep, wheel.deltaY);
    const auto newZoom = juce::jlimit (0.0f, maximumZoom, zoom + change);
    const auto drawn = drawnArea();

    if (newZoom == zoom || drawn.isEmpty())
    {
        showPart (newZoom, partOrigin);
        return;
    }

    // The point under the pointer stays under it: the part's size changes and the drawn area
    // does not, so the point keeps its fraction of the part.
    const juce::Point<double> fraction { (event.position.x - drawn.getX()) / static_cast<double> (drawn.getWidth()),
                                         (event.position.y - drawn.getY()) / static_cast<double> (drawn.getHeight()) };
    const auto oldPart = 1.0 - static_cast<double> (zoom);
    const auto newPart = 1.0 - static_cast<double> (newZoom);
    const auto underPointer = partOrigin + fraction * oldPart;

    showPart (newZoom, underPointer - fraction * newPart);
}
