/*
 * Fills three choosers from snapshots of the projects document and writes what is chosen into the
 * session tree as ids and titles. Each fill function reads the stored ids, not the other choosers,
 * so a change handler has to write its id before it fills the next level down. The handlers run
 * for the user's choices and for selections made by a refill alike, and tell them apart by
 * comparing the chosen id with the stored one. Changes to the session tree come back through the
 * listener, which only posts a repaint unless a new document was announced.
 */
#include "ui/TrackSelectorsComponent.h"

#include "BinaryData.h"
#include "model/SessionProperties.h"
#include "sync/JsonMembers.h"
#include "ui/ComponentHelpers.h"
#include "ui/look/ButtonIcon.h"

namespace
{
    using JsonMembers::read;

    // The lookups return references, so a caller keeps its snapshot in a local for as long as it
    // uses the result.
    const nlohmann::json& projectsOf (const nlohmann::json& projectsData) { return read (projectsData, "projects"); }

    const nlohmann::json& versionsOf (const nlohmann::json& projectsData, const juce::String& projectId)
    {
        return read (read (projectsOf (projectsData), projectId.toStdString()), "versions");
    }

    // Records are looked up by id at each level: for project "p1" and version "v1" the path is
    // projects, p1, versions, v1, tracks.
    const nlohmann::json& tracksOf (const nlohmann::json& projectsData,
                                    const juce::String& projectId,
                                    const juce::String& versionId)
    {
        return read (read (versionsOf (projectsData, projectId), versionId.toStdString()), "tracks");
    }

    /** The "title" of a record that is there and has a text title; nothing otherwise. */
    std::optional<juce::String> titleOf (const nlohmann::json& records, const juce::String& id)
    {
        return JsonMembers::text (read (read (records, id.toStdString()), "title"));
    }
}

TrackSelectorsComponent::TrackSelectorsComponent (SessionBinding& bindingToEdit,
                                                  AccountSession& accountToUse,
                                                  ProjectCatalogue& catalogueToShow,
                                                  PictureModel& picturesToRefresh,
                                                  TrackCreator& trackCreatorToUse) :
    binding (bindingToEdit),
    account (accountToUse),
    catalogue (catalogueToShow),
    pictures (picturesToRefresh),
    trackCreator (trackCreatorToUse)
{
    for (auto* chooser : { &projectChooser, &versionChooser, &trackChooser })
        chooser->setLookAndFeel (&lookAndFeel);

    // Assistive tools name each chooser by the caption drawn above it.
    for (const auto& [chooser, caption] : { std::pair { &projectChooser, projectCaption },
                                            std::pair { &versionChooser, versionCaption },
                                            std::pair { &trackChooser, trackCaption } })
        chooser->setTitle (juce::String (caption).upToLastOccurrenceOf (":", false, false));

    // Set before the first fill below, because filling the versions and tracks depends on these
    // handlers.
    projectChooser.onChange = [this] { projectChosen(); };
    versionChooser.onChange = [this] { versionChosen(); };
    trackChooser.onChange = [this] { trackChosen(); };

    setButtonIcon (createTrackButton, BinaryData::plus_svg, BinaryData::plus_svgSize, "Create track", false);
    titleDialog.setVisible (false);
    createTrackButton.onClick = [this] { openCreateTrackDialog(); };

    // JUCE registers a listener on this ValueTree object, not on the data it shares with other
    // ValueTree objects, so state() has to return the same object here and in the destructor.
    binding.state().addListener (this);
    fillProjects();
    showState();
}

TrackSelectorsComponent::~TrackSelectorsComponent()
{
    binding.state().removeListener (this);

    // lookAndFeel is declared after the choosers and is therefore destroyed before them; they have
    // to let go of it first.
    for (auto* chooser : { &projectChooser, &versionChooser, &trackChooser })
        chooser->setLookAndFeel (nullptr);
}

//==============================================================================
void TrackSelectorsComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the projects sync's announcement carries a new catalogue; every other change
    // (the random triggers of status changes included) may change what is enabled.
    if (property == SessionProperties::trigger
        && SessionProperties::readText (tree, SessionProperties::trigger) == SessionProperties::projectsDataTrigger)
    {
        // Shown again once filled: a refresh already on its way would come before the filling.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TrackSelectorsComponent> (this)] {
            // The editor may have been closed between the posting of this call and its delivery.
            if (safeThis != nullptr)
            {
                // Filling the projects is enough: the versions and tracks follow through the
                // change handlers.
                safeThis->fillProjects();
                safeThis->stateRefresh.postRepaint();
            }
        });
    }

    stateRefresh.postRepaint();
}

// A host restoring a session swaps the whole tree, which no property change announces.
void TrackSelectorsComponent::valueTreeRedirected (juce::ValueTree&) { stateRefresh.postRepaint(); }

juce::String TrackSelectorsComponent::readText (const juce::Identifier& name) const
{
    return SessionProperties::readText (binding.state(), name);
}

void TrackSelectorsComponent::writeText (const juce::Identifier& name, const juce::String& value)
{
    // No undo manager is passed, so a choice is not undoable. Writing the value a property already
    // holds notifies no listener.
    binding.state().setProperty (name, value, nullptr);
}

bool TrackSelectorsComponent::hasStoredBinding() const
{
    using namespace SessionProperties;
    // The pictures only have to be present as a property; their content is not looked at. The name
    // is qualified because the member called pictures would otherwise be found first.
    return readText (selectedProjectId).isNotEmpty() && readText (selectedVersionId).isNotEmpty()
           && readText (selectedTrackId).isNotEmpty() && binding.state().hasProperty (SessionProperties::pictures);
}

ChooserContents TrackSelectorsComponent::storedTitleContents (const juce::Identifier& title) const
{
    // Its pictures come from the session's archive; its titles from the session too.
    return hasStoredBinding() ? ChooserContents::storedTitleOnly (readText (title)) : ChooserContents();
}

//==============================================================================
void TrackSelectorsComponent::fillProjects()
{
    using namespace SessionProperties;

    const auto storedProjectId = readText (selectedProjectId);
    ChooserContents contents;

    {
        // The snapshot lives only in this block, so it is released before the chooser is refilled,
        // and no reference into it may leave the block.
        const auto document = catalogue.snapshot();
        const auto& projects = projectsOf (*document);

        // Null means there is no projects member to show. An empty list of projects is not null
        // and goes to the other branch, where stored titles play no part.
        if (projects.is_null())
            contents = storedTitleContents (selectedProjectTitle);
        else
            contents = ChooserContents::fromRecords (projects, storedProjectId, false);
    }

    projectChooser.refill (contents);
}

void TrackSelectorsComponent::fillVersions()
{
    using namespace SessionProperties;

    const auto projectId = readText (selectedProjectId);
    const auto storedVersionId = readText (selectedVersionId);
    // Stays empty, and so empties the chooser, when a document is there but no project is stored.
    ChooserContents contents;

    {
        const auto document = catalogue.snapshot();

        if (projectsOf (*document).is_null())
            contents = storedTitleContents (selectedVersionTitle);
        else if (projectId.isNotEmpty())
            // A project with a single version gets it without a click.
            contents = ChooserContents::fromRecords (versionsOf (*document, projectId), storedVersionId, true);
    }

    versionChooser.refill (contents);
}

void TrackSelectorsComponent::fillTracks()
{
    using namespace SessionProperties;

    // Both parent ids come from the session, so versionChosen() must have stored its version
    // before this runs.
    const auto projectId = readText (selectedProjectId);
    const auto versionId = readText (selectedVersionId);
    const auto storedTrackId = readText (selectedTrackId);
    ChooserContents contents;

    {
        const auto document = catalogue.snapshot();

        if (projectsOf (*document).is_null())
            contents = storedTitleContents (selectedTrackTitle);
        else if (projectId.isNotEmpty() && versionId.isNotEmpty())
            // Binding a track is always the user's decision, even when there is only one.
            contents = ChooserContents::fromRecords (tracksOf (*document, projectId, versionId),
                                                     storedTrackId,
                                                     false);
    }

    trackChooser.refill (contents);
}

//==============================================================================
void TrackSelectorsComponent::projectChosen()
{
    using namespace SessionProperties;

    const auto stored = readText (selectedProjectId);
    const auto chosen = projectChooser.chosenId();

    // With "p1" stored, choosing "p2" writes. A refill that selects "p1" again writes nothing, and
    // neither does a chooser without a chosen id: the stored binding survives both, and only the
    // versions are filled again.
    if (chosen.has_value() && *chosen != stored)
    {
        std::optional<juce::String> title;

        {
            // The title is copied out before the writes below, which call the tree's listeners at
            // once; the snapshot is no longer held by then.
            const auto document = catalogue.snapshot();
            title = titleOf (projectsOf (*document), *chosen);
        }

        // The old version and track stay stored until the new project's are chosen.
        writeText (selectedProjectId, *chosen);

        if (title.has_value())
            writeText (selectedProjectTitle, *title);
    }
    else if (stored.isEmpty())
    {
        // Without a project, neither a version nor a track can stay bound, so the whole selection
        // is emptied. This comes before fillVersions(), which then finds no project and no stored
        // binding and leaves its chooser empty.
        for (const auto& name : { selectedProjectId, selectedVersionId, selectedTrackId,
                                  selectedProjectTitle, selectedVersionTitle, selectedTrackTitle })
            writeText (name, {});

        versionChooser.clear (juce::sendNotificationAsync);
        trackChooser.clear (juce::sendNotificationAsync);
        pictures.clear();
    }

    // Reads the project id written above. After a change from "p1" to "p2" it looks up the
    // versions of "p2", while the stored version id may still be one of "p1".
    fillVersions();
    repaint();
}

void TrackSelectorsComponent::versionChosen()
{
    using namespace SessionProperties;

    const auto stored = readText (selectedVersionId);
    const auto chosen = versionChooser.chosenId();

    if (chosen.has_value() && *chosen != stored)
    {
        // The parent comes from the chooser here, whereas fillTracks() below takes it from the
        // session.
        const auto projectId = projectChooser.chosenId().value_or (juce::String());
        std::optional<juce::String> title;

        {
            const auto document = catalogue.snapshot();
            title = titleOf (versionsOf (*document, projectId), *chosen);
        }

        writeText (selectedVersionId, *chosen);

        if (title.has_value())
            writeText (selectedVersionTitle, *title);
    }
    else if (stored.isEmpty())
    {
        // The project stays chosen; only what lies below it is emptied.
        for (const auto& name : { selectedVersionId, selectedTrackId, selectedVersionTitle, selectedTrackTitle })
            writeText (name, {});

        trackChooser.clear (juce::sendNotificationAsync);
        pictures.clear();
    }

    fillTracks();
    repaint();
}

void TrackSelectorsComponent::trackChosen()
{
    using namespace SessionProperties;

    const auto stored = readText (selectedTrackId);
    const auto chosen = trackChooser.chosenId();

    // When a restored session's "t1" is selected again by a refill, chosen and stored are equal,
    // so the host is not told of a change and the recorded user stays as it was.
    if (chosen.has_value() && *chosen != stored)
    {
        const auto projectId = projectChooser.chosenId().value_or (juce::String());
        const auto versionId = versionChooser.chosenId().value_or (juce::String());
        std::optional<juce::String> title;
        juce::String boundAccountId, boundUserId, boundEmail;

        {
            const auto document = catalogue.snapshot();
            title = titleOf (tracksOf (*document, projectId, versionId), *chosen);

            // An identity member of another type than text is recorded as empty rather than
            // as a text the user sync would never match.
            const auto userData = account.copyUserData();
            // Refers into the local copy of the user data, so the three texts are copied into
            // strings before the block ends.
            const auto& user = read (userData, "user");
            boundAccountId = JsonMembers::text (read (user, "account_id")).value_or (juce::String());
            boundUserId = JsonMembers::text (read (user, "id")).value_or (juce::String());
            boundEmail = JsonMembers::text (read (user, "email")).value_or (juce::String());
        }

        // Tell the host first, so that it saves the new binding with the session.
        binding.markSessionChanged();
        writeText (selectedTrackId, *chosen);

        if (title.has_value())
        {
            writeText (selectedTrackTitle, *title);
            writeText (userAccountId, boundAccountId);
            writeText (userId, boundUserId);
            writeText (userEmail, boundEmail);
        }
    }
    else if (stored.isEmpty())
    {
        writeText (selectedTrackId, {});
        writeText (selectedTrackTitle, {});
        pictures.clear();
    }

    // The new pictures arrive in the background; what the session holds shows at once.
    pictures.refresh();
    repaint();
}

//==============================================================================
void TrackSelectorsComponent::openCreateTrackDialog()
{
    showChild (*this, titleDialog);
    titleDialog.toFront (false);
    // Placed at each opening, because resized() does not lay the dialog out. Centred at the top: a
    // width of 500 gives x = 250 - 150 = 100.
    titleDialog.setBounds (getWidth() / 2 - dialogWidth / 2, 0, dialogWidth, dialogHeight);
    titleDialog.setHeadingText ("New track");

    // Without a host track name the title typed last time is offered again.
    if (binding.hostTrackName.isNotEmpty())
        titleDialog.setInputText (binding.hostTrackName);

    // Only a refusal is handled here, by showing its text in the dialog.
    titleDialog.onSubmit = [this] (const juce::String& title) {
        if (const auto outcome = trackCreator.create (title); outcome != TrackCreator::TrackCreation::possible)
            titleDialog.refuse (refusalText (outcome));
    };
}

juce::String TrackSelectorsComponent::refusalText (TrackCreator::TrackCreation outcome)
{
    using TrackCreation = TrackCreator::TrackCreation;

    // There is no default case, so compilers can warn when a new outcome lacks a text.
    switch (outcome)
    {
        case TrackCreation::notLoggedIn: return "Log in to create a track.";
        case TrackCreation::anotherUsersTrack: return "Read-only: another user's track.";
        case TrackCreation::noTitle: return "Type a title first.";
        case TrackCreation::noVersionChosen: return "Choose a project and a version first.";
        case TrackCreation::alreadyCreating: return "A track is being created.";
        case TrackCreation::possible: break;
    }

    return {};
}

//==============================================================================
void TrackSelectorsComponent::showState()
{
    for (auto* chooser : { &projectChooser, &versionChooser, &trackChooser })
        showChild (*this, *chooser);

    const auto readOnly = account.isReadOnly();

    // Read-only choosers are disabled rather than hidden, so the bound project, version and track
    // can still be read.
    for (auto* chooser : { &projectChooser, &versionChooser, &trackChooser })
        chooser->setEnabled (! readOnly);

    if (readOnly)
        createTrackButton.setVisible (false);
    else
        showChild (*this, createTrackButton);
}

void TrackSelectorsComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    g.setFont (juce::Font (captionFontHeight, juce::Font::plain));
    g.setColour (juce::Colours::white);
    g.drawText (projectCaption, margin, captionTop, captionWidth, captionHeight, juce::Justification::left, true);
    // Uses the same offset from the right edge as the version chooser, which keeps the caption
    // above it at any width.
    g.drawText (versionCaption, width - versionColumnOffset, captionTop, captionWidth, captionHeight, juce::Justification::left, true);
    g.drawText (trackCaption, margin, trackCaptionTop, captionWidth, captionHeight, juce::Justification::left, true);
}

void TrackSelectorsComponent::resized()
{
    const auto width = getWidth();
    // At a width of 600 this chooser is 600 - 240 - 20 = 340 wide and spans 10 to 350; the version
    // chooser spans 360 to 590. At 260 or less, no width is left for the projects.
    projectChooser.setBounds (margin, chooserTop, width - versionColumnOffset - 2 * margin, chooserHeight);
    versionChooser.setBounds (width - versionColumnOffset, chooserTop, versionChooserWidth, chooserHeight);
    // At a width of 600 the button spans 570 to 590, ending level with the choosers' right edge,
    // on the row of the track caption.
    createTrackButton.setBounds (width - createButtonOffset, createButtonTop, createButtonSize, createButtonSize);
    trackChooser.setBounds (margin, trackChooserTop, width - 2 * margin, chooserHeight);
}
