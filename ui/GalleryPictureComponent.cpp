#include "ui/GalleryPictureComponent.h"

#include "model/PictureModel.h"
#include "model/PictureReductions.h"
#include "model/SessionBinding.h"
#include "ui/ComponentHelpers.h"
#include "ui/GalleryKeys.h"

#include <optional>

GalleryPictureComponent::GalleryPictureComponent (PictureModel& picturesToShow, PictureReductions& reductionsToUse, SessionBinding& bindingToWatch) :
    pictures (picturesToShow), reductions (reductionsToUse), binding (bindingToWatch)
{
    // A stop of its own in the keyboard order, between the choosers and the controls: a click
    // on the picture gives it the keyboard too.
    setWantsKeyboardFocus (true);

    // This component speaks for the picture; the view inside it would only repeat it.
    zoomedImage.setAccessible (false);
    binding.state().addListener (this);

    // A zoom, a new layout or another screen changes the size the picture is drawn at; its
    // reduction is then asked for later, as for a change of the state.
    zoomedImage.onDrawnSizeChanged = [this] { stateRefresh.postRepaint(); };

    // Later rather than now: the editor that builds it moves to the first picture only after,
    // and the full size of a picture nobody sees would be downloaded for nothing.
    stateRefresh.postRepaint();
}

GalleryPictureComponent::~GalleryPictureComponent()
{
    zoomedImage.onDrawnSizeChanged = nullptr;
    binding.state().removeListener (this);

    // With the editor closed, only the process's cache keeps full-size pictures.
    pictures.letGoOfFullSizeExcept ({});
}

void GalleryPictureComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    stateRefresh.postRepaint();
}

// A host restoring a session swaps the whole tree, which no property change announces.
void GalleryPictureComponent::valueTreeRedirected (juce::ValueTree&) { stateRefresh.postRepaint(); }

void GalleryPictureComponent::showState()
{
    const auto pictureId = pictures.galleryPosition().pictureId();

    if (pictureId.isEmpty())
    {
        zoomedImage.setVisible (false);
        return;
    }

    // The picture left behind stays in the process's cache, within its budget, not here.
    if (pictureId != shownPictureId)
        pictures.letGoOfFullSizeExcept (pictureId);

    showBestImageOf (pictureId);

    // Hidden while the track had no picture, the view comes back even for the picture it held.
    if (pictureId != shownPictureId || ! zoomedImage.isVisible())
    {
        shownPictureId = pictureId;
        showChild (*this, zoomedImage);
        zoomedImage.setBounds (getLocalBounds());
    }

    showReducedImage();
}

void GalleryPictureComponent::showReducedImage()
{
    const auto size = zoomedImage.reducedSizeAt (zoomedImage.displayScale());

    if (size.isEmpty())
        return;

    if (auto reduced = reductions.reducedOrRequest (zoomedImage.imageKey, zoomedImage.getImage(), size.getWidth(), size.getHeight()))
        zoomedImage.setReducedPicture (*reduced);
}

void GalleryPictureComponent::showBestImageOf (const juce::String& pictureId)
{
    const auto fullSizeKey = fullSizeKeyPrefix + pictureId;

    // The full size on screen stays there while the picture is shown, whether or not the
    // process's full-size cache still keeps it.
    if (zoomedImage.imageKey == fullSizeKey)
        return;

    std::optional<juce::Image> fullSize, pluginSize;

    fullSize = pictures.fullSizeImageOf (pictureId);

    if (! fullSize.has_value())
        pluginSize = pictures.imageOrRequest (pictureId);

    // Handing the same picture over again would show it whole and lose the user's zoom.
    if (fullSize.has_value())
    {
        // The full size of the picture already shown keeps the user's zoom, only sharper.
        if (zoomedImage.imageKey == pictureId)
            zoomedImage.setSharperPicture (*fullSize);
        else
            zoomedImage.setPicture (*fullSize);

        zoomedImage.imageKey = fullSizeKey;
        return;
    }

    if (pluginSize.has_value() && zoomedImage.imageKey != pictureId)
    {
        zoomedImage.setPicture (*pluginSize);
        zoomedImage.imageKey = pictureId;
    }
    else if (! pluginSize.has_value() && zoomedImage.imageKey != pictureId)
    {
        // Not decoded yet: the view shows the empty placeholder, not the picture stepped
        // away from, until the decode announces itself.
        zoomedImage.setPicture ({});
        zoomedImage.imageKey = {};
    }

    // The model ignores the request while a download for this picture is queued or running.
    pictures.requestFullSize (pictureId);
}

namespace
{
    class GalleryAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit GalleryAccessibilityHandler (GalleryPictureComponent& galleryToWrap) :
            juce::AccessibilityHandler (galleryToWrap, juce::AccessibilityRole::image), gallery (galleryToWrap)
        {
        }

        juce::String getTitle() const override { return gallery.accessibleTitle(); }
        juce::String getDescription() const override { return gallery.accessibleDescription(); }
        juce::String getHelp() const override { return "Left and Right step through the pictures."; }

    private:
        GalleryPictureComponent& gallery;
    };
}

std::unique_ptr<juce::AccessibilityHandler> GalleryPictureComponent::createAccessibilityHandler()
{
    return std::make_unique<GalleryAccessibilityHandler> (*this);
}

juce::String GalleryPictureComponent::accessibleTitle() const
{
    const auto position = pictures.galleryPosition();

    if (position.isEmpty())
        return "No picture";

    return "Picture " + juce::String (position.number()) + " of " + juce::String (position.count());
}

juce::String GalleryPictureComponent::accessibleDescription() const
{
    const auto pictureId = pictures.galleryPosition().pictureId();
    return pictures.descriptionOf (pictureId).value_or (juce::String());
}

bool GalleryPictureComponent::keyPressed (const juce::KeyPress& key)
{
    return GalleryKeys::step (pictures, key);
}

void GalleryPictureComponent::resized()
{
    if (zoomedImage.isVisible())
        zoomedImage.setBounds (getLocalBounds());
}
