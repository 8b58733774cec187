#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ChooserContents.h"

#include <map>
#include <optional>

/**
    A chooser of the catalogue's projects, versions or tracks that knows the record id
    behind each of its item numbers.

    Item numbers are positions in the catalogue and are given anew by every rebuild. A menu
    the user opened keeps the ids of what it showed: a pick made after a rebuild selects the
    record the user saw, under whatever number it has now, and a record that has gone
    selects nothing.
*/
class CatalogueChooser : public juce::ComboBox
{
public:
    /** Empties the chooser and its ids, then fills both from the contents; the change is
        announced asynchronously, like a choice. */
    void refill (const ChooserContents& contents);

    /** The id behind the selected item, or nothing when no numbered item is selected. */
    std::optional<juce::String> chosenId() const;

    /** Shows the items as the standard chooser does, remembering the ids they stand for. */
    void showPopup() override;

    /** Read as a chooser named by its title (the caption drawn beside it), whose value is the
        chosen item; pressing it opens the menu. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** Selects the record with that id under its current number, if the chooser still lists it. */
    void pick (const juce::String& id);

    std::map<int, juce::String> ids;

    /** Whether a menu this chooser opened is still shown (assistive tools may ask again meanwhile). */
    bool menuShown = false;
};
