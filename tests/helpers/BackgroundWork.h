#pragma once

#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

/** Runs everything already posted to the message thread. */
inline void drainMessages()
{
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return *reached; }));
}

/** Waits until every job of the processor (syncs, picture downloads, the user's requests) has
    run and what they handed to the message thread has been applied. Work already posted to the
    message thread (a chooser's change, say) runs first, and may start more. */
inline void finishBackgroundWork (VolsnapPluginAudioProcessor& processor)
{
    drainMessages();

    // A job posts what it hands over before it leaves the pool, so once the pool is empty, one
    // more drain applies it; what that applies may start more work.
    for (;;)
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return hasNoBackgroundWork (processor); }));
        drainMessages();

        if (hasNoBackgroundWork (processor))
            return;
    }
}

/** Rebuilds the picture model and waits until its files have arrived. */
inline void refreshPicturesAndWait (VolsnapPluginAudioProcessor& processor)
{
    processor.refreshPictures();
    finishBackgroundWork (processor);
}
