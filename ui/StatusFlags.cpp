#include "ui/StatusFlags.h"

#include "plugin/VolsnapPluginAudioProcessor.h"

StatusFlags::StatusFlags (VolsnapPluginAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.dataLock);
    const auto& document = processor.sessionStatus;

    if (const auto found = document.find ("status"); found != document.end() && found->is_object())
        status = *found;
}

bool StatusFlags::isTrue (const char* flag) const { return holds (flag, true); }

bool StatusFlags::isFalse (const char* flag) const { return holds (flag, false); }

bool StatusFlags::holds (const char* flag, bool value) const
{
    if (! status.is_object())
        return false;

    const auto found = status.find (flag);
    return found != status.end() && found->is_boolean() && found->get<bool>() == value;
}
