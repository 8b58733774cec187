/*
 * Shows the counter, step buttons, date, link button, description and "not stored" note for the
 * gallery's current picture. Buttons and keys only move the PictureModel; showState() reads the
 * model back and sets contents and visibility, and resized() places the controls. Property changes
 * and redirects of the binding's state tree post a refresh through stateRefresh instead of
 * updating the controls on the spot. The description fills the left part, above the note when that
 * is visible, and the other controls stand in a column at the right edge.
 */
#include "ui/GalleryControlsComponent.h"

#include "BinaryData.h"
#include "net/InsertedAt.h"
#include "net/ServiceUrls.h"
#include "model/PictureModel.h"
#include "model/SessionBinding.h"
#include "sync/JsonMembers.h"
#include "ui/ComponentHelpers.h"
#include "ui/GalleryKeys.h"
#include "ui/look/ButtonIcon.h"
#include "ui/look/ShownText.h"
#include "ui/look/VolsnapLookAndFeel.h"

namespace
{
    // The result may refer into the item, so use it while the item lives; the callers turn it into
    // text within the same expression.
    const nlohmann::json& fullSizeAddressOf (const nlohmann::json& item)
    {
        return JsonMembers::read (JsonMembers::read (item, "url"), "full");
    }
}

GalleryControlsComponent::GalleryControlsComponent (PictureModel& picturesToShow, SessionBinding& bindingToWatch) :
    pictures (picturesToShow), binding (bindingToWatch)
{
    setButtonIcon (prevButton, BinaryData::chevronback_svg, BinaryData::chevronback_svgSize, "Previous picture", false);
    setButtonIcon (nextButton, BinaryData::chevronforward_svg, BinaryData::chevronforward_svgSize, "Next picture", false);
    setButtonIcon (externalButton, BinaryData::link_svg, BinaryData::link_svgSize, "Open original picture", false);

    prevButton.onClick = [this] { pictures.previous(); };
    nextButton.onClick = [this] { pictures.next(); };

    descriptionView.setTitle ("Description");

    externalButton.onClick = [this] { openOriginalPicture(); };

    notStoredLabel.setName ("notStoredNote");
    notStoredLabel.setText (notStoredText, juce::dontSendNotification);
    notStoredLabel.setFont (juce::Font (noteFontHeight, juce::Font::plain));
    notStoredLabel.setColour (juce::Label::textColourId, juce::Colour (VolsnapLookAndFeel::secondaryTextColour));
    // A scale of 1 keeps the note's letters at full width: text too long for the label is
    // shortened, not squeezed.
    notStoredLabel.setMinimumHorizontalScale (1.0f);

    counterLabel.setJustificationType (juce::Justification::centred);
    dateLabel.setFont (juce::Font (dateFontHeight, juce::Font::plain));
    dateLabel.setJustificationType (juce::Justification::centred);

    // The listener hears only later changes, so the first state is shown directly. That call also
    // attaches the controls it needs as children.
    binding.state().addListener (this);
    showState();
}

// The tree would otherwise go on calling a destroyed listener. The binding must outlive this
// component.
GalleryControlsComponent::~GalleryControlsComponent() { binding.state().removeListener (this); }

void GalleryControlsComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    stateRefresh.postRefresh();
}

// A host restoring a session swaps the whole tree, which no property change announces.
void GalleryControlsComponent::valueTreeRedirected (juce::ValueTree&) { stateRefresh.postRefresh(); }

bool GalleryControlsComponent::holdsPictures() const
{
    return pictures.numPicturesWithImage() > 0;
}

juce::String GalleryControlsComponent::addedText (juce::Time time)
{
    constexpr bool withDate = true, withTime = true, withSeconds = true, with24HourClock = false;
    return "Added: " + time.toString (withDate, withTime, withSeconds, with24HourClock);
}

void GalleryControlsComponent::showState()
{
    // Counter, item and description are all taken from this one position, so they describe the
    // same picture.
    const auto position = pictures.galleryPosition();

    if (position.isEmpty())
    {
        // The description view is not in the list hidden below, so it is emptied to keep the last
        // picture's text from staying on screen.
        descriptionView.setText ({});

        for (auto* control : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &counterLabel, &dateLabel, &externalButton, &notStoredLabel })
            control->setVisible (false);

        return;
    }

    showCounter (position);

    // The item of the picture the position shows: the position is built once per change.
    const auto item = pictures.itemOf (position.pictureId());
    showDate (item);
    showExternalButton (item);
    showDescription (position.pictureId());
    showNotStoredNote();
}

void GalleryControlsComponent::showNotStoredNote()
{
    const bool shown = pictures.archiveLeavesPicturesOut();

    // A new layout is needed only when the note appears or goes. The label starts out invisible,
    // so a gallery that never needs the note stops here each time.
    if (shown == notStoredLabel.isVisible())
        return;

    // Visibility has to change before resized() is called, because resized() reads it to decide
    // the description's height.
    if (shown)
        showChild (*this, notStoredLabel);
    else
        notStoredLabel.setVisible (false);

    // The description gives the note its line.
    resized();
}

void GalleryControlsComponent::showCounter (const GalleryPosition& position)
{
    // Number 3 of 12 reads "3 / 12". The step buttons are shown whatever the count, also for a
    // single picture.
    counterLabel.setText (juce::String (position.number()) + " / " + juce::String (position.count()), juce::dontSendNotification);
    showChild (*this, counterLabel);
    showChild (*this, prevButton);
    showChild (*this, nextButton);
}

void GalleryControlsComponent::showDate (const nlohmann::json& item)
{
    // A date of another type than text is not shown rather than shown as the epoch.
    const auto insertedAt = JsonMembers::text (JsonMembers::read (item, "inserted_at"));

    // Hiding matters here: the label may still hold the date of the picture shown before.
    if (! insertedAt.has_value())
    {
        dateLabel.setVisible (false);
        return;
    }

    dateLabel.setText (addedText (readInsertedAt (*insertedAt)), juce::dontSendNotification);
    showChild (*this, dateLabel);
}

void GalleryControlsComponent::showExternalButton (const nlohmann::json& item)
{
    // Only an address that can be opened gets its button.
    if (JsonMembers::text (fullSizeAddressOf (item)).has_value())
        showChild (*this, externalButton);
    else
        externalButton.setVisible (false);
}

void GalleryControlsComponent::showDescription (const juce::String& pictureId)
{
    const auto description = pictures.descriptionOf (pictureId);

    // Only a missing description hides the view; one that is present but empty is set and shown
    // like any other.
    if (! description.has_value())
    {
        descriptionView.setVisible (false);
        return;
    }

    descriptionView.setText (ShownText::lines (*description));
    showChild (*this, descriptionView);
}

void GalleryControlsComponent::openOriginalPicture()
{
    // The address is read at the click, from the picture current by then. It comes from the
    // record's JSON, so text that is not a web address opens nothing.
    if (const auto address = JsonMembers::text (fullSizeAddressOf (pictures.currentPicture())); address && isWebAddress (*address))
        openInBrowser (*address);
}

bool GalleryControlsComponent::keyPressed (const juce::KeyPress& key)
{
    // The result tells JUCE whether the key was used; on false it is offered to the parent
    // components.
    return GalleryKeys::step (pictures, key);
}

void GalleryControlsComponent::resized()
{
    // Without pictures the controls keep their earlier bounds.
    if (! holdsPictures())
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto descriptionWidth = static_cast<int> (static_cast<float> (width) - descriptionRightGap);
    const auto noteShown = notStoredLabel.isVisible();
    // The note takes the bottom noteHeight pixels. If that were 15 in a height of 120, the
    // description would get 105 with the note and 120 without it.
    descriptionView.setBounds (descriptionX, 0, descriptionWidth, noteShown ? height - noteHeight : height);
    notStoredLabel.setBounds (descriptionX, height - noteHeight, descriptionWidth, noteHeight);

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignContent = juce::FlexBox::AlignContent::stretch;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    row.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;

    // Grow 0 and shrink 1: an item never gets wider than asked, but gives way when the row is too
    // narrow.
    const auto fixed = [] (juce::Component& component, int itemWidth, int itemHeight) {
        return juce::FlexItem (component)
            .withWidth (static_cast<float> (itemWidth))
            .withHeight (static_cast<float> (itemHeight))
            .withFlex (0.0f, 1.0f);
    };

    row.items.add (fixed (prevButton, stepButtonSize, stepButtonSize));
    row.items.add (fixed (counterLabel, counterWidth, rowHeight));
    row.items.add (fixed (nextButton, stepButtonSize, stepButtonSize));

    // The margin is on all four sides, so the row needs twice stepButtonSize, counterWidth and six
    // times rowItemMargin in width before its items shrink.
    for (auto& item : row.items)
        item.margin = juce::FlexItem::Margin (static_cast<float> (rowItemMargin));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignContent = juce::FlexBox::AlignContent::center;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    // No width is set, so the column's stretch alignment makes the item as wide as the column.
    const auto spanning = [] (juce::FlexItem item, int itemHeight, int topMargin) {
        return item.withHeight (static_cast<float> (itemHeight))
            .withFlex (0.0f, 1.0f)
            .withMargin (juce::FlexItem::Margin (static_cast<float> (topMargin), 0.0f, 0.0f, 0.0f));
    };

    // The item only points to the row, which must stay alive until performLayout() has run; that
    // call lays out the nested row as well.
    column.items.add (spanning (juce::FlexItem (row), rowHeight, 0));
    column.items.add (spanning (juce::FlexItem (dateLabel), dateHeight, dateTopMargin));
    // A hidden date still keeps its slot, so this button stays at the same height whether or not
    // the picture has a date.
    column.items.add (spanning (juce::FlexItem (externalButton), externalButtonHeight, externalButtonTopMargin));

    column.performLayout (juce::Rectangle<float> (static_cast<float> (width - columnWidth),
                                                  0.0f,
                                                  static_cast<float> (columnWidth),
                                                  static_cast<float> (height)));
}
