#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events as JUCE hands them to a component's handlers, for driving handlers directly. */
namespace MouseEvents
{
    /** An event over the component at a position in its own coordinates. */
    inline juce::MouseEvent at (juce::Component& component, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto where = position.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 where,
                                 juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &component,
                                 &component,
                                 now,
                                 where,
                                 now,
                                 1,
                                 false);
    }

    /** A drag to a position, continuing the press (position and time of the press kept, as JUCE does). */
    inline juce::MouseEvent dragTo (const juce::MouseEvent& press, juce::Point<int> position)
    {
        const auto where = position.toFloat();
        return juce::MouseEvent (press.source,
                                 where,
                                 juce::ModifierKeys::leftButtonModifier,
                                 press.pressure,
                                 press.orientation,
                                 press.rotation,
                                 press.tiltX,
                                 press.tiltY,
                                 press.eventComponent,
                                 press.originalComponent,
                                 juce::Time::getCurrentTime(),
                                 press.mouseDownPosition,
                                 press.mouseDownTime,
                                 1,
                                 false);
    }

    /** A wheel movement of deltaY (positive: away from the user). */
    inline juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }
}
