// Writes PNG pictures of the editor in its main states, for a person to look at.
// Each state is reached for real: a processor of its own, settings of its own, and the
// reference service in this process. Usage: volsnap_screenshots <folder>

#include <juce_audio_processors/juce_audio_processors.h>

#include "helpers/ComponentTesting.h"
#include "helpers/EditorScenarios.h"
#include "helpers/GalleryScenarios.h"
#include "helpers/PngFiles.h"
#include "helpers/ServiceFixture.h"
#include "helpers/TemporaryHome.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <iostream>

namespace
{
    using Preparation = std::function<bool (ReferenceService&, VolsnapPluginAudioProcessor&)>;
    using Action = std::function<bool (juce::Component& editor)>;

    /** Prepares a processor, opens its editor, lets the user act in it, and writes what it
        shows at the display scale given (2: a high-DPI screen's pixels). */
    bool shoot (const char* name, const Preparation& prepare, const Action& act, const juce::File& folder, float scale = 1.0f)
    {
        TemporaryHome home;
        ServiceFixture service;
        auto processor = std::make_unique<VolsnapPluginAudioProcessor>();

        if (! prepare (service.service(), *processor))
        {
            std::cerr << name << ": the syncs did not finish\n";
            return false;
        }

        auto editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (*processor);
        ComponentTesting::settle (*editor);

        if (act != nullptr && ! act (*editor))
        {
            std::cerr << name << ": the editor did not get there\n";
            return false;
        }

        ComponentTesting::settle (*editor);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        const auto file = folder.getChildFile (juce::String (name) + ".png");

        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();

        if (! PngFiles::write (image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        std::cout << file.getFullPathName() << "\n";
        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    auto allWritten = true;

    for (const auto& scenario : EditorScenarios::all())
        allWritten = shoot (scenario.name, scenario.prepare, nullptr, folder) && allWritten;

    const Preparation logInAsAlice = [] (ReferenceService& service, VolsnapPluginAudioProcessor& processor) { return EditorScenarios::logIn (service, processor, EditorScenarios::alice); };

    for (const auto& scenario : GalleryScenarios::all())
        allWritten = shoot (scenario.name, logInAsAlice, scenario.act, folder) && allWritten;

    // The gallery as a 2x display shows it.
    allWritten = shoot ("gallery-2x", logInAsAlice, GalleryScenarios::all().front().act, folder, 2.0f) && allWritten;

    // The service gives no login code: the popup says so and offers to try again.
    const Preparation codeRefused = [] (ReferenceService& service, VolsnapPluginAudioProcessor& processor) {
        ReferenceService::Fault unavailable;
        unavailable.status = 503;
        service.setFault ("POST", "/qrtoken/generate", unavailable);
        processor.timerCallback();
        return EditorScenarios::finishSyncs (processor);
    };

    const Action openLoginPopup = [] (juce::Component& editor) {
        auto* banner = ComponentTesting::findChild<NotLoggedAlertComponent> (editor);

        if (banner == nullptr)
            return false;

        // The popup is attached when it is first shown.
        banner->click();
        return pumpMessagesUntil ([&] {
            ComponentTesting::settle (editor);
            auto* popup = ComponentTesting::findChild<QrCodePopupComponent> (editor);
            return popup != nullptr && popup->isVisible() && popup->hasCodeFailed();
        });
    };

    allWritten = shoot ("login-code-failed", codeRefused, openLoginPopup, folder) && allWritten;

    return allWritten ? 0 : 1;
}
