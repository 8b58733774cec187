#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Looking into rendered components the way a person would: what is shown, where, in which colour. */
namespace ComponentTesting
{
    /** Runs the posted refreshes (and anything else waiting on the message thread). */
    inline void pumpMessages (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Paints the component with its children into an image, as the screen would show it. */
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** Lets the posted refreshes run (they decide what is visible), then renders. */
    inline juce::Image settle (juce::Component& component)
    {
        pumpMessages();
        render (component);
        pumpMessages();
        return render (component);
    }

    /** The first direct child of the given type that matches, or nullptr. */
    template <typename ComponentType>
    ComponentType* findChild (
        juce::Component& parent,
        std::function<bool (ComponentType&)> matches = [] (ComponentType&) { return true; })
    {
        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                if (matches (*typed))
                    return typed;

        return nullptr;
    }

    /** The direct child with the given component name, or nullptr. */
    template <typename ComponentType>
    ComponentType* findNamedChild (juce::Component& parent, const juce::String& name)
    {
        return findChild<ComponentType> (parent, [&name] (ComponentType& c) { return c.getName() == name; });
    }

    /** True when the child of this type exists and is visible (a never-shown child is not attached). */
    template <typename ComponentType>
    bool isShown (juce::Component& parent)
    {
        auto* child = findChild<ComponentType> (parent);
        return child != nullptr && child->isVisible();
    }

    /** Whether a label inside the component, at any depth, shows the text. A component that is
        not on a desktop is never "showing", so shown here means visible up to the component. */
    inline bool showsText (juce::Component& component, const juce::String& text)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return true;

            if (showsText (*child, text))
                return true;
        }

        return false;
    }

    /** Counts the pixels of the area that satisfy the predicate. */
    inline int countPixels (const juce::Image& image,
                            juce::Rectangle<int> area,
                            const std::function<bool (juce::Colour)>& predicate)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        auto count = 0;
        area = area.getIntersection (image.getBounds());

        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (predicate (pixels.getPixelColour (x, y)))
                    ++count;

        return count;
    }

    /** A predicate for pixels close to the given colour (text is anti-aliased). */
    inline std::function<bool (juce::Colour)> near (juce::Colour wanted, int tolerance = 40)
    {
        return [wanted, tolerance] (juce::Colour c) {
            return std::abs (c.getRed() - wanted.getRed()) <= tolerance
                   && std::abs (c.getGreen() - wanted.getGreen()) <= tolerance
                   && std::abs (c.getBlue() - wanted.getBlue()) <= tolerance;
        };
    }

    /** Sends a press and a release to the component, as JUCE delivers a click to it. */
    inline void click (juce::Component& component, juce::Point<float> releasePosition)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const auto pressPosition = component.getLocalBounds().getCentre().toFloat();

        const juce::MouseEvent press (source, pressPosition, juce::ModifierKeys::leftButtonModifier,
                                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &component, &component, now, pressPosition, now, 1, false);
        const juce::MouseEvent release (source, releasePosition, {},
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &component, &component, now, pressPosition, now, 1, false);
        component.mouseDown (press);
        component.mouseUp (release);
    }
}
