#include <gtest/gtest.h>

#include "plugin/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

TEST (SessionState, StartsEmptyWithTheStatusTemplate)
{
    VolsnapPluginAudioProcessor processor;

    EXPECT_EQ (processor.valueTreeState.state.getType().toString(), "savedParams");
    EXPECT_EQ (processor.valueTreeState.state.getNumProperties(), 0);
    EXPECT_EQ (processor.sessionStatus["status"]["internet"], true);
    EXPECT_EQ (processor.sessionStatus["status"]["logged"], false);
}
