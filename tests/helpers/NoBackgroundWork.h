#pragma once

#include "plugin/VolsnapPluginAudioProcessor.h"

/** Whether the processor has no job queued or running and no rebuild waiting for files. */
inline bool hasNoBackgroundWork (VolsnapPluginAudioProcessor& processor)
{
    return processor.syncPool.getNumJobs() == 0 && processor.picturePool.getNumJobs() == 0
           && processor.requestPool.getNumJobs() == 0 && ! processor.isRefreshingPictures() && ! processor.isWritingLogin();
}
