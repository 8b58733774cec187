#pragma once

#include "helpers/ComponentTesting.h"
#include "helpers/MessageLoop.h"
#include "ui/GalleryControlsComponent.h"
#include "ui/GalleryPictureComponent.h"
#include "ui/TextInputDialogComponent.h"
#include "ui/TrackSelectorsComponent.h"

#include <array>
#include <utility>
#include <vector>

/** What the track selectors and the gallery show, read from their children, and the
    ways a user works them. */
namespace GalleryInspection
{
    using Items = std::vector<std::pair<int, juce::String>>;

    /** Lets posted work (refreshes, the choosers' change notifications) run, and paints, until
        the message queue is quiet: the refreshes are what attach and show the children. */
    inline void settle (juce::Component& component)
    {
        for (auto round = 0; round < 4; ++round)
        {
            pumpMessagesFor (10);
            ComponentTesting::render (component);
        }
    }

    /** The project, version and track choosers, in this order (they are attached when the selectors are built). */
    inline std::array<juce::ComboBox*, 3> choosers (juce::Component& selectors)
    {
        std::array<juce::ComboBox*, 3> found {};
        size_t next = 0;

        for (auto* child : selectors.getChildren())
            if (auto* chooser = dynamic_cast<juce::ComboBox*> (child); chooser != nullptr && next < found.size())
                found[next++] = chooser;

        return found;
    }

    inline juce::ComboBox& projectChooser (juce::Component& selectors) { return *choosers (selectors)[0]; }
    inline juce::ComboBox& versionChooser (juce::Component& selectors) { return *choosers (selectors)[1]; }
    inline juce::ComboBox& trackChooser (juce::Component& selectors) { return *choosers (selectors)[2]; }

    /** The items of a chooser as (number, title). */
    inline Items itemsOf (const juce::ComboBox& chooser)
    {
        Items items;

        for (auto index = 0; index < chooser.getNumItems(); ++index)
            items.emplace_back (chooser.getItemId (index), chooser.getItemText (index));

        return items;
    }

    /** Picks the item with that number, as a click in the chooser's menu does. */
    inline void choose (juce::ComboBox& chooser, int number) { chooser.setSelectedId (number); }

    /** Picks the item with that title. */
    inline bool chooseTitle (juce::ComboBox& chooser, const juce::String& title)
    {
        for (const auto& [number, text] : itemsOf (chooser))
        {
            if (text == title)
            {
                choose (chooser, number);
                return true;
            }
        }

        return false;
    }

    inline juce::DrawableButton* createTrackButton (juce::Component& selectors)
    {
        return ComponentTesting::findNamedChild<juce::DrawableButton> (selectors, "createTrackButton");
    }

    inline TextInputDialogComponent* titleDialog (juce::Component& selectors)
    {
        return ComponentTesting::findChild<TextInputDialogComponent> (selectors);
    }

    inline ZoomedImageComponent* zoomedImage (juce::Component& gallery)
    {
        return ComponentTesting::findChild<ZoomedImageComponent> (gallery);
    }

    /** The label of the controls whose text is the counter ("2 / 5"). */
    inline juce::Label* counterLabel (juce::Component& controls)
    {
        return ComponentTesting::findChild<juce::Label> (controls, [] (juce::Label& label) { return label.getText().contains (" / "); });
    }

    inline juce::Label* dateLabel (juce::Component& controls)
    {
        return ComponentTesting::findChild<juce::Label> (controls, [] (juce::Label& label) { return label.getText().startsWith ("Added: "); });
    }

    /** The visible text of a child, or empty when it is absent or hidden. */
    inline juce::String shownText (juce::Label* label)
    {
        return label != nullptr && label->isVisible() ? label->getText() : juce::String();
    }

    inline bool isShown (juce::Component* child) { return child != nullptr && child->isVisible(); }
}
