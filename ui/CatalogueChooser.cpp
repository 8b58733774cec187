#include "ui/CatalogueChooser.h"

void CatalogueChooser::refill (const ChooserContents& contents)
{
    clear (juce::sendNotificationAsync);
    ids = contents.ids;
    contents.addTo (*this);
}

std::optional<juce::String> CatalogueChooser::chosenId() const
{
    // Number 0 (nothing selected) is never in the map.
    const auto found = ids.find (getSelectedId());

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

void CatalogueChooser::showPopup()
{
    auto menu = *getRootMenu();
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        if (auto& item = iterator.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == selected;

    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    // The look-and-feel sizes the menu's rows by the chooser's own text label.
    auto* label = dynamic_cast<juce::Label*> (getChildComponent (0));
    juce::Label fallbackLabel;
    auto& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&lookAndFeel);

    menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (*this, label != nullptr ? *label : fallbackLabel),
                        [safeThis = juce::Component::SafePointer<CatalogueChooser> (this), shown = ids] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            safeThis->hidePopup();

                            if (const auto found = shown.find (result); found != shown.end())
                                safeThis->pick (found->second);
                        });
}
