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
        auto* gallery = ComponentTesting::findChild<GalleryPictureComponent> (editor);
        auto* window = dynamic_cast<juce::AudioProcessorEditor*> (&editor);

        if (gallery == nullptr || window == nullptr)
            return false;

        auto& processor = static_cast<VolsnapPluginAudioProcessor&> (window->processor);
        const auto shown = pumpMessagesUntil ([&]
                                              {
                                                  GalleryInspection::settle (editor);
                                                  auto* picture = GalleryInspection::zoomedImage (*gallery);
                                                  return picture != nullptr && picture->isVisible()
                                                         && picture->imageKey.isNotEmpty();
                                              });

        // The full-size download asked for by the first paint; whatever it brings is shown next.
        pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; });
        GalleryInspection::settle (editor);
        return shown;
    }

    inline const std::vector<Scenario>& all()
    {
        static const std::vector<Scenario> scenarios {
            { "gallery",
              [] (juce::Component& editor) { return bindLeadVocal (editor) && showPicture (editor); } },
            { "gallery-zoomed",
              [] (juce::Component& editor)
              {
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
              [] (juce::Component& editor)
              {
                  if (! bindLeadVocal (editor))
                      return false;

                  auto* selectors = ComponentTesting::findChild<TrackSelectorsComponent> (editor);
                  auto* plus = GalleryInspection::createTrackButton (*selectors);

                  if (! GalleryInspection::isShown (plus))
                      return false;

                  plus->triggerClick();
                  GalleryInspection::settle (editor);
                  auto* dialog = GalleryInspection::titleDialog (*selectors);

                  if (auto* field = dialog != nullptr ? ComponentTesting::findChild<juce::TextEditor> (*dialog) : nullptr)
                      field->setText ("Backing vocals");

                  GalleryInspection::settle (editor);
                  return GalleryInspection::isShown (dialog);
              } },
        };

        return scenarios;
    }
}
