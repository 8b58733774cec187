#include "net/InsertedAt.h"

#include <cstdio>

juce::Time readInsertedAt (const juce::String& text)
{
    constexpr int fieldCount = 6;
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;

    // sscanf gives exactly the field widths and the leniency the service's texts are read with.
    const auto read = std::sscanf (text.toRawUTF8(),
                                   "%4d-%2d-%2dT%2d:%2d:%2d",
                                   &year, &month, &day, &hours, &minutes, &seconds);

    if (read < fieldCount)
        return juce::Time (0);

    return juce::Time (year, month - 1, day, hours, minutes, seconds, 0, true);
}
