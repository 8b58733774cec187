/*
 * Writes rectangles and points in parentheses and strings in quotes when gtest prints such a
 * value.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

// Readable gtest messages for JUCE values (found by argument-dependent lookup).
namespace juce
{
    template <typename ValueType>
    void PrintTo (const Rectangle<ValueType>& rectangle, std::ostream* stream)
    {
        *stream << "(" << rectangle.toString() << ")";
    }

    template <typename ValueType>
    void PrintTo (const Point<ValueType>& point, std::ostream* stream)
    {
        *stream << "(" << point.toString() << ")";
    }

    // The quotes keep an empty string or a trailing space visible in a failure message.
    inline void PrintTo (const String& text, std::ostream* stream) { *stream << "\"" << text << "\""; }
}
