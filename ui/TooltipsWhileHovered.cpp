#include "ui/TooltipsWhileHovered.h"

TooltipsWhileHovered::TooltipsWhileHovered (juce::Component& hovered) :
    component (hovered)
{
    constexpr bool alsoOverChildren = true;
    component.addMouseListener (this, alsoOverChildren);
}

TooltipsWhileHovered::~TooltipsWhileHovered() { component.removeMouseListener (this); }

void TooltipsWhileHovered::mouseEnter (const juce::MouseEvent&)
{
    if (! tooltips.has_value())
        tooltips.emplace (&component);
}

void TooltipsWhileHovered::mouseExit (const juce::MouseEvent& event)
{
    // Moving from one child to another leaves one inside the component: only leaving the
    // component itself ends the watch.
    if (! component.getLocalBounds().contains (event.getEventRelativeTo (&component).getPosition()))
        tooltips.reset();
}
