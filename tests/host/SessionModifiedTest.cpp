#include <gtest/gtest.h>

#include "LoggedInSession.h"
#include "PluginEditorWindow.h"
#include "helpers/MessageLoop.h"

#include <atomic>

namespace
{
    /** What the host hears from the plug-in: JUCE's hosting turns a VST3 plug-in's "set
        dirty" into a change of non-parameter state. */
    struct HostChangeRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                toldModified = true;
        }

        std::atomic<bool> toldModified { false };
    };
} // namespace

/*  A bound session whose pictures the open editor fetches and archives: the plug-in's own
    state changed without any parameter, and the host must learn of it, or a user who closes
    the project without saving loses the archive. */
TEST (HostedSessionModified, ThePluginsOwnStateChangeMarksTheSessionModified)
{
    LoggedInSession session;
    HostChangeRecorder host;
    session.instance().addListener (&host);

    {
        PluginEditorWindow window (session.instance());
        ASSERT_NE (window.editor(), nullptr);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return host.toldModified.load(); }))
            << "the plug-in archived the track's pictures, but the host was never told its session changed";
    }

    session.instance().removeListener (&host);

    // The change the host was told of is the one it saves.
    const auto saved = session.savedSession();
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasAttribute ("base64:positions"));
}
