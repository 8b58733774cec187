#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "ui/ComponentHelpers.h"
#include "ui/EditorSizeLimit.h"
#include "ui/StatusFlags.h"
#include "ui/look/VolsnapLookAndFeel.h"

#include <limits>

namespace
{
    constexpr int noSizeLimit = std::numeric_limits<int>::max();

    /** Room around the track's picture, which takes whatever height the bars leave. */
    constexpr float galleryPictureMargin = 10.0f;

    constexpr int trackSelectorsHeight = 145;
    constexpr int galleryControlsHeight = 115;

    juce::FlexItem fixedHeightItem (juce::Component& component, int height)
    {
        return juce::FlexItem (component).withHeight (static_cast<float> (height));
    }
}

VolsnapPluginAudioProcessorEditor::VolsnapPluginAudioProcessorEditor (VolsnapPluginAudioProcessor& p) :
    AudioProcessorEditor (p),
    processor (p),
    header (p.account, p.binding),
    notLoggedBanner (p.account),
    loginPopup (p.account, p.login, p.requests, p.scheduler),
    trackSelectors (p.binding, p.account, p.catalogue, p.pictures, p.trackCreator),
    galleryPicture (p.pictures, p.reductions, p.binding),
    galleryControls (p.pictures, p.binding),
    footer (p.account, p.catalogue, p.scheduler, p.binding)
{
    auto& state = processor.valueTreeState.state;

    // An opened editor always starts on the first picture.
    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    processor.changes.announce();
    state.addListener (this);

    setResizable (true, true);
    fitToDisplay();
    showState();
}

VolsnapPluginAudioProcessorEditor::~VolsnapPluginAudioProcessorEditor()
{
    processor.valueTreeState.state.removeListener (this);
}

void VolsnapPluginAudioProcessorEditor::fitToDisplay()
{
    auto& state = processor.valueTreeState.state;
    const juce::Rectangle<int> stored (SessionProperties::readInt (state, SessionProperties::width, defaultWidth),
                                       SessionProperties::readInt (state, SessionProperties::height, defaultHeight));

    // A stored size below the minimum (an older session, a host that shrank the window) is
    // raised, and shown and stored as the editor's size from then on.
    const auto limit = EditorSizeLimit::forComponent (*this, { minimumWidth, minimumHeight });
    const auto shown = limit.sizeFor (stored);

    // A size the display cut down is not the user's choice: the stored one stays, for the
    // next opening on a display that holds it, until the user resizes the editor.
    if (shown.getWidth() < stored.getWidth() || shown.getHeight() < stored.getHeight())
        sizeChosenForDisplay = shown;
    else
        sizeChosenForDisplay.reset();

    // Sized before the limits are set, which would otherwise raise the size the editor has
    // before (none, when it is built) to the minimum and store that.
    setSize (shown.getWidth(), shown.getHeight());
    const auto smallest = limit.smallestSize();
    setResizeLimits (smallest.getWidth(), smallest.getHeight(), noSizeLimit, noSizeLimit);
}

void VolsnapPluginAudioProcessorEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (newScale);

    // Later: the VST3 wrapper gives the editor its former size again once this returns.
    juce::MessageManager::callAsync ([safeEditor = SafePointer<VolsnapPluginAudioProcessorEditor> (this)] {
        if (auto* editor = safeEditor.getComponent())
            editor->fitToDisplay();
    });
}

void VolsnapPluginAudioProcessorEditor::storeSize()
{
    if (sizeChosenForDisplay == getLocalBounds())
        return;

    sizeChosenForDisplay.reset();
    auto& state = processor.valueTreeState.state;
    state.setProperty (SessionProperties::width, getWidth(), nullptr);
    state.setProperty (SessionProperties::height, getHeight(), nullptr);
}

void VolsnapPluginAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    stateRefresh.postRefresh();
}

// A host restoring a session swaps the whole tree, which no property change announces.
void VolsnapPluginAudioProcessorEditor::valueTreeRedirected (juce::ValueTree&) { stateRefresh.postRefresh(); }

std::array<BaseAlertComponent*, 4> VolsnapPluginAudioProcessorEditor::banners()
{
    return { &noInternetBanner, &notLoggedBanner, &notSameUserBanner, &trackNotFoundBanner };
}

BaseAlertComponent* VolsnapPluginAudioProcessorEditor::bannerToShow()
{
    const StatusFlags flags (processor.account);

    if (flags.isFalse (StatusFlags::internet))
        return &noInternetBanner;

    if (! flags.isTrue (StatusFlags::internet))
        return nullptr;

    if (flags.isFalse (StatusFlags::logged))
        return &notLoggedBanner;

    if (! flags.isTrue (StatusFlags::logged))
        return nullptr;

    if (flags.isTrue (StatusFlags::fromAnotherUser))
        return &notSameUserBanner;

    const auto selectionGone = flags.isTrue (StatusFlags::selectedProjectNotFound)
                               || flags.isTrue (StatusFlags::selectedVersionNotFound)
                               || flags.isTrue (StatusFlags::selectedTrackNotFound);

    if (flags.isFalse (StatusFlags::fromAnotherUser) && selectionGone)
        return &trackNotFoundBanner;

    return nullptr;
}

bool VolsnapPluginAudioProcessorEditor::holdsPictures() const
{
    return processor.pictures.numPicturesWithImage() > 0;
}

void VolsnapPluginAudioProcessorEditor::showState()
{
    showChild (*this, header);

    const auto* banner = bannerToShow();

    for (auto* candidate : banners())
    {
        if (candidate == banner)
            showChild (*this, *candidate);
        else
            candidate->setVisible (false);
    }

    showChild (*this, trackSelectors);

    // Decided before touching them: showing and then hiding a child would ask for a paint
    // that changes nothing.
    if (holdsPictures())
    {
        showChild (*this, galleryPicture);
        showChild (*this, galleryControls);
    }
    else
    {
        galleryPicture.setVisible (false);
        galleryControls.setVisible (false);
    }

    showChild (*this, footer);

    // Reconciled after everything it covers, so that it is raised above children attached
    // just now.
    if (StatusFlags (processor.account).isTrue (StatusFlags::showLoginPopup))
    {
        // Raised above the layout, but the keyboard is taken only when it appears (the popup does that).
        showChild (*this, loginPopup);
        loginPopup.toFront (false);
    }
    else
    {
        loginPopup.setVisible (false);
    }
}

void VolsnapPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (VolsnapLookAndFeel::windowBackgroundColour());
}

bool VolsnapPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey || ! loginPopup.isVisible())
        return false;

    loginPopup.close();
    return true;
}

void VolsnapPluginAudioProcessorEditor::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    box.items.add (fixedHeightItem (header, HeaderComponent::height));

    const auto* banner = bannerToShow();

    // A hidden banner keeps its last bounds.
    for (auto* candidate : banners())
        if (candidate == banner)
            box.items.add (fixedHeightItem (*candidate, BaseAlertComponent::height));

    box.items.add (fixedHeightItem (trackSelectors, trackSelectorsHeight));

    // The gallery picture takes the height the bars leave, even while the track has no picture.
    box.items.add (juce::FlexItem (galleryPicture).withFlex (1.0f).withMargin (galleryPictureMargin));

    if (holdsPictures())
        box.items.add (fixedHeightItem (galleryControls, galleryControlsHeight));

    box.items.add (fixedHeightItem (footer, FooterComponent::height));

    box.performLayout (getLocalBounds().toFloat());

    // The popup floats above the layout, centred, whether shown or not.
    loginPopup.setBounds (getLocalBounds().withSizeKeepingCentre (QrCodePopupComponent::popupWidth,
                                                                  QrCodePopupComponent::popupHeight));
    storeSize();
}
