#include "ui/ZoomedImageComponent.h"

ZoomedImageComponent::ZoomedImageComponent() : juce::ImageComponent (juce::String())
{
    setImagePlacement (juce::RectanglePlacement::centred);
}

void ZoomedImageComponent::setPicture (const juce::Image& picture)
{
    // Shared, not copied: nobody draws into a picture, and a full-size one is megabytes.
    sourceImage = picture;
    setImage (picture);
}

void ZoomedImageComponent::showArea (juce::Rectangle<int> area)
{
    // A rectangle covering the whole picture gives the picture itself, one outside it a null image.
    setImage (sourceImage.getClippedImage (area));
}

void ZoomedImageComponent::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImage (getImage(), getLocalBounds().toFloat(), getImagePlacement());
}

void ZoomedImageComponent::mouseDown (const juce::MouseEvent& event)
{
    anchorPending = false;
    dragAnchor = event.getPosition();
}

void ZoomedImageComponent::mouseUp (const juce::MouseEvent&)
{
    anchorPending = true;
}

void ZoomedImageComponent::mouseExit (const juce::MouseEvent&)
{
    anchorPending = true;
}

void ZoomedImageComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (zoom == 0.0f)
        return;

    const auto position = event.getPosition();
    const auto movement = anchorPending ? position : position - dragAnchor;

    // The picture follows the pointer: dragging right shows more of its left part.
    // Component pixels move image pixels one to one, whatever the drawing's scale.
    auto x = juce::jmax (0, visibleArea.getX() - movement.x);
    auto y = juce::jmax (0, visibleArea.getY() - movement.y);
    const auto imageWidth = sourceImage.getWidth();
    const auto imageHeight = sourceImage.getHeight();

    if (x + visibleArea.getWidth() > imageWidth)
        x = imageWidth - visibleArea.getWidth();

    if (y + visibleArea.getHeight() > imageHeight)
        y = imageHeight - visibleArea.getHeight();

    visibleArea.setPosition (x, y);

    // Outside the component the anchor stays where the pointer left it.
    if (isMouseOver (false))
        dragAnchor = position;

    showArea (visibleArea);
}

void ZoomedImageComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    zoom = juce::jlimit (0.0f, maximumZoom, zoom + wheel.deltaY * zoomStep);

    const auto imageWidth = sourceImage.getWidth();
    const auto imageHeight = sourceImage.getHeight();

    if (zoom <= 0.0f)
    {
        showArea ({ 0, 0, imageWidth, imageHeight });
        return;
    }

    // Every wheel step re-centres the rectangle, dropping any earlier panning.
    const auto z = static_cast<double> (zoom);
    visibleArea = { static_cast<int> (zoomOrigin * z * imageWidth),
                    static_cast<int> (zoomOrigin * z * imageHeight),
                    static_cast<int> (imageWidth * (1.0 - z)),
                    static_cast<int> (imageHeight * (1.0 - z)) };
    showArea (visibleArea);
}
