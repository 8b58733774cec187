/*
 * Replaces ImageComponent's own painting so that the resampling quality is set before the draw.
 */
#include "ui/SharpImageComponent.h"

void SharpImageComponent::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (getImage(), getLocalBounds().toFloat(), getImagePlacement());
}
