#pragma once

#include <juce_core/juce_core.h>

/**
    Reads the service's "inserted_at" text: year, month, day, hour, minute and second as
    they are written ("2024-03-05T14:07:09.000Z"), taken as local wall-clock time.
    Whatever follows the seconds (fraction, zone letter, offset) is not read. A text
    that does not give all six numbers reads as the start of the Unix epoch.
*/
juce::Time readInsertedAt (const juce::String& text);
