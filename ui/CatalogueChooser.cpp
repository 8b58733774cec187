/*
 * Keeps a combo box's item numbers tied to record ids, so that a choice survives renumbering.
 * refill() replaces items and ids together, and chosenId() turns the selected number back into an
 * id. showPopup() gives its menu's callback a copy of the ids, from which the callback finds the
 * chosen record and has pick() select it under its present number. The accessibility handler opens
 * that same menu.
 */
#include "ui/CatalogueChooser.h"

void CatalogueChooser::refill (const ChooserContents& contents)
{
    // The old items must go before addTo() runs: numbering starts at 1 again, and a combo box must
    // not hold two items with one number.
    clear (juce::sendNotificationAsync);
    ids = contents.ids;
    contents.addTo (*this);
}

std::optional<juce::String> CatalogueChooser::chosenId() const
{
    // Number 0 (nothing selected) is never in the map.
    const auto found = ids.find (getSelectedId());

    // Also the case for a stored title shown on its own: item 1 is selected, but its contents
    // brought no ids.
    if (found == ids.end())
        return std::nullopt;

    return found->second;
}

void CatalogueChooser::pick (const juce::String& id)
{
    for (const auto& [number, candidate] : ids)
    {
        if (candidate == id)
        {
            setSelectedId (number);
            return;
        }
    }
}

namespace
{
    class ChosenItemValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ChosenItemValue (juce::ComboBox& chooserToRead) :
            chooser (chooserToRead) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return chooser.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& chooser;
    };

    class ChooserAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ChooserAccessibilityHandler (CatalogueChooser& chooserToWrap) :
            juce::AccessibilityHandler (chooserToWrap,
                                        juce::AccessibilityRole::comboBox,
                                        juce::AccessibilityActions()
                                            .addAction (juce::AccessibilityActionType::press, [&chooserToWrap] { chooserToWrap.showPopup(); })
                                            .addAction (juce::AccessibilityActionType::showMenu, [&chooserToWrap] { chooserToWrap.showPopup(); }),
                                        { std::make_unique<ChosenItemValue> (chooserToWrap) }),
            chooser (chooserToWrap)
        {
        }

        // JUCE's own chooser is read by its chosen text; a caption says more about what it chooses.
        juce::String getTitle() const override { return chooser.getTitle(); }
        juce::String getHelp() const override { return chooser.getTooltip(); }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            return chooser.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

    private:
        CatalogueChooser& chooser;
    };
}

std::unique_ptr<juce::AccessibilityHandler> CatalogueChooser::createAccessibilityHandler()
{
    return std::make_unique<ChooserAccessibilityHandler> (*this);
}

void CatalogueChooser::showPopup()
{
    if (menuShown)
        return;

    menuShown = true;
    // A copy, so that the ticks and the placeholder below never reach the chooser's own items.
    auto menu = *getRootMenu();
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        if (auto& item = iterator.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == selected;

    // The placeholder is disabled so that it cannot be picked: number 1 may stand in ids for a
    // record without a title.
    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    // The look-and-feel sizes the menu's rows by the chooser's own text label.
    auto* label = dynamic_cast<juce::Label*> (getChildComponent (0));
    juce::Label fallbackLabel;
    auto& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&lookAndFeel);

    // The callback runs after this method has returned, and a refill() may come in between. If the
    // menu showed a record as 3 and it is now 2, result 3 finds its id in shown, and pick()
    // selects 2.
    menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (*this, label != nullptr ? *label : fallbackLabel),
                        [safeThis = juce::Component::SafePointer<CatalogueChooser> (this), shown = ids] (int result) {
                            // The chooser may have been destroyed while its menu was open.
                            if (safeThis == nullptr)
                                return;

                            safeThis->menuShown = false;
                            // Clears the base class's own mark of an open menu, without which a
                            // later mouse click would not open it again.
                            safeThis->hidePopup();

                            // Dismissing the menu gives 0, which is no record's number, so the
                            // selection stays as it was.
                            if (const auto found = shown.find (result); found != shown.end())
                                safeThis->pick (found->second);
                        });
}
