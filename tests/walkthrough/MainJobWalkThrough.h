#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VolsnapPluginAudioProcessor;
class VolsnapPluginAudioProcessorEditor;

/**
    The plug-in's main job, done the way a user does it: open the window, log in with the
    code the window shows (confirmed on the service's page), choose a project, a version
    and a track, and step to the next picture. After each step a PNG picture of the window
    is written, so a person can see what happened.

    It drives the real processor and its real editor, in a window on the display, against
    a running Volsnap service (the plug-in's base address, VOLSNAP_SERVICE_URL). Every wait
    has a time limit: a step that does not get there ends the walk with a message that
    says which step and what was missing, never with a hang.
*/
class MainJobWalkThrough
{
public:
    struct Options
    {
        /** Where the pictures go; created if needed. */
        juce::File folder;

        /** The demo user whose login is confirmed. */
        juce::String user = "alice@example.com";

        /** The longest any one step may wait for the plug-in or the service. */
        int stepTimeoutMs = 20000;
    };

    /** The pictures, in the order they are taken. */
    static const juce::StringArray& pictureNames();

    explicit MainJobWalkThrough (Options);
    ~MainJobWalkThrough();

    /** Walks through every step; reports where it stopped when one fails. Call once. */
    juce::Result run();

    /** Called with a line for the person watching: each step as it starts, each picture written. */
    std::function<void (const juce::String&)> onProgress = [] (const juce::String&) {};

private:
    juce::Result openWindow();
    juce::Result showLoggedOut();
    juce::Result openLoginPopup();
    juce::Result confirmLogin();
    juce::Result chooseProject();
    juce::Result chooseVersionAndTrack();
    juce::Result showNextPicture();

    /** Pumps the message loop (painting the window) until the condition holds, or fails
        with "<what> did not happen within N s" at the step's time limit. */
    juce::Result waitFor (const juce::String& what, const std::function<bool()>& condition);

    /** Waits until the full-size pictures asked for by the gallery have arrived (or failed). */
    juce::Result waitForPictureDownloads();

    /** Writes what the window shows now into the next picture file. */
    juce::Result takePicture();

    /** Chooses the first item of a chooser (0: project, 1: version, 2: track), as a click in
        its menu does, and says which. */
    juce::Result chooseFirstItem (int chooserIndex, const juce::String& what);

    /** The chooser, once the track selectors have attached it; nullptr before. */
    juce::ComboBox* chooserAt (int chooserIndex);
    int itemsIn (int chooserIndex);

    /** The gallery's counter ("2 / 3"), empty while the gallery controls are hidden. */
    juce::String shownCounter();

    Options options;
    int picturesTaken = 0;
    juce::String loginCode;
    std::unique_ptr<VolsnapPluginAudioProcessor> processor;
    std::unique_ptr<VolsnapPluginAudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (MainJobWalkThrough)
};
