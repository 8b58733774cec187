#include <gtest/gtest.h>

#include "LoggedInSession.h"
#include "PluginEditorWindow.h"
#include "ScreenPixels.h"
#include "helpers/MessageLoop.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

using namespace Steinberg;

namespace
{
    constexpr int settleMs = 300;
    constexpr int callLimitMs = 15000;

    // The footer's background, which only the plug-in draws (the host's part of the window is black).
    const juce::Colour footerColour (0xff121212);

    /** Hands the component a session chunk as a host does that calls the plug-in's VST3
        interfaces itself; Ardour and other Linux hosts do so from threads of their own.
        (JUCE's own AudioPluginInstance::setStateInformation must not be called from another
        thread: it holds the host's message manager lock, blocking the very thread that runs
        the plug-in's messages while its editor is attached, and the plug-in waits for that
        thread, so the two would wait for each other for ever.) */
    tresult setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
    {
        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = static_cast<Vst::IComponent*> (client.getIComponentPtr());
            }

            Vst::IComponent* component = nullptr;
        } finder;

        instance.getExtensions (finder);
        auto* component = finder.component;

        if (component == nullptr)
            return kResultFalse;

        const auto size = static_cast<TSize> (chunk.getSize());
        IPtr<IBStream> stream (new MemoryStream (const_cast<void*> (chunk.getData()), size), false);
        return component->setState (stream);
    }

    /** Runs the call on a thread of its own while this thread keeps the message loop going:
        with the editor attached, the plug-in's messages are run by this thread, through the
        run loop the host gave the editor. A call that never returns ends the whole run, as
        its thread can neither be joined nor left running into the next test. */
    void callFromAnotherThread (const std::function<void()>& call)
    {
        std::atomic<bool> returned { false };
        std::thread caller ([&] {
            call();
            returned = true;
        });

        if (! pumpMessagesUntil ([&] { return returned.load(); }, callLimitMs))
        {
            std::fputs ("The call from another thread did not return: host and plug-in wait for each other.\n", stderr);
            std::abort();
        }

        caller.join();
    }

    int countOf (const std::vector<juce::Colour>& colours, juce::Colour colour)
    {
        return static_cast<int> (std::count (colours.begin(), colours.end(), colour));
    }
}

TEST (HostedStateFromAnotherThread, IsAppliedWhileTheEditorIsOpenAndTheEditorGoesOn)
{
    LoggedInSession session;
    auto window = std::make_unique<PluginEditorWindow> (session.instance());
    auto* editor = window->editor();
    ASSERT_NE (editor, nullptr);
    pumpMessagesFor (settleMs);

    const auto neighbour = LoggedInSession::neighbourTrack (session.boundTrack());
    tresult result = kResultFalse;
    const auto neighbourSession = LoggedInSession::boundTo (neighbour);
    callFromAnotherThread ([&] { result = setComponentState (session.instance(), neighbourSession); });
    EXPECT_EQ (result, kResultOk);

    const auto saved = session.savedSession();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("selectedProjectId"), juce::String (neighbour.projectId));
    EXPECT_EQ (saved->getStringAttribute ("selectedVersionId"), juce::String (neighbour.versionId));
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId"), juce::String (neighbour.trackId));
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackTitle"), "Track " + juce::String (neighbour.trackId));

    // The editor still follows the host: grown, it lays itself out and paints the new corner,
    // where the footer now lies.
    const auto before = editor->getLocalBounds();
    constexpr int growth = 120;
    editor->setSize (before.getWidth() + growth, before.getHeight() + growth);
    editor->repaint();

    ASSERT_EQ (editor->getWidth(), before.getWidth() + growth);
    auto newCorner = editor->getLocalBounds().removeFromBottom (growth / 2).removeFromRight (growth / 2);
    const auto cornerEdge = newCorner.removeFromBottom (4);

    // Looked at until painted: how soon the server shows it is the machine's (a sanitizer
    // build paints many times slower).
    std::vector<juce::Colour> corner;
    pumpMessagesUntil ([&] {
        corner = ScreenPixels::read (*editor, cornerEdge);
        return countOf (corner, footerColour) > 0;
    });
    ASSERT_FALSE (corner.empty());
    EXPECT_GT (countOf (corner, footerColour), 0);

    window.reset();
    EXPECT_EQ (session.instance().getActiveEditor(), nullptr);
}
