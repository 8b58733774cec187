/*
 * Each step after the window is open causes a change, waits for its visible effect and then writes
 * a picture. run() holds the steps in a list and stops at the first one that returns a failed
 * result. The walk belongs on the message thread: waitFor() pumps the message loop in short
 * slices, and that pumping lets timers, posted clicks and chooser notifications take effect.
 * openWindow() must come first, since later steps use processor and editor unchecked.
 * openLoginPopup() leaves loginCode for confirmLogin(), and picturesTaken selects the next file
 * name.
 */
#include "walkthrough/MainJobWalkThrough.h"

#include "helpers/ComponentTesting.h"
#include "helpers/EditorInspection.h"
#include "helpers/GalleryInspection.h"
#include "helpers/LoginCodeFlow.h"
#include "helpers/PngFiles.h"
#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    /** One round of waiting: long enough for posted work to run, short enough to notice a change at once. */
    constexpr int pumpSliceMs = 20;
    constexpr int millisecondsPerSecond = 1000;

    // The choosers of the track selectors, from left to right.
    constexpr int projectChooser = 0;
    constexpr int versionChooser = 1;
    constexpr int trackChooser = 2;

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
}

const juce::StringArray& MainJobWalkThrough::pictureNames()
{
    // One name for each takePicture() call, in the order the steps make them; openWindow() takes
    // no picture, so seven steps need six names. A step that is added, moved or removed needs the
    // same change here, or the later files carry the wrong names.
    static const juce::StringArray names { "1-logged-out", "2-login-popup", "3-logged-in",
                                           "4-project-chosen", "5-track-bound-picture-1", "6-picture-2" };
    return names;
}

MainJobWalkThrough::MainJobWalkThrough (Options optionsToUse) :
    options (std::move (optionsToUse)) {}

MainJobWalkThrough::~MainJobWalkThrough()
{
    // As a host closes a plug-in: first the window, then the instance.
    if (editor != nullptr)
    {
        // The processor keeps a pointer to its active editor and has to drop it before the editor
        // is deleted; the JUCE editor's destructor asserts that this has happened.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    processor.reset();
}

juce::Result MainJobWalkThrough::run()
{
    // A folder that already exists counts as success.
    if (! options.folder.createDirectory())
        return juce::Result::fail ("Cannot create the folder " + options.folder.getFullPathName());

    // A picture left from an earlier walk must not pass for one of this walk.
    for (const auto& name : pictureNames())
        options.folder.getChildFile (name + ".png").deleteFile();

    // The order is fixed, because each step starts from the state the one before it has waited
    // for.
    const std::function<juce::Result()> steps[] {
        [this] { return openWindow(); },
        [this] { return showLoggedOut(); },
        [this] { return openLoginPopup(); },
        [this] { return confirmLogin(); },
        [this] { return chooseProject(); },
        [this] { return chooseVersionAndTrack(); },
        [this] { return showNextPicture(); },
    };

    // The steps after a failed one do not run, and its message is returned unchanged. The window
    // stays open until the destructor closes it.
    for (const auto& step : steps)
        if (const auto result = step(); result.failed())
            return result;

    return juce::Result::ok();
}

//==============================================================================
juce::Result MainJobWalkThrough::openWindow()
{
    onProgress ("Opening the Volsnap window (service: " + serviceUrl ({}) + ")");
    processor = std::make_unique<VolsnapPluginAudioProcessor>();

    // Through the plug-in's own factory of its window, as a host opens it.
    editor.reset (dynamic_cast<VolsnapPluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));

    // A null result of the cast also ends here, so the steps that follow can dereference editor
    // without checking.
    if (editor == nullptr)
        return juce::Result::fail ("The plug-in did not create its window");

    editor->setName ("Volsnap");
    // No host supplies a parent component here, so the editor has to become a desktop window of
    // its own.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    return waitFor (
        "the window's header and choosers",
        [this] { return ComponentTesting::isShown<HeaderComponent> (*editor) && chooserAt (trackChooser) != nullptr; });
}

juce::Result MainJobWalkThrough::showLoggedOut()
{
    onProgress ("Step 1: logged out");

    // A plug-in with no login learns that it is logged out from its first periodic sync,
    // 30 s after it starts; the walk-through does not sit through that wait.
    processor->timerCallback();

    if (const auto shown =
            waitFor ("the orange banner \"You are not logged. Click here to log in.\"",
                     [this] { return EditorInspection::shownBanner (*editor) == EditorInspection::Banner::notLogged; });
        shown.failed())
        return shown;

    return takePicture();
}

juce::Result MainJobWalkThrough::openLoginPopup()
{
    onProgress ("Step 2: clicking the orange banner opens the login popup with a code");
    // The pointer is used without a null check, which relies on showLoggedOut() having waited for
    // this banner.
    auto* banner = ComponentTesting::findChild<NotLoggedAlertComponent> (*editor);
    ComponentTesting::click (*banner, banner->getLocalBounds().getCentre().toFloat());

    // The code the plug-in itself asked the service for (POST /qrtoken/generate), as the popup shows it.
    const auto shown = waitFor ("the login popup with its QR code and the code from " + serviceUrl ("/qrtoken/generate"),
                                [this] {
                                    // Looked up again in each round, because the popup may not
                                    // exist yet when the wait begins.
                                    auto* popup = ComponentTesting::findChild<QrCodePopupComponent> (*editor);

                                    if (popup == nullptr || ! popup->isVisible())
                                        return false;

                                    // The code is read from what the processor has stored, not
                                    // from the popup, so the check below compares two sources.
                                    // Until the token is a string the code stays empty and the
                                    // wait goes on.
                                    const auto stored = LoginCodeFlow::stored (*processor)["token"];
                                    // Written to the member, not a local, because confirmLogin()
                                    // sends this same code to the service.
                                    loginCode =
                                        stored.is_string() ? juce::String (stored.get<std::string>()) : juce::String();
                                    auto* qrCode = ComponentTesting::findChild<juce::ImageComponent> (*popup);

                                    return loginCode.isNotEmpty() && ComponentTesting::showsText (*popup, loginCode)
                                           && qrCode != nullptr && qrCode->isVisible() && qrCode->getImage().isValid();
                                });

    if (shown.failed())
        return shown;

    onProgress ("The window shows the login code " + loginCode);
    return takePicture();
}

juce::Result MainJobWalkThrough::confirmLogin()
{
    onProgress ("Step 3: confirming the code " + loginCode + " for " + options.user + " on " + serviceUrl ("/confirm"));
    const auto status = LoginCodeFlow::confirmInBrowser (loginCode, options.user);

    // Only 200 counts as confirmed. A status of 0 means that no answer came, and the message then
    // adds a hint about the service.
    if (status != 200)
        return juce::Result::fail (serviceUrl ("/confirm") + " answered " + juce::String (status) + " to the code "
                                   + loginCode + " for " + options.user
                                   + (status == 0 ? " (no answer: is the service running there?)" : ""));

    // The service now knows of the login, but the plug-in learns of it only when it next asks.
    // With the default limit of 20000 ms there is time for about eight questions, 2.5 s apart.
    const auto loggedIn =
        waitFor ("the login of " + options.user + " (the popup asks every 2.5 s) and the user's projects",
                 [this] {
                     // All four signs must hold in the same round. A user without any project
                     // never meets the last one, so the walk ends here with a timeout.
                     return ! ComponentTesting::isShown<QrCodePopupComponent> (*editor)
                            && EditorInspection::accountShown (*editor)
                            && EditorInspection::shownBanner (*editor) == EditorInspection::Banner::none
                            && itemsIn (projectChooser) > 0;
                 });

    if (loggedIn.failed())
        return loggedIn;

    return takePicture();
}

juce::Result MainJobWalkThrough::chooseProject()
{
    onProgress ("Step 4: choosing the first project");

    if (const auto chosen = chooseFirstItem (projectChooser, "project"); chosen.failed())
        return chosen;

    // The choice above only posts its notification. It is delivered while waitFor() pumps
    // messages, so the versions cannot be expected before this wait.
    if (const auto listed =
            waitFor ("the project's versions in the version chooser", [this] { return itemsIn (versionChooser) > 0; });
        listed.failed())
        return listed;

    return takePicture();
}

juce::Result MainJobWalkThrough::chooseVersionAndTrack()
{
    onProgress ("Step 5: choosing the first version and its first track");

    if (const auto chosen = chooseFirstItem (versionChooser, "version"); chosen.failed())
        return chosen;

    // The track chooser fills only as a result of the version choice, so it must be waited for
    // before its first item can be chosen.
    if (const auto listed =
            waitFor ("the version's tracks in the track chooser", [this] { return itemsIn (trackChooser) > 0; });
        listed.failed())
        return listed;

    if (const auto chosen = chooseFirstItem (trackChooser, "track"); chosen.failed())
        return chosen;

    // The pictures arrive one by one: the count is the track's once the last has arrived.
    const auto bound = waitFor ("the track's first picture in the gallery, counted \"1 / ...\"",
                                [this] {
                                    if (processor->isRefreshingPictures())
                                        return false;

                                    auto* gallery = ComponentTesting::findChild<GalleryPictureComponent> (*editor);
                                    auto* picture =
                                        gallery != nullptr ? GalleryInspection::zoomedImage (*gallery) : nullptr;
                                    // The space and slash belong to the test: "1 / 3" matches,
                                    // while "10 / 12" does not.
                                    return GalleryInspection::isShown (picture) && picture->imageKey.isNotEmpty()
                                           && shownCounter().startsWith ("1 / ");
                                });

    if (bound.failed())
        return bound;

    // This test is sound only after the wait above: during a refresh, a track with three pictures
    // could still be counted as "1 / 1".
    if (shownCounter() == "1 / 1")
        return juce::Result::fail ("The first track has only one picture, so there is no second one to step to");

    // The counter can be right while the full-size image is still on its way, so the downloads
    // must end before the picture is taken.
    if (const auto downloaded = waitForPictureDownloads(); downloaded.failed())
        return downloaded;

    return takePicture();
}

juce::Result MainJobWalkThrough::showNextPicture()
{
    onProgress ("Step 6: the gallery's next button shows the second picture");
    auto* controls = ComponentTesting::findChild<GalleryControlsComponent> (*editor);
    auto* next = controls != nullptr ? ComponentTesting::findNamedChild<juce::DrawableButton> (*controls, "nextButton")
                                     : nullptr;

    // next is null when the controls or the button were not found, and this check must come before
    // the click below.
    if (! GalleryInspection::isShown (next))
        return juce::Result::fail ("The gallery shows no next button");

    // triggerClick() posts the click instead of running it at once, so the counter changes only
    // while the wait below pumps messages.
    next->triggerClick();

    const auto stepped = waitFor ("the second picture, counted \"2 / ...\"",
                                  [this] {
                                      auto* gallery = ComponentTesting::findChild<GalleryPictureComponent> (*editor);
                                      auto* picture =
                                          gallery != nullptr ? GalleryInspection::zoomedImage (*gallery) : nullptr;
                                      return shownCounter().startsWith ("2 / ") && GalleryInspection::isShown (picture);
                                  });

    if (stepped.failed())
        return stepped;

    if (const auto downloaded = waitForPictureDownloads(); downloaded.failed())
        return downloaded;

    return takePicture();
}

//==============================================================================
juce::Result MainJobWalkThrough::waitFor (const juce::String& what, const std::function<bool()>& condition)
{
    // The limit counts from here, so it applies to each wait separately; a step with several waits
    // can take longer in total.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (options.stepTimeoutMs);

    for (;;)
    {
        // Every round draws the window once, as a screen would.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpSliceMs);
        ComponentTesting::render (*editor);

        // Checked before the clock, so a change that arrives in the last round still counts, and
        // even a limit of 0 gets one round.
        if (condition())
            return juce::Result::ok();

        // The message shows whole seconds by integer division: 20000 ms reads "20 s", and 1500 ms
        // would read "1 s".
        if (juce::Time::getMillisecondCounter() > deadline)
            return juce::Result::fail (what + " did not happen within "
                                       + juce::String (options.stepTimeoutMs / millisecondsPerSecond) + " s");
    }
}

juce::Result MainJobWalkThrough::waitForPictureDownloads()
{
    // waitFor() pumps one slice of messages before it first looks, which gives a change that was
    // just posted a chance to queue its download.
    return waitFor ("the full-size picture download", [this] { return processor->picturePool.getNumJobs() == 0; });
}

juce::Result MainJobWalkThrough::takePicture()
{
    // Without this guard an index past the end would give an empty name, and the file would be
    // called ".png".
    if (picturesTaken >= pictureNames().size())
        return juce::Result::fail ("More pictures taken than named");

    // What arrived with the last change (its posted refreshes) is painted before the picture.
    GalleryInspection::settle (*editor);
    // The increment comes after the read: the first call uses index 0, "1-logged-out", and leaves
    // 1 for the next.
    const auto file = options.folder.getChildFile (pictureNames()[picturesTaken++] + ".png");

    if (! PngFiles::write (ComponentTesting::render (*editor), file))
        return juce::Result::fail ("Cannot write " + file.getFullPathName());

    onProgress ("  wrote " + file.getFullPathName());
    return juce::Result::ok();
}

juce::Result MainJobWalkThrough::chooseFirstItem (int chooserIndex, const juce::String& what)
{
    // Callers wait for items before they call this; for the project chooser, that wait is in
    // confirmLogin().
    auto* chooser = chooserAt (chooserIndex);

    if (chooser == nullptr || chooser->getNumItems() == 0)
        return juce::Result::fail ("The " + what + " chooser lists nothing");

    onProgress ("  " + what + " " + quoted (chooser->getItemText (0)));

    // Selecting by number notifies the chooser's listeners, as a click in its menu does.
    chooser->setSelectedId (chooser->getItemId (0), juce::sendNotificationAsync);
    // Success means that the choice was made, not that its effects have arrived; the callers wait
    // for those.
    return juce::Result::ok();
}

juce::ComboBox* MainJobWalkThrough::chooserAt (int chooserIndex)
{
    auto* selectors = ComponentTesting::findChild<TrackSelectorsComponent> (*editor);
    // The index must be one of the three chooser constants, as it is not checked against a range
    // here.
    return selectors != nullptr ? GalleryInspection::choosers (*selectors)[static_cast<size_t> (chooserIndex)]
                                : nullptr;
}

int MainJobWalkThrough::itemsIn (int chooserIndex)
{
    auto* chooser = chooserAt (chooserIndex);
    // A chooser that is not there yet counts as empty, so the waits simply go on.
    return chooser != nullptr ? chooser->getNumItems() : 0;
}

juce::String MainJobWalkThrough::shownCounter()
{
    auto* controls = ComponentTesting::findChild<GalleryControlsComponent> (*editor);
    // The visibility check comes first because controls may be null. The empty text matches
    // neither "1 / " nor "2 / ", so hidden controls cannot pass for a shown picture.
    return GalleryInspection::isShown (controls)
               ? GalleryInspection::shownText (GalleryInspection::counterLabel (*controls))
               : juce::String();
}
