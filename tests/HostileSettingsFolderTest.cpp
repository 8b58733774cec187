#include <gtest/gtest.h>

#include "helpers/ProcessorFixture.h"
#include "model/SettingsFileLock.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Any program of the user can put something else than a file in the settings folder: a FIFO
// (opening one for reading waits for a writer), a symbolic link (to a file elsewhere, or
// dangling), a folder. None of it may hang the host, nor lead a read, a write, a lock or a
// change of mode elsewhere.

namespace
{
    /** Far beyond what any of the calls needs (a login with its syncs against the service on
        this machine, the settings lock's longest wait): only a call that hangs misses it. */
    constexpr int callDeadlineMs = (SettingsFileLock::maximumWaitMs + 3000) * (VOLSNAP_SANITIZED ? 10 : 1);

    /** The log's lines while it lives. */
    class CapturedLog : public juce::Logger
    {
    public:
        CapturedLog() { juce::Logger::setCurrentLogger (this); }
        ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

        int linesNaming (const juce::File& file) const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            int count = 0;

            for (const auto& line : lines)
                count += line.contains (file.getFullPathName()) ? 1 : 0;

            return count;
        }

    private:
        void logMessage (const juce::String& message) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lines.add (message);
        }

        mutable std::mutex mutex;
        juce::StringArray lines;
    };

    /**
        Runs each step of a test on the calling thread (the message thread: the processor's
        calls belong there) while a watchdog keeps the time, of the steps and of the checks
        between them. A step (or the checks after it) that has not returned by its deadline
        fails the test; the watchdog then opens every FIFO in the folder from the other end,
        so that a call waiting in opening or reading one returns, and removes it, so that no
        later call waits again: the test ends instead of hanging.
    */
    class StepsWithDeadline
    {
    public:
        explicit StepsWithDeadline (juce::File folderToUnblock) :
            folder (std::move (folderToUnblock)), watchdog ([this] { watch(); }) {}

        ~StepsWithDeadline()
        {
            finished = true;
            watchdog.join();
            EXPECT_FALSE (missedBetweenSteps) << "the checks after " << lastStep << " had not returned after " << callDeadlineMs << " ms";
        }

        void run (const char* name, const std::function<void()>& step)
        {
            if (missed.exchange (false))
                missedBetweenSteps = true;

            restartClock();
            step();
            EXPECT_FALSE (missed.exchange (false)) << name << " had not returned after " << callDeadlineMs << " ms";
            lastStep = name;
            restartClock();
        }

    private:
        void restartClock() { started = juce::Time::getMillisecondCounter(); }

        void watch()
        {
            constexpr int intervalMs = 20;

            while (! finished)
            {
                if (juce::Time::getMillisecondCounter() - started > static_cast<juce::uint32> (callDeadlineMs))
                {
                    missed = true;
                    releaseFifos();
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
            }

            if (missed)
                missedBetweenSteps = true;
        }

        void releaseFifos() const
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                struct stat status
                {};

                const auto path = entry.getFile().getFullPathName();

                if (::lstat (path.toRawUTF8(), &status) == 0 && S_ISFIFO (status.st_mode))
                {
                    // Read and write: an open that waits for no partner. Closing at once leaves
                    // a reader at the end of the data.
                    const int descriptor = ::open (path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

                    if (descriptor >= 0)
                        ::close (descriptor);

                    ::unlink (path.toRawUTF8());
                }
            }
        }

        const juce::File folder;
        std::atomic<bool> finished { false }, missed { false }, missedBetweenSteps { false };
        std::atomic<juce::uint32> started { juce::Time::getMillisecondCounter() };
        const char* lastStep = "the start";
        std::thread watchdog;
    };

    struct EntryMode
    {
        bool exists = false;
        int mode = 0;
        int type = 0;

        bool operator== (const EntryMode& other) const { return exists == other.exists && mode == other.mode && type == other.type; }
    };

    EntryMode entryMode (const juce::File& file)
    {
        struct stat status
        {};

        if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
            return {};

        return { true, int (status.st_mode & 07777), int (status.st_mode & S_IFMT) };
    }

    class HostileSettingsFolder : public ProcessorTest
    {
    public:
        // Public: the table of cases reaches them through the fixture.
        juce::File settingsFolder() const { return home.path().getChildFile (".Volsnap"); }
        juce::File settingsFile() const { return settingsFolder().getChildFile ("Volsnap.ini"); }
        juce::File lockFile() const { return SettingsFileLock::lockFileFor (settingsFile()); }

        /** A folder beside the settings folder, where the links point. */
        juce::File elsewhere() const { return home.path().getChildFile ("elsewhere"); }
        juce::File linkedFile() const { return elsewhere().getChildFile ("other.ini"); }
        juce::File danglingTarget() const { return elsewhere().getChildFile ("made-through-a-link"); }

        /** A settings file of another program's, readable by all, holding a token. */
        void makeElsewhere() const
        {
            elsewhere().createDirectory();
            ::chmod (elsewhere().getFullPathName().toRawUTF8(), 0755);
            linkedFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="userToken" val="not ours"/></PROPERTIES>
)");
            ::chmod (linkedFile().getFullPathName().toRawUTF8(), 0644);
            elsewhere().getChildFile ("Volsnap.ini").replaceWithText (linkedFile().loadFileAsString());
            ::chmod (elsewhere().getChildFile ("Volsnap.ini").getFullPathName().toRawUTF8(), 0644);
        }

        struct Outside
        {
            juce::StringArray names;
            EntryMode folderMode;
            std::map<juce::String, std::pair<EntryMode, juce::String>> files;

            bool operator== (const Outside& other) const
            {
                return names == other.names && folderMode.mode == other.folderMode.mode && files == other.files;
            }
        };

        Outside lookOutside() const
        {
            Outside seen;
            seen.folderMode = entryMode (elsewhere());

            for (const auto& entry : juce::RangedDirectoryIterator (elsewhere(), false, "*", juce::File::findFilesAndDirectories))
            {
                seen.names.add (entry.getFile().getFileName());
                seen.files[entry.getFile().getFileName()] = { entryMode (entry.getFile()), entry.getFile().loadFileAsString() };
            }

            seen.names.sort (false);
            return seen;
        }
    };
}

TEST_F (HostileSettingsFolder, NothingInPlaceOfItsFilesHangsTheHostOrLeadsAWriteElsewhere)
{
    enum class Login
    {
        stored, ///< the foreign entry is replaced by a settings file of our own
        refused ///< nothing can be written there without going through the foreign entry
    };

    struct Case
    {
        const char* name;
        std::function<void (const HostileSettingsFolder&)> place;
        bool settingsFileForeign; ///< false: only the lock file is, the login stays readable
        Login login;
        std::function<juce::File (const HostileSettingsFolder&)> reported;
    };

    // Each in place of what the logged-in instance left there.
    const auto fifo = [] (const juce::File& file) {
        file.deleteFile();
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    };
    const auto link = [] (const juce::File& target, const juce::File& file) {
        file.deleteRecursively();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    };
    const auto folder = [] (const juce::File& file) {
        file.deleteFile();
        ASSERT_TRUE (file.createDirectory());
    };

    const Case cases[] = {
        { "a FIFO as the settings file", [&] (auto& t) { fifo (t.settingsFile()); }, true, Login::stored, [] (auto& t) { return t.settingsFile(); } },
        { "a FIFO as the lock file", [&] (auto& t) { fifo (t.lockFile()); }, false, Login::stored, [] (auto& t) { return t.lockFile(); } },
        { "a link to a file elsewhere as the settings file", [&] (auto& t) { link (t.linkedFile(), t.settingsFile()); }, true, Login::stored, [] (auto& t) { return t.settingsFile(); } },
        { "a link to a file elsewhere as the lock file", [&] (auto& t) { link (t.linkedFile(), t.lockFile()); }, false, Login::stored, [] (auto& t) { return t.lockFile(); } },
        { "a dangling link as the settings file", [&] (auto& t) { link (t.danglingTarget(), t.settingsFile()); }, true, Login::stored, [] (auto& t) { return t.settingsFile(); } },
        { "a dangling link as the lock file", [&] (auto& t) { link (t.danglingTarget(), t.lockFile()); }, false, Login::stored, [] (auto& t) { return t.lockFile(); } },
        { "a folder as the settings file", [&] (auto& t) { folder (t.settingsFile()); }, true, Login::refused, [] (auto& t) { return t.settingsFile(); } },
        { "a folder as the lock file", [&] (auto& t) { folder (t.lockFile()); }, false, Login::stored, [] (auto& t) { return t.lockFile(); } },
        { "a link to a folder elsewhere as the settings folder",
          [&] (auto& t) { link (t.elsewhere(), t.settingsFolder()); }, true, Login::refused,
          [] (auto& t) { return t.settingsFolder(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        settingsFolder().deleteRecursively();
        ::unlink (settingsFolder().getFullPathName().toRawUTF8());
        elsewhere().deleteRecursively();
        settingsFolder().createDirectory();
        makeElsewhere();

        const CapturedLog log;
        StepsWithDeadline steps (settingsFolder());

        // An instance logged in before the entry appears reads the settings again when its
        // watcher reports the change.
        auto& before = makeProcessor();
        logIn (before, ServiceFixture::alice);
        const auto aliceToken = before.readUserToken();
        ASSERT_TRUE (aliceToken.isNotEmpty());

        c.place (*this);
        const auto outside = lookOutside();
        const auto placed = entryMode (c.reported (*this));
        const auto expectedLogin = c.settingsFileForeign ? juce::String() : aliceToken;

        const auto nothingElsewhereChanged = [&] (const char* after) {
            EXPECT_TRUE (lookOutside() == outside) << "after " << after << ": nothing elsewhere is made, written or changed in mode";
            EXPECT_FALSE (entryMode (danglingTarget()).exists) << "after " << after;
        };

        // Nothing is pumped in between: what the instances' watchers and syncs make of it comes after.
        steps.run ("the watcher's reading again", [&] { before.scheduler.settingsChanged(); });
        EXPECT_EQ (before.readUserToken(), expectedLogin) << "no login is read through the entry";
        nothingElsewhereChanged ("the watcher's reading again");

        VolsnapPluginAudioProcessor* fresh = nullptr;
        steps.run ("constructing the processor", [&] { fresh = &makeProcessor(); });
        ASSERT_NE (fresh, nullptr);
        EXPECT_EQ (fresh->readUserToken(), expectedLogin) << "no login is read through the entry";
        nothingElsewhereChanged ("constructing the processor");

        steps.run ("the syncs and watcher reports that follow", [&] { finishSyncs (before); finishSyncs (*fresh); });
        nothingElsewhereChanged ("the syncs and watcher reports that follow");

        const auto bobToken = juce::String (service().issueToken (ServiceFixture::bob));
        steps.run ("a login", [&] { fresh->loginWithToken (bobToken); finishSyncs (*fresh); });
        EXPECT_EQ (fresh->readUserTokenFromDisk(), c.login == Login::stored ? bobToken : juce::String());
        nothingElsewhereChanged ("a login");

        if (c.login == Login::stored)
        {
            EXPECT_EQ (entryMode (settingsFile()).type, S_IFREG);
            EXPECT_EQ (entryMode (settingsFile()).mode, 0600);
        }

        steps.run ("a logout", [&] { fresh->logout(); finishSyncs (*fresh); });
        EXPECT_EQ (fresh->readUserTokenFromDisk(), "");
        nothingElsewhereChanged ("a logout");

        steps.run ("the instances going", [&] { processors.clear(); });

        if (! c.settingsFileForeign || c.login == Login::refused)
        {
            EXPECT_TRUE (entryMode (c.reported (*this)) == placed) << "the foreign entry is left as it was";
        }

        EXPECT_EQ (log.linesNaming (c.reported (*this)), 1) << "one line in the log tells of it";
    }
}

TEST_F (HostileSettingsFolder, AHomeFolderBehindALinkIsUsedAsEver)
{
    // Only the settings folder itself must be no link: the folders above it are followed.
    const auto realHome = home.path().getChildFile ("real-home");
    const auto linkedHome = home.path().getChildFile ("linked-home");
    realHome.getChildFile (".Volsnap").createDirectory();
    ASSERT_EQ (::symlink (realHome.getFullPathName().toRawUTF8(), linkedHome.getFullPathName().toRawUTF8()), 0);

    const SavedEnvironment savedHome { "HOME" };
    ::setenv ("HOME", linkedHome.getFullPathName().toRawUTF8(), 1);
    const auto settings = realHome.getChildFile (".Volsnap/Volsnap.ini");

    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    const auto token = processor.readUserToken();

    EXPECT_TRUE (token.isNotEmpty());
    EXPECT_EQ (entryMode (settings).type, S_IFREG);
    EXPECT_EQ (entryMode (settings).mode, 0600);
    EXPECT_EQ (entryMode (settings.getParentDirectory()).mode, 0700);

    processors.clear();
    EXPECT_EQ (makeProcessor().readUserToken(), token);
}
