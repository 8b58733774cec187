#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Volsnap's look: JUCE's dark V4 scheme with flat, square panels and a black window.

    Set on the choosers and on the title dialog's field and button; the windows only read
    their background colour from it (windowBackgroundColour).
*/
class VolsnapLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The face of combo boxes, text editors and buttons. */
    static constexpr juce::uint32 panelColour = 0xff353a40;
    static constexpr juce::uint32 windowBackground = 0xff000000;
    static constexpr juce::uint32 outlineColour = 0xff000000;
    static constexpr juce::uint32 arrowColour = 0xfff9f9f9;

    /** Text that explains rather than names: the footer's times and version, notes. */
    static constexpr juce::uint32 secondaryTextColour = 0xff838383;

    VolsnapLookAndFeel();

    /** The window background of a fresh instance: what the editor and its dialogs fill with. */
    static juce::Colour windowBackgroundColour();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;

    /** The chooser's text box: a title too long for it ends in "..." rather than being
        squeezed sideways. */
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    /** As JUCE's V4 look, but an item's text too long for the menu ends in "..." rather than
        being squeezed sideways. */
    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolsnapLookAndFeel)
};
