#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Whether two state trees hold the same: type, properties in the same order with values of
    the same kind (binary or not) and content, children alike. Stricter than
    juce::ValueTree::isEquivalentTo, which takes properties in any order and compares a
    string "1" equal to the number 1. */
inline bool isSameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;

    if (! a.isValid())
        return true;

    if (a.getType().toString() != b.getType().toString() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        if (name != b.getPropertyName (i))
            return false;

        const auto& x = a.getProperty (name);
        const auto& y = b.getProperty (name);
        const auto* xBytes = x.getBinaryData();
        const auto* yBytes = y.getBinaryData();

        if ((xBytes == nullptr) != (yBytes == nullptr))
            return false;

        if (xBytes != nullptr ? *xBytes != *yBytes : (x.isString() != y.isString() || x.toString() != y.toString()))
            return false;
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! isSameTree (a.getChild (i), b.getChild (i)))
            return false;

    return true;
}
