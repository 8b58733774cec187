/*
 * Fills the footer bar from the account and the catalogue, and starts a sync or opens the download
 * page on a click. Property changes and redirects of the binding's state tree only post a refresh
 * through stateRefresh; showState() is what sets texts and visibility, and resized() gives the
 * places. Both ask maySync() themselves, so the sync button's visibility and its slot follow the
 * same rule.
 */
#include "ui/FooterComponent.h"

#include "BinaryData.h"
#include "net/ServiceUrls.h"
#include "net/WebBrowser.h"
#include "model/AccountSession.h"
#include "model/ProjectCatalogue.h"
#include "model/SessionBinding.h"
#include "model/SyncScheduler.h"
#include "ui/ComponentHelpers.h"
#include "ui/StatusFlags.h"
#include "ui/look/ButtonIcon.h"
#include "ui/look/VolsnapLookAndFeel.h"

namespace
{
    constexpr juce::uint32 footerColour = 0xff121212;
    constexpr float textFontHeight = 12.0f;
    constexpr float iconButtonWidth = 20.0f;
    constexpr float edgeMargin = 5.0f;

    const juce::String versionText { "v0.1a" };
    const juce::String downloadPagePath { "/plugin-download" };
}

FooterComponent::FooterComponent (AccountSession& accountToShow, ProjectCatalogue& catalogueToShow, SyncScheduler& schedulerToUse, SessionBinding& bindingToWatch) :
    account (accountToShow), catalogue (catalogueToShow), scheduler (schedulerToUse), binding (bindingToWatch)
{
    setButtonIcon (syncButton, BinaryData::sync_svg, BinaryData::sync_svgSize, "Sync now", true);
    syncButton.onClick = [this] { scheduler.syncNow(); };

    setButtonIcon (downloadButton,
                   BinaryData::cloudopen_svg,
                   BinaryData::cloudopen_svgSize,
                   "Open the plug-in download page",
                   true);
    // Passing false leaves out the URL's query parameters.
    downloadButton.onClick = [] { WebBrowser::open (downloadPageUrl().toString (false)); };

    const juce::Colour textColour (VolsnapLookAndFeel::secondaryTextColour);

    for (auto* label : { &lastSyncLabel, &versionLabel })
    {
        label->setFont (juce::Font (textFontHeight));
        label->setColour (juce::Label::textColourId, textColour);
    }

    lastSyncLabel.setJustificationType (juce::Justification::left);
    versionLabel.setJustificationType (juce::Justification::right);
    versionLabel.setText (versionText, juce::dontSendNotification);

    // Listeners hear only later changes, so the first state is shown by the direct call below.
    // That call also attaches the child components, which the constructor adds nowhere else.
    binding.state().addListener (this);
    showState();
}

// The tree keeps a plain pointer to its listener and would call a destroyed footer without this.
// The binding must therefore outlive the footer.
FooterComponent::~FooterComponent() { binding.state().removeListener (this); }

const juce::String FooterComponent::pausedText { "Sync paused while playing" };

juce::URL FooterComponent::downloadPageUrl() { return juce::URL (serviceUrl (downloadPagePath)); }

juce::String FooterComponent::lastSyncText (juce::Time lastSync)
{
    // A default juce::Time is 0 ms, which stands for no sync yet; without this test the label
    // would show the epoch as a date.
    if (lastSync.toMilliseconds() == 0)
        return {};

    // The arguments ask for date, time and seconds on a 12-hour clock, so 14:05:09 reads
    // 2:05:09pm.
    return "Last sync: " + lastSync.toString (true, true, true, false);
}

void FooterComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { stateRefresh.postRefresh(); }

// A host restoring a session swaps the whole tree, which no property change announces.
void FooterComponent::valueTreeRedirected (juce::ValueTree&) { stateRefresh.postRefresh(); }

bool FooterComponent::maySync() const
{
    // The flags are built anew on each call, so no earlier answer is kept here when the account
    // changes.
    const StatusFlags flags (account);
    return flags.isTrue (StatusFlags::logged) && flags.isFalse (StatusFlags::fromAnotherUser);
}

juce::Time FooterComponent::lastSyncTime() const
{
    return catalogue.lastSyncTime();
}

bool FooterComponent::isSyncPaused() const
{
    return catalogue.isPausedWhilePlaying();
}

void FooterComponent::showState()
{
    // Asked once, so that the button and the text chosen below agree: the pause is explained only
    // while the button is offered, otherwise the last sync time is shown.
    const auto syncAllowed = maySync();

    if (syncAllowed)
        showChild (*this, syncButton);
    else
        syncButton.setVisible (false);

    // Otherwise "Sync now" during playback would seem to do nothing at all.
    const auto syncText = syncAllowed && isSyncPaused() ? pausedText : lastSyncText (lastSyncTime());
    lastSyncLabel.setText (syncText, juce::dontSendNotification);
    showChild (*this, lastSyncLabel);
    showChild (*this, versionLabel);
    showChild (*this, downloadButton);
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (footerColour));
}

void FooterComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::center;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    // Without the button its slot is left out too, and the sync text moves to the left edge.
    if (maySync())
        box.items.add (juce::FlexItem (syncButton)
                           .withWidth (iconButtonWidth)
                           .withMargin (juce::FlexItem::Margin (0.0f, 0.0f, 0.0f, edgeMargin)));

    // The two labels share the remaining width equally. At 400 pixels with the sync button, 25 go
    // to it and 43 to the download button with their margins, leaving 332, or 166 for each label.
    box.items.add (juce::FlexItem (lastSyncLabel).withFlex (1.0f));
    box.items.add (juce::FlexItem (versionLabel).withFlex (1.0f));
    box.items.add (juce::FlexItem (downloadButton)
                       .withWidth (iconButtonWidth)
                       .withMargin (juce::FlexItem::Margin (0.0f, edgeMargin + resizeCornerRoom, 0.0f, 0.0f)));

    box.performLayout (getLocalBounds().toFloat());
}
