/*
 * Checks that a folder watcher reports the changes of its own folders, on the message thread,
 * merged and without leftovers from earlier watchers. Tests change real files in a temporary
 * folder, pump the message loop until a recording listener has the expected report, and then
 * examine what was delivered. To show that something was not reported, they write one more file
 * last and wait for that one before they look. The parameterised tests run once for each kind of
 * event source, while the plain ones cover the Linux descriptor and event parsing, the polling
 * thread and the reading of UTF-16 names.
 */
#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "plugin/FolderPollingThread.h"
#include "plugin/FolderWatcher.h"
#include "net/Utf16Text.h"

#if JUCE_LINUX
 #include "plugin/InotifyFolderEventSource.h"
 #include <sys/inotify.h>
#endif

#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
    using Kind = FolderEventSource::Kind;

    /** Records what a watcher reports, one delivery after the other. */
    struct RecordingListener : public FolderWatcher::Listener
    {
        // Stores a report twice: in the flat list, which the waiting conditions search, and in the
        // delivery still being collected.
        void fileChanged (const juce::File& file, FolderChange change) override
        {
            // The |= keeps the flag set once a call has come from the wrong thread; later correct
            // calls do not clear it.
            calledOffMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            currentDelivery.push_back ({ file.getFileName(), change });
            all.push_back ({ file.getFileName(), change });
        }

        // Marks the end of a delivery. Reports for a.ini and b.ini followed by this call make one
        // delivery of two; a report after it starts the next.
        void folderChanged (const juce::File&) override
        {
            deliveries.push_back (currentDelivery);
            currentDelivery.clear();
        }

        bool saw (const juce::String& name) const
        {
            return std::any_of (all.begin(), all.end(), [&] (const auto& r) { return r.first == name; });
        }

        // Needs the name and the kind of change to match, for files that are reported more than
        // once with different changes.
        bool saw (const juce::String& name, FolderChange change) const
        {
            return std::find (all.begin(), all.end(), std::make_pair (name, change)) != all.end();
        }

        // Counts over all deliveries, so a file reported in two deliveries counts twice even
        // though each delivery holds it once.
        int count (const juce::String& name) const
        {
            return (int) std::count_if (all.begin(), all.end(), [&] (const auto& r) { return r.first == name; });
        }

        using Report = std::pair<juce::String, FolderChange>;
        // A report is in all at once, but reaches deliveries only when folderChanged closes its
        // group. There is no lock because the test reads these lists on the message thread, where
        // the calls are expected too.
        std::vector<Report> all, currentDelivery;
        std::vector<std::vector<Report>> deliveries;
        bool calledOffMessageThread = false;
    };

    /** Every test runs with the platform's own source and with the polling one, which
        platforms without a native source use. */
    class FolderWatcherTest : public testing::TestWithParam<FolderEventSource::Kind>
    {
    protected:
        bool polls() const { return GetParam() == FolderEventSource::Kind::polling; }

        // Runs after the test's body has ended, so the watchers declared there are gone before
        // their folders are deleted.
        void TearDown() override { root.deleteRecursively(); }

        // createDirectory also creates missing parents, so the first call brings root itself into
        // being.
        juce::File makeFolder (const juce::String& name)
        {
            auto folder = root.getChildFile (name);
            folder.createDirectory();
            return folder;
        }

        // createTempFile only chooses an unused name and creates nothing. Each test has its own
        // fixture and therefore its own root.
        const juce::File root { juce::File::createTempFile ("volsnap-watch") };
    };
}

INSTANTIATE_TEST_SUITE_P (EachSource,
                          FolderWatcherTest,
                          testing::Values (Kind::native, Kind::polling),
                          [] (const auto& info) { return info.param == Kind::native ? "native" : "polling"; });

TEST_P (FolderWatcherTest, ReportsEachChangedFileOnTheMessageThread)
{
    const auto folder = makeFolder ("watched");
    FolderWatcher watcher { GetParam() };
    RecordingListener listener;
    ASSERT_TRUE (watcher.addFolder (folder));
    watcher.addListener (&listener);

    // replaceWithText writes a temporary file and then moves it over the target, so other names
    // may be reported as well. That is why the tests look for particular names instead of
    // comparing whole lists.
    folder.getChildFile ("a.ini").replaceWithText ("1");
    folder.getChildFile ("b.ini").replaceWithText ("2");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("a.ini") && listener.saw ("b.ini"); }));
    EXPECT_FALSE (listener.calledOffMessageThread);
    EXPECT_TRUE (watcher.isWatching (folder));
}

TEST_P (FolderWatcherTest, MergesRepeatedChangesOfOneFileWithinADelivery)
{
    const auto folder = makeFolder ("watched");
    FolderWatcher watcher { GetParam() };
    RecordingListener listener;
    watcher.addFolder (folder);
    watcher.addListener (&listener);

    constexpr int writes = 20;

    for (int i = 0; i < writes; ++i)
        folder.getChildFile ("busy.ini").replaceWithText (juce::String (i));

    // An end marker: it is written after the twenty changes, so once it is reported the earlier
    // ones have had their turn.
    folder.getChildFile ("last.ini").replaceWithText ("done");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("last.ini"); }));

    // Twenty separate reports would mean that nothing was merged. The exact number depends on
    // timing, so only the upper bound is checked; the loop below demands that a name occurs
    // exactly once within a delivery.
    EXPECT_LT (listener.count ("busy.ini"), writes);

    for (const auto& delivery : listener.deliveries)
        for (const auto& report : delivery)
            EXPECT_EQ (std::count_if (delivery.begin(),
                                      delivery.end(),
                                      [&] (const auto& r) { return r.first == report.first; }),
                       1)
                << report.first;
}

TEST_P (FolderWatcherTest, ReportsRenamesAndDeletions)
{
    const auto folder = makeFolder ("watched");
    const auto original = folder.getChildFile ("old.ini");
    // Written before the watcher exists, so a report about old.ini can only come from the rename.
    original.replaceWithText ("x");

    FolderWatcher watcher { GetParam() };
    RecordingListener listener;
    watcher.addFolder (folder);
    watcher.addListener (&listener);

    ASSERT_TRUE (original.moveFileTo (folder.getChildFile ("new.ini")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("new.ini") && listener.saw ("old.ini"); }));

    // Polling only sees that one name went and another came.
    EXPECT_TRUE (listener.saw ("old.ini", polls() ? FolderChange::deleted : FolderChange::renamedOldName));
    EXPECT_TRUE (listener.saw ("new.ini", polls() ? FolderChange::created : FolderChange::renamedNewName));

    ASSERT_TRUE (folder.getChildFile ("new.ini").deleteFile());
    // The kind of change is part of the condition because new.ini was already reported for the
    // rename; a check of the name alone would be true at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("new.ini", FolderChange::deleted); }));
}

TEST_P (FolderWatcherTest, IgnoresOtherFoldersAndFoldersThatDidNotExistWhenAdded)
{
    const auto watched = makeFolder ("watched");
    const auto other = makeFolder ("other");
    // Only a path at this point: it must not exist when it is passed to addFolder.
    const auto later = root.getChildFile ("later");

    FolderWatcher watcher { GetParam() };
    RecordingListener listener;
    watcher.addFolder (watched);
    EXPECT_FALSE (watcher.addFolder (later));
    EXPECT_FALSE (watcher.isWatching (later));
    watcher.addListener (&listener);

    // Creating the folder afterwards must not start a watch that addFolder has refused.
    later.createDirectory();
    later.getChildFile ("late.ini").replaceWithText ("x");
    other.getChildFile ("elsewhere.ini").replaceWithText ("x");
    // Written last, so that its arrival shows the watcher works and that reports of the two
    // earlier files would have had time to come.
    watched.getChildFile ("sentinel.ini").replaceWithText ("x");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("sentinel.ini"); }));
    EXPECT_FALSE (listener.saw ("late.ini"));
    EXPECT_FALSE (listener.saw ("elsewhere.ini"));
}

TEST_P (FolderWatcherTest, AListenerAddedTwiceHearsEachChangeOnce)
{
    const auto folder = makeFolder ("watched");
    FolderWatcher watcher { GetParam() };
    RecordingListener listener;
    watcher.addFolder (folder);
    watcher.addListener (&listener);
    watcher.addListener (&listener);

    folder.getChildFile ("one.ini").replaceWithText ("x");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("one.ini"); }));
    // Leaves time for a second call that might follow the first one.
    pumpMessagesFor (50);

    // Counted per delivery, not in total, because one write can cause several events that end up
    // in separate deliveries. A listener registered twice would put the name into the same
    // delivery twice.
    for (const auto& delivery : listener.deliveries)
        EXPECT_LE (std::count_if (delivery.begin(), delivery.end(), [] (const auto& r) { return r.first == "one.ini"; }), 1);
}

TEST_P (FolderWatcherTest, ARemovedListenerOrADestroyedWatcherReportsNothingMore)
{
    const auto folder = makeFolder ("watched");
    // Declared outside the watcher's scope so that both can still be examined, and could still be
    // called by a stray delivery, after the watcher has gone.
    RecordingListener kept, removed;

    {
        FolderWatcher watcher { GetParam() };
        watcher.addFolder (folder);
        watcher.addListener (&kept);
        watcher.addListener (&removed);
        watcher.removeListener (&removed);

        folder.getChildFile ("first.ini").replaceWithText ("x");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return kept.saw ("first.ini"); }));

        // Changes still waiting for the message thread when the watcher goes.
        folder.getChildFile ("pending.ini").replaceWithText ("x");
        // Sleeps instead of pumping: the source's thread gets time to notice the change, but the
        // message thread cannot deliver it before the watcher is destroyed.
        juce::Thread::sleep (50);
    }

    // A delivery left in the queue would run now. The kept listener was not removed, so the
    // watcher's destruction alone has to hold it back.
    pumpMessagesFor (100);
    EXPECT_TRUE (removed.all.empty());
    EXPECT_FALSE (kept.saw ("pending.ini"));
}

TEST_P (FolderWatcherTest, AWatcherMadeAfterAnotherWentReportsOnlyItsOwnFolderFromItsStart)
{
    const auto earlier = makeFolder ("earlier");
    const auto later = makeFolder ("later");

    {
        FolderWatcher gone { GetParam() };
        RecordingListener listener;
        ASSERT_TRUE (gone.addFolder (earlier));
        gone.addListener (&listener);
        earlier.getChildFile ("seen.ini").replaceWithText ("x");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("seen.ini"); }));

        // A change nobody will have heard of by the time the watcher goes.
        earlier.getChildFile ("unheard.ini").replaceWithText ("x");
    }

    // While nobody watches.
    earlier.getChildFile ("meanwhile.ini").replaceWithText ("x");

    // Created after the changes above and given only the later folder, so events left over from
    // the first watcher must not reach it even if both use the same underlying source.
    FolderWatcher watcher { GetParam() };
    RecordingListener listener;
    ASSERT_TRUE (watcher.addFolder (later));
    watcher.addListener (&listener);

    // This one is written while the new watcher runs, so it tests the folder filter; the three
    // names before it test for leftovers.
    earlier.getChildFile ("elsewhere.ini").replaceWithText ("x");
    later.getChildFile ("sentinel.ini").replaceWithText ("x");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("sentinel.ini"); }));
    pumpMessagesFor (50);

    for (const auto* name : { "seen.ini", "unheard.ini", "meanwhile.ini", "elsewhere.ini" })
        EXPECT_FALSE (listener.saw (name)) << name;
}

#if JUCE_LINUX
TEST (InotifyFolderEventSource, AWatcherThatGoesLeavesItsDescriptorOpenForTheNext)
{
    // Closing an inotify descriptor waits for the kernel to let its watches go; the last
    // instance's watcher goes on the host's message thread.
    auto inotifyDescriptors = [] {
        // Each entry in /proc/self/fd is a link that describes an open descriptor, and for inotify
        // instances the link's target contains that word.
        int count = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFiles))
            count += entry.getFile().getLinkedTarget().getFullPathName().contains ("inotify") ? 1 : 0;

        return count;
    };

    // A plain TEST has no fixture, so this one makes its own folder and deletes it at the end.
    const auto folder = juce::File::createTempFile ("volsnap-watch");
    ASSERT_TRUE (folder.createDirectory());
    int whileWatching = 0;

    for (int watcher = 0; watcher < 3; ++watcher)
    {
        FolderWatcher native { Kind::native };
        ASSERT_TRUE (native.addFolder (folder));

        // The first watcher sets the baseline, so inotify descriptors opened elsewhere in the
        // process do not disturb the comparison. The second and third must not raise the count,
        // which shows that they reuse the descriptor.
        if (watcher == 0)
            whileWatching = inotifyDescriptors();

        EXPECT_EQ (inotifyDescriptors(), whileWatching) << "watcher " << watcher;
    }

    // With no watcher left, the count is still the same: the descriptor has neither been closed
    // nor doubled.
    EXPECT_EQ (inotifyDescriptors(), whileWatching);
    folder.deleteRecursively();
}
#endif

TEST_P (FolderWatcherTest, PollsOnlyWhileAPollingWatcherExists)
{
    const auto folder = makeFolder ("watched");
    // The thread is shared by the whole process, so one left running by an earlier test would make
    // the checks below meaningless.
    ASSERT_FALSE (FolderPollingThread::isRunning());

    {
        // Two watchers, so that the thread has to serve both and stop once neither is left.
        FolderWatcher first { GetParam() }, second { GetParam() };
        ASSERT_TRUE (first.addFolder (folder));
        ASSERT_TRUE (second.addFolder (folder));

        // Linux and Windows have native sources: only the explicit choice polls there.
        EXPECT_EQ (FolderPollingThread::isRunning(), polls());
    }

    EXPECT_FALSE (FolderPollingThread::isRunning());
}

TEST (FolderPollingThread, APollThatThrowsStopsNeitherTheThreadNorTheOtherPolls)
{
    /** A poll that fails the way a folder that cannot be read to its end may. */
    struct ThrowingClient : public FolderPollingThread::Client
    {
        // Registered in the constructor's body, when the counter is already initialised, and
        // removed in the destructor's body, while it still exists, because poll may be called from
        // the polling thread in between.
        ThrowingClient() { FolderPollingThread::add (*this); }
        ~ThrowingClient() override { FolderPollingThread::remove (*this); }

        void poll() override
        {
            // Counted before the throw, so the failed polls are the ones the test sees.
            ++polls;
            throw std::runtime_error ("the folder went while it was read");
        }

        // Atomic because the polling thread raises it while the message thread reads it.
        std::atomic<int> polls { 0 };
    };

    const auto root = juce::File::createTempFile ("volsnap-watch");
    const auto folder = root.getChildFile ("watched");
    folder.createDirectory();

    {
        ThrowingClient throwing;
        FolderWatcher watcher { Kind::polling };
        RecordingListener listener;
        watcher.addListener (&listener);
        ASSERT_TRUE (watcher.addFolder (folder));

        // Waits for a first exception before the file is written, so the report has to come from a
        // thread that has already been through one.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return throwing.polls > 0; }));
        folder.getChildFile ("written.ini").replaceWithText ("1");

        // More than one poll shows that the throwing client is still called after its failure, and
        // the report shows that the other client is too.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.saw ("written.ini") && throwing.polls > 1; }));
        watcher.removeListener (&listener);
    }

    root.deleteRecursively();
}

//==============================================================================
TEST (Utf16Text, ReadsAFileNameWithinItsLengthWhateverItsLastUnit)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint16> units;
        juce::String expected;
    };

    // The code point that the pair 0xd83c, 0xdfb5 encodes: 0x10000 + 0x3c * 0x400 + 0x3b5 =
    // 0x1f3b5.
    const auto note = juce::String::charToString (0x1f3b5);
    // The Unicode replacement character, expected wherever a surrogate has no partner. The unit
    // next to it must survive: 0xd83c followed by 'c' gives the replacement and then "c".
    const auto replaced = juce::String::charToString (0xfffd);

    for (const auto& check : { Case { "plain", { 'a', 'b' }, "ab" },
                               Case { "a surrogate pair", { 'a', 0xd83c, 0xdfb5 }, "a" + note },
                               Case { "a high surrogate last", { 'a', 0xd83c }, "a" + replaced },
                               Case { "a low surrogate alone", { 0xdfb5, 'b' }, replaced + "b" },
                               Case { "a high surrogate before a plain unit", { 0xd83c, 'c' }, replaced + "c" } })
    {
        // The unit behind the name would complete a pair: it must not be read.
        auto units = check.units;
        units.push_back (0xdfb5);
        // Passes the length without the added unit. For 'a', 0xd83c a reader that went one unit
        // too far would return the complete pair instead of the replacement.
        EXPECT_EQ (Utf16Text::fromUnits (units.data(), check.units.size()), check.expected) << check.name;
    }
}

#if JUCE_LINUX
TEST (InotifyFolderEventSource, AnOverflowOfTheKernelsQueueReportsTheFolderAsUpdatedAndAnotherWatchsEventsNothing)
{
    constexpr size_t nameBytes = 16;
    constexpr int watch = 3, formerWatch = 2;
    // Room for four event headers and two padded names: with 16-byte headers that is 4 * 16 + 2 *
    // 16 = 96 bytes. The alignment is needed because the events are accessed in place, and the
    // zeroes serve as the names' padding.
    alignas (inotify_event) char buffer[4 * sizeof (inotify_event) + 2 * nameBytes] {};
    size_t offset = 0;

    // Appends one event the way the kernel lays it out: a header, then len bytes of name with its
    // padding. A name must fit in 16 bytes with its terminator; "Volsnap.ini" takes 12.
    auto add = [&] (int wd, uint32_t mask, const char* name) {
        auto* event = reinterpret_cast<inotify_event*> (buffer + offset);
        event->wd = wd;
        event->mask = mask;
        event->len = name != nullptr ? nameBytes : 0;

        if (name != nullptr)
            std::strcpy (event->name, name);

        // Moves past the header and the padded name, so the four events end at 32, 48, 80 and 96.
        offset += sizeof (inotify_event) + event->len;
    };

    // What a former source's watch left on a reused descriptor: a change and its removal.
    add (formerWatch, IN_CLOSE_WRITE, "former.ini");
    // For the current watch this event would mean that the watch has ended. Here it belongs to the
    // former one, so reportEvents must still return true.
    add (formerWatch, IN_IGNORED, nullptr);
    add (watch, IN_CLOSE_WRITE, "Volsnap.ini");
    // The kernel reports an overflow with a watch descriptor of -1, so a filter that only let the
    // current watch's events through would lose it.
    add (-1, IN_Q_OVERFLOW, nullptr);
    ASSERT_EQ (offset, sizeof (buffer));

    std::vector<std::pair<juce::String, FolderChange>> reported;
    const bool goesOn = InotifyFolderEventSource::reportEvents (buffer, sizeof (buffer), watch,
                                                                [&] (const juce::String& name, FolderChange change) { reported.emplace_back (name, change); });

    EXPECT_TRUE (goesOn);
    // Asserted, not just expected, because the lines below index both entries. Two reports from
    // four events also show that both of the former watch's events were dropped.
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported[0], std::make_pair (juce::String ("Volsnap.ini"), FolderChange::updated));
    // An empty name stands for the folder as a whole, since after an overflow it is not known
    // which files changed.
    EXPECT_EQ (reported[1], std::make_pair (juce::String(), FolderChange::updated));
}
#endif
