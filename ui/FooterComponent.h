#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/StateRefresh.h"
#include "ui/StateView.h"

class AccountSession;
class ProjectCatalogue;
class SessionBinding;
class SyncScheduler;

/**
    The bar at the bottom of the editor: "Sync now" (when this user may sync), the time of
    the last sync (or why syncing waits), the version, and a button that opens the
    plug-in's download page.
*/
class FooterComponent : public juce::Component,
                        public StateView,
                        private juce::ValueTree::Listener
{
public:
    static constexpr int height = 25;

    /** The editor's resize corner (JUCE's, this many pixels square) lies over the footer's
        right end: the download button keeps clear of it, so that it can be seen and clicked. */
    static constexpr int resizeCornerRoom = 18;

    FooterComponent (AccountSession&, ProjectCatalogue&, SyncScheduler&, SessionBinding&);
    ~FooterComponent() override;

    /** Offers "Sync now" when this user may sync, and says when the last sync was or why syncing waits. */
    void showState() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The service's page that offers the plug-in for download. */
    static juce::URL downloadPageUrl();

    /** "Last sync: " and the time in local time, or empty when this instance never synced. */
    static juce::String lastSyncText (juce::Time lastSync);

    /** Says why "Sync now" fetches no projects while the host plays or records. */
    static const juce::String pausedText;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    bool maySync() const;
    juce::Time lastSyncTime() const;
    bool isSyncPaused() const;

    AccountSession& account;
    ProjectCatalogue& catalogue;
    SyncScheduler& scheduler;
    SessionBinding& binding;
    juce::DrawableButton syncButton { "syncButton", juce::DrawableButton::ImageFitted };
    juce::DrawableButton downloadButton { "pluginDownloadButton", juce::DrawableButton::ImageFitted };
    juce::Label lastSyncLabel;
    juce::Label versionLabel;

    StateRefresh stateRefresh { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};
