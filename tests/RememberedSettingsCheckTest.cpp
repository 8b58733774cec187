#include <gtest/gtest.h>

#include "plugin/RememberedSettingsCheck.h"

// The settings file is checked at every sync of every instance; reading it is left for when
// it changed.

namespace
{
    const std::string safeText = R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES/>)";

    /** Bytes that are no UTF-8, as long as safeText, so that only the content tells them apart. */
    std::string unsafeTextOfTheSameSize() { return std::string (safeText.size(), '\xff'); }

    void write (const juce::File& file, const std::string& text) { file.replaceWithData (text.data(), text.size()); }
} // namespace

TEST (RememberedSettingsCheck, ReadsTheFileAgainWhenItChangedOrWasForgotten)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Volsnap.ini");
    const juce::Time someTime (2026, 0, 1, 12, 0);

    RememberedSettingsCheck check;

    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool expectedSafe;
    };

    const Step steps[] = {
        { "missing", [] {}, true },
        { "written", [&] { write (file, safeText); file.setLastModificationTime (someTime); }, true },
        { "rewritten, larger and unsafe", [&] { write (file, safeText + "\xff"); }, false },
        { "unchanged", [] {}, false },
        { "safe again", [&] { write (file, safeText); file.setLastModificationTime (someTime); }, true },
        // Same size and time: the verdict stands until the owner forgets it (as when the
        // settings folder's watcher reports a change).
        { "same size and time, other content",
          [&] { write (file, unsafeTextOfTheSameSize()); file.setLastModificationTime (someTime); }, true },
        { "forgotten", [&] { check.forget(); }, false },
        { "deleted", [&] { file.deleteFile(); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        EXPECT_EQ (check.isSafeToRead (file), step.expectedSafe);
    }

    folder.deleteRecursively();
}
