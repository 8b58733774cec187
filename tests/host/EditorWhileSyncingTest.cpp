#include <gtest/gtest.h>

#include "LoggedInSession.h"
#include "PluginEditorWindow.h"
#include "SavedArchive.h"
#include "helpers/MessageLoop.h"

#include <algorithm>

namespace
{
    constexpr int editorCycles = 50;

    // A fresh login reaches the instance through its settings watcher every few cycles,
    // each time at another point of the open and close rhythm.
    constexpr int cyclesPerLogin = 10;
    constexpr int firstLoginCycle = 3;

    constexpr int openEditorMs = 120;
    constexpr int closedEditorMs = 30;

    // Held back long enough for the construction's syncs to publish while editors come and go.
    constexpr int answerDelayMs = 250;

    bool sawUserRequestWith (ReferenceService& service, const std::string& token)
    {
        const auto requests = service.requestsTo ("GET", "/api/v1/me");
        return std::any_of (requests.begin(), requests.end(), [&] (const ReferenceService::RecordedRequest& request) { return request.header ("Authorization") == "Bearer " + token; });
    }
}

/*  While an editor is attached, JUCE's host hands the plug-in's view a run loop (IRunLoop,
    through its IPlugFrame): the plug-in's wrapper then stops the message thread of its own
    and registers its event sources with the host, so this thread runs the plug-in's timer
    ticks, posted refreshes and watcher notifications whenever it runs the message loop.
    When the view is gone the wrapper starts its own message thread again. So every cycle
    moves the plug-in's message handling between the two threads, while the sync thread
    goes on publishing. */
TEST (HostedEditorWhileSyncing, OpensAndClosesFiftyTimesWhileTheSyncsPublish)
{
    LoggedInSession session (answerDelayMs);
    ASSERT_NE (&session.instance(), nullptr);

    std::vector<std::string> renewedLogins;

    for (int cycle = 0; cycle < editorCycles; ++cycle)
    {
        {
            PluginEditorWindow window (session.instance());
            ASSERT_NE (window.editor(), nullptr) << "cycle " << cycle;
            ASSERT_TRUE (window.isShowing());
            EXPECT_EQ (session.instance().getActiveEditor(), window.editor());
            EXPECT_GT (window.editor()->getWidth(), 10);

            pumpMessagesFor (openEditorMs);
        }

        EXPECT_EQ (session.instance().getActiveEditor(), nullptr);

        if (cycle % cyclesPerLogin == firstLoginCycle)
            renewedLogins.push_back (session.renewLogin());

        pumpMessagesFor (closedEditorMs);
    }

    // Checked as the cycles end: every sync below ran and published while editors came and went.
    auto& service = session.service();
    EXPECT_GE (service.requestsTo ("GET", "/api/v1/projects").size(), 1u);

    for (const auto& token : renewedLogins)
        EXPECT_TRUE (sawUserRequestWith (service, token)) << "no user sync with a token stored during the cycles";

    // The projects sync's catalogue reached an editor, which fetched the bound track's
    // pictures and stored them in the session.
    // The pictures arrive in the background: the archive is written once the last has arrived.
    std::unique_ptr<juce::XmlElement> saved;
    pumpMessagesUntil ([&] {
        saved = session.savedSession();
        return saved != nullptr && SavedArchive::read (*saved, "pictures").getSize() > 0;
    });
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId"), juce::String (session.boundTrack().trackId));
    EXPECT_EQ (SavedArchive::read (*saved, "positions"), SavedArchive::encodedOrder ({ "pic-1001", "pic-1002", "pic-1003" }));
    EXPECT_GT (SavedArchive::read (*saved, "pictures").getSize(), 0u);
}
