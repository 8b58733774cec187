#pragma once

#include "helpers/EditorScenarios.h"
#include "helpers/GalleryInspection.h"
#include "helpers/MouseEvents.h"

#include <functional>
#include <vector>

/**
    The editor with a bound track, reached the way a user gets there: logged in through the
    reference service, the track chosen in the choosers, then a gesture on the open editor.
    Used by the screenshot tool.
*/
namespace GalleryScenarios
{
    struct Scenario
    {
        const char* name;

        /** What the user does in the open editor before the picture is taken; false when it failed. */
        std::function<bool (juce::Component& editor)> act;
    };

    /** Chooses the demo project, version and track by their titles in the editor's choosers. */
    inline bool bindLeadVocal (juce::Component& editor)
    {
        auto* selectors = ComponentTesting::findChild<TrackSelectorsComponent> (editor);

        if (selectors == nullptr)
            return false;

        for (const auto& [chooser, title] : { std::pair { 0, "Night Drive" }, std::pair { 1, "Demo" }, std::pair { 2, "Lead vocal" } })
        {
            GalleryInspection::settle (editor);

            if (! GalleryInspection::chooseTitle (*GalleryInspection::choosers (*selectors)[static_cast<size_t> (chooser)], title))
                return false;
        }

        GalleryInspection::settle (editor);
        return true;
    }

    /** Waits until the gallery shows its picture, in full size if that can be had. */
    inline bool showPicture (juce::Component& editor)
    {
        auto* window = dynamic_cast<juce::AudioProcessorEditor*> (&editor);

        if (window == nullptr)
            return false;

        // The pictures arrive in the background: the gallery is attached when the first one is there.
        auto& processor = static_cast<VolsnapPluginAudioProcessor&> (window->processor);
        GalleryPictureComponent* gallery = nullptr;
        const auto shown = pumpMessagesUntil ([&] {
            GalleryInspection::settle (editor);
            gallery = ComponentTesting::findChild<GalleryPictureComponent> (editor);
            auto* picture = gallery != nullptr ? GalleryInspection::zoomedImage (*gallery) : nullptr;
            return picture != nullptr && picture->isVisible()
                   && picture->imageKey.isNotEmpty();
        });

        if (! shown)
            return false;

        // The full-size download asked for as the picture was shown; whatever it brings is shown next.
        pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; });
        GalleryInspection::settle (editor);
        return shown;
    }

    /** Opens the create-track dialog over the bound track and types a title into it. */
    inline TextInputDialogComponent* openTitleDialog (juce::Component& editor, const juce::String& title)
    {
        auto* selectors = ComponentTesting::findChild<TrackSelectorsComponent> (editor);
        auto* plus = selectors != nullptr ? GalleryInspection::createTrackButton (*selectors) : nullptr;

        if (! GalleryInspection::isShown (plus))
            return nullptr;

        plus->triggerClick();
        GalleryInspection::settle (editor);
        auto* dialog = GalleryInspection::titleDialog (*selectors);

        if (auto* field = dialog != nullptr ? ComponentTesting::findChild<juce::TextEditor> (*dialog) : nullptr)
            field->setText (title);

        GalleryInspection::settle (editor);
        return GalleryInspection::isShown (dialog) ? dialog : nullptr;
    }

    inline const std::vector<Scenario>& all()
    {
        static const std::vector<Scenario> scenarios {
            { "gallery",
              [] (juce::Component& editor) { return bindLeadVocal (editor) && showPicture (editor); } },
            { "gallery-zoomed",
              [] (juce::Component& editor) {
                  if (! (bindLeadVocal (editor) && showPicture (editor)))
                      return false;

                  auto* gallery = ComponentTesting::findChild<GalleryPictureComponent> (editor);
                  auto* picture = GalleryInspection::zoomedImage (*gallery);
                  const auto event = MouseEvents::at (*picture, picture->getLocalBounds().getCentre());

                  // Two wheel notches over the picture; then a drag to the right.
                  picture->mouseWheelMove (event, MouseEvents::wheel (1.0f));
                  picture->mouseWheelMove (event, MouseEvents::wheel (1.0f));
                  picture->mouseDown (event);
                  picture->mouseDrag (MouseEvents::dragTo (event, picture->getLocalBounds().getCentre() + juce::Point<int> (60, 0)));
                  picture->mouseUp (event);
                  GalleryInspection::settle (editor);
                  return picture->getZoom() > 0.0f;
              } },
            { "create-track-dialog",
              [] (juce::Component& editor) { return bindLeadVocal (editor) && openTitleDialog (editor, "Backing vocals") != nullptr; } },
            { "create-track-refused",
              [] (juce::Component& editor) {
                  // Submit with no title: the dialog stays and says why.
                  auto* dialog = bindLeadVocal (editor) ? openTitleDialog (editor, {}) : nullptr;

                  if (dialog == nullptr)
                      return false;

                  dialog->submit();
                  GalleryInspection::settle (editor);
                  return dialog->isVisible() && dialog->getRefusal().isNotEmpty();
              } },
        };

        return scenarios;
    }
}
