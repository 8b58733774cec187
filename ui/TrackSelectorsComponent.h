#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CatalogueChooser.h"
#include "ui/ChooserContents.h"
#include "ui/StateRefresh.h"
#include "ui/StateView.h"
#include "ui/TextInputDialogComponent.h"
#include "ui/look/VolsnapLookAndFeel.h"

#include "model/AccountSession.h"
#include "model/PictureModel.h"
#include "model/ProjectCatalogue.h"
#include "model/SessionBinding.h"
#include "model/TrackCreator.h"

#include <map>
#include <optional>

/**
    The project, version and track choosers, and the button that creates a new track.

    The session state is the truth: the choosers are rebuilt from the stored selection and
    the projects document whenever a new document arrives, and a choice writes the binding
    into the session. Selecting by program notifies asynchronously, so every rebuild runs
    down the cascade through the change handlers: the project chooser's handler rebuilds
    the versions, the version chooser's the tracks, and the track chooser's handler binds
    the track and reloads its pictures.
*/
class TrackSelectorsComponent : public juce::Component,
                                public StateView,
                                private juce::ValueTree::Listener
{
public:
    static constexpr int margin = 10;
    static constexpr int captionTop = 7;
    static constexpr int trackCaptionTop = 75;
    static constexpr int captionWidth = 100;
    static constexpr int captionHeight = 20;
    static constexpr float captionFontHeight = 16.0f;
    static constexpr int chooserTop = 32;
    static constexpr int trackChooserTop = 100;
    static constexpr int chooserHeight = 30;
    static constexpr int versionColumnOffset = 240;
    static constexpr int versionChooserWidth = 230;
    static constexpr int createButtonOffset = 30;
    static constexpr int createButtonTop = 75;
    static constexpr int createButtonSize = 20;
    static constexpr int dialogWidth = 300;
    static constexpr int dialogHeight = 145;

    static constexpr const char* projectCaption = "Project:";
    static constexpr const char* versionCaption = "Version:";
    static constexpr const char* trackCaption = "Track:";

    TrackSelectorsComponent (SessionBinding&, AccountSession&, ProjectCatalogue&, PictureModel&, TrackCreator&);
    ~TrackSelectorsComponent() override;

    /** Enables the choosers, and offers the create button, only while the binding may change. */
    void showState() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** What the title dialog says when a track cannot be created; empty when it can. */
    static juce::String refusalText (TrackCreator::TrackCreation outcome);

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void fillProjects();
    void fillVersions();
    void fillTracks();

    void projectChosen();
    void versionChosen();
    void trackChosen();

    void openCreateTrackDialog();

    /** Whether the session binds a whole track and carries its pictures: the condition for
        showing the stored titles while there is no projects document. */
    bool hasStoredBinding() const;

    /** Without a projects document, a stored binding still offers its stored title as the
        one selected item; otherwise the chooser stays empty. */
    ChooserContents storedTitleContents (const juce::Identifier& title) const;

    juce::String readText (const juce::Identifier& name) const;
    void writeText (const juce::Identifier& name, const juce::String& value);

    SessionBinding& binding;
    AccountSession& account;
    ProjectCatalogue& catalogue;
    PictureModel& pictures;
    TrackCreator& trackCreator;

    // Each knows the record id behind its item numbers.
    CatalogueChooser projectChooser;
    CatalogueChooser versionChooser;
    CatalogueChooser trackChooser;
    VolsnapLookAndFeel lookAndFeel;
    juce::DrawableButton createTrackButton { "createTrackButton", juce::DrawableButton::ImageFitted };
    TextInputDialogComponent titleDialog;

    StateRefresh stateRefresh { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackSelectorsComponent)
};
