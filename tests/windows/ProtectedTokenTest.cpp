#include <gtest/gtest.h>

#include "model/LoginSettings.h"
#include "model/SettingsFile.h"

/*
    The login token under DPAPI: the settings file keeps it protected for the current user,
    and the instances that read the file get it back. Real files in a temporary folder, and
    Windows' own CryptProtectData (Wine's, under Wine).
*/
namespace
{
    class ProtectedToken : public testing::Test
    {
    protected:
        ProtectedToken() { folder.createDirectory(); }
        ~ProtectedToken() override { folder.deleteRecursively(); }

        /** An instance's login, reading and writing the test's settings file. */
        std::unique_ptr<LoginSettings> instance() { return std::make_unique<LoginSettings> (settingsFile, dataLock, nullptr); }

        juce::StringPairArray fileValues() const { return SettingsFile::read (settingsFile).value_or (juce::StringPairArray()); }

        /** The file holds the token only in its protected form. */
        void expectProtected (const juce::String& token) const
        {
            const auto text = settingsFile.loadFileAsString();
            EXPECT_FALSE (text.contains (token)) << text;
            EXPECT_TRUE (fileValues()["userTokenInStore"].startsWith ("dpapi:")) << text;
            EXPECT_FALSE (fileValues().containsKey ("userToken")) << text;
        }

        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("volsnap-protected-token", {}) };
        const juce::File settingsFile { folder.getChildFile ("Volsnap.ini") };
        juce::CriticalSection dataLock;

        const juce::String token { "opaque/token+with=odd&chars <\"'>" };
    };
}

TEST_F (ProtectedToken, TheFileKeepsTheProtectedTokenAndANewInstanceReadsItBack)
{
    auto writer = instance();
    writer->writeToken (token);

    EXPECT_EQ (writer->readToken(), token);
    expectProtected (token);

    auto reader = instance();
    EXPECT_EQ (reader->readToken(), token);
    EXPECT_EQ (reader->readTokenFromDisk(), token);
}

TEST_F (ProtectedToken, ATokenAnOlderBuildLeftInTheFileStillLogsInAndIsProtected)
{
    ASSERT_TRUE (SettingsFile (settingsFile).setValue ("userToken", token));

    EXPECT_EQ (instance()->readToken(), token);
    expectProtected (token);
    EXPECT_EQ (instance()->readToken(), token);
}

TEST_F (ProtectedToken, ALogoutLeavesNoProtectedToken)
{
    auto loggingOut = instance();
    loggingOut->writeToken (token);
    ASSERT_TRUE (loggingOut->forgetToken (*loggingOut->lockMachineSettings()));

    EXPECT_FALSE (fileValues().containsKey ("userTokenInStore"));
    EXPECT_EQ (instance()->readToken(), juce::String());
}

TEST_F (ProtectedToken, AValueThatCannotBeUnprotectedReadsAsLoggedOut)
{
    instance()->writeToken (token);
    const auto genuine = fileValues()["userTokenInStore"];

    // One Base64 character changed near the end, among the encrypted token and its signature
    // (Wine's DPAPI lets a change in the middle of the blob through).
    const auto changed = genuine.length() - 12;
    const auto changedCharacter = genuine[changed] == 'A' ? juce::String ("B") : juce::String ("A");

    struct Case
    {
        const char* name;
        juce::String value;
    };

    const Case cases[] = {
        { "bytes changed", genuine.substring (0, changed) + changedCharacter + genuine.substring (changed + 1) },
        { "cut short", genuine.dropLastCharacters (8) },
        { "not Base64", "dpapi:***" },
        { "empty", "dpapi:" },
        { "another platform's", "secret-service:" + juce::Uuid().toString() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (SettingsFile (settingsFile).setValue ("userTokenInStore", c.value));
        EXPECT_EQ (instance()->readToken(), juce::String());
    }
}
