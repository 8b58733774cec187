/*
 * Builds one fixed session text and checks a saved element against it. The check calls the builder
 * again instead of being handed the original, so the text has to come out the same on every call.
 */
#include "BoundSession.h"

#include <gtest/gtest.h>

namespace BoundSession
{
    juce::String xml()
    {
        juce::XmlElement session ("savedParams");
        session.setAttribute ("selectedProjectId", "p-1");
        // The ampersand has to be escaped in the XML text, so a save that mishandles escaping
        // shows up as a changed title.
        session.setAttribute ("selectedProjectTitle", "Album & Co");
        session.setAttribute ("selectedVersionId", "v-2");
        session.setAttribute ("selectedVersionTitle", "Mix 2");
        session.setAttribute ("selectedTrackId", "t-3");
        session.setAttribute ("selectedTrackTitle", juce::CharPointer_UTF8 ("Lead Vocals \xc3\xa9"));
        session.setAttribute ("userAccountId", "acc-4");
        session.setAttribute ("userId", "u-5");
        session.setAttribute ("userEmail", "singer@example.com");
        session.setAttribute ("imageIndex", "3");
        session.setAttribute ("width", "900");
        session.setAttribute ("height", "700");

        for (const auto* archive : { "pictures", "positions", "descriptions" })
        {
            constexpr size_t archiveSize = 100;
            juce::MemoryBlock bytes (archiveSize);
            // Seeding from the archive's name gives each archive its own bytes, and the same ones
            // on every call.
            juce::Random random (juce::String (archive).hashCode());
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            session.setAttribute (juce::String ("base64:") + archive, bytes.toBase64Encoding());
        }

        return session.toString (juce::XmlElement::TextFormat().singleLine());
    }

    void expectKept (const juce::XmlElement& saved)
    {
        const auto original = juce::parseXML (xml());
        // A wrong tag ends only this function; the calling test goes on.
        ASSERT_EQ (saved.getTagName(), "savedParams");

        for (int index = 0; index < original->getNumAttributes(); ++index)
        {
            const auto name = original->getAttributeName (index);
            // The fallback text tells a missing attribute from one saved as empty.
            EXPECT_EQ (saved.getStringAttribute (name, "absent"), original->getAttributeValue (index)) << name;
        }

        EXPECT_EQ (saved.getStringAttribute ("pluginVersion"), "1");
        // With twelve scalar attributes and three archives the original has 15, so the saved
        // element must have exactly 16.
        EXPECT_EQ (saved.getNumAttributes(), original->getNumAttributes() + 1);
    }
} // namespace BoundSession
