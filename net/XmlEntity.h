#pragma once

#include "net/TextCursor.h"

#include <optional>

/**
    The entities of XML text that may reach JUCE's reader: XML's own five and character
    references of at most seven digits. JUCE's reader resolves any other name through the
    document type, and looks for its ';' however far away it is, so any other is refused.
*/
struct XmlEntity
{
    /** At '&': moves past the entity and gives the character code JUCE's reader makes of it
        (a reference's code as written, whatever it is); nothing when the entity is none of
        those above (the cursor then stands anywhere after the '&'). */
    static std::optional<long> read (TextCursor& cursor);
};
