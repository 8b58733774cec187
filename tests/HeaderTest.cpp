/*
 * Runs the header against a real processor and checks what a user would see of it. Each test puts
 * login flags, user data or a token into the processor and lets the header catch up through
 * settle. It then looks the child components up again and checks their visibility, place, text and
 * drawn pixels. Children are found by type, name or text, so a lookup can give null and is checked
 * before use.
 */
#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/EditorStates.h"
#include "ui/HeaderComponent.h"
#include "ui/StatusFlags.h"

using namespace ComponentTesting;

namespace
{
    // The expected places at the right edge follow from this width: the logout icon starts at 850
    // - 27 = 823 and the login button at 850 - 55 = 795.
    constexpr int headerWidth = 850;

    struct HeaderFixture : testing::Test
    {
        // A component has no size until it is given one, and both the bounds checks and the pixel
        // counts need real bounds.
        HeaderFixture() { header.setSize (headerWidth, HeaderComponent::height); }

        juce::DrawableButton* logoutButton() { return findNamedChild<juce::DrawableButton> (header, "logoutButton"); }
        // The type alone tells it from the logout icon, because a DrawableButton is not a
        // TextButton.
        juce::TextButton* loginButton() { return findChild<juce::TextButton> (header); }

        juce::Label* labelWithText (const juce::String& text)
        {
            return findChild<juce::Label> (header, [&text] (juce::Label& l) { return l.getText() == text; });
        }

        // Declared before the header, which is built from its members: it is constructed first and
        // destroyed last.
        VolsnapPluginAudioProcessor processor;
        HeaderComponent header { processor.account, processor.binding };
    };
}

TEST_F (HeaderFixture, ShowsTheAccountOnlyWhenConnectedLoggedInAndKnown)
{
    struct Case
    {
        const char* name;
        nlohmann::json flags;
        nlohmann::json userData;
        bool accountShown;
    };

    const nlohmann::json user = { { "user", { { "email", EditorStates::userEmail.toStdString() } } } };
    // Only the first row meets all the conditions. The others each spoil one: a flag is false or
    // absent, or the e-mail is absent, null or not text.
    const Case cases[] = {
        { "connected and logged in", { { "internet", true }, { "logged", true } }, user, true },
        { "logged in without connection", { { "internet", false }, { "logged", true } }, user, false },
        { "connection unknown", { { "logged", true } }, user, false },
        { "no user sync yet", { { "internet", true }, { "logged", true } }, nullptr, false },
        { "no e-mail", { { "internet", true }, { "logged", true } }, { { "user", { { "id", "u-1" } } } }, false },
        { "e-mail null", { { "internet", true }, { "logged", true } }, { { "user", { { "email", nullptr } } } }, false },
        { "e-mail not text", { { "internet", true }, { "logged", true } }, { { "user", { { "email", 42 } } } }, false },
        { "user not an object", { { "internet", true }, { "logged", true } }, { { "user", "ada" } }, false },
        { "logged out", { { "internet", true }, { "logged", false } }, user, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A flag that a row leaves out, as "connection unknown" leaves out "internet", must not
        // linger from the row before.
        EditorStates::clearFlags (processor);
        EditorStates::setFlags (processor, c.flags);
        {
            // The user data is guarded by dataLock; the inner scope gives the lock back before the
            // refresh is triggered.
            const juce::ScopedLock lock (processor.dataLock);
            processor.userData = c.userData;
        }
        processor.triggerRefresh();
        const auto image = settle (header);

        auto* title = labelWithText ("Volsnap");
        ASSERT_NE (title, nullptr);
        EXPECT_TRUE (title->isVisible());
        EXPECT_EQ (title->getX(), 5);
        EXPECT_TRUE (title->getFont().isBold());
        EXPECT_GT (countPixels (image, title->getBounds(), near (juce::Colours::white)), 0) << "title text is drawn";

        auto* email = labelWithText (EditorStates::userEmail);
        auto* logout = logoutButton();
        auto* login = loginButton();

        if (c.accountShown)
        {
            ASSERT_NE (email, nullptr);
            ASSERT_NE (logout, nullptr);
            EXPECT_TRUE (email->isVisible());
            EXPECT_TRUE (logout->isVisible());
            // The header may either leave the unused control out or hide it, so both count.
            EXPECT_TRUE (login == nullptr || ! login->isVisible());

            EXPECT_EQ (logout->getBounds(), juce::Rectangle<int> (headerWidth - 27, 5, 22, 22));
            EXPECT_EQ (email->getJustificationType(), juce::Justification::right);
            // With the icon at x = 823, the e-mail must end at 813.
            EXPECT_EQ (email->getRight(), logout->getX() - 10);
            EXPECT_GE (email->getWidth(), 100);
            EXPECT_EQ (email->getHeight(), 22);
            EXPECT_GT (countPixels (image, email->getBounds(), near (juce::Colours::white)), 0) << "e-mail text is drawn";
        }
        else
        {
            ASSERT_NE (login, nullptr);
            EXPECT_TRUE (login->isVisible());
            EXPECT_EQ (login->getButtonText(), "Login");
            EXPECT_EQ (login->getBounds(), juce::Rectangle<int> (headerWidth - 55, 5, 50, 22));
            EXPECT_TRUE (email == nullptr || ! email->isVisible());
            EXPECT_TRUE (logout == nullptr || ! logout->isVisible());
            EXPECT_GT (countPixels (image, login->getBounds(), near (juce::Colours::white)), 0) << "button text is drawn";
        }
    }
}

TEST_F (HeaderFixture, LoginButtonOpensTheLoginPopup)
{
    EditorStates::setFlags (processor, { { "internet", true }, { "logged", false } });
    settle (header);

    auto* login = loginButton();
    ASSERT_NE (login, nullptr);
    login->triggerClick();
    pumpMessages();

    EXPECT_TRUE (StatusFlags (processor.account).isTrue (StatusFlags::showLoginPopup));
}

TEST_F (HeaderFixture, LogoutIconLogsOutAndShowsLoginAfterTheRefresh)
{
    EditorStates::logIn (processor);
    processor.writeUserToken ("token-1");
    settle (header);

    auto* logout = logoutButton();
    ASSERT_NE (logout, nullptr);
    EXPECT_EQ (logout->getTooltip(), "Logout");
    logout->triggerClick();
    settle (header);

    EXPECT_EQ (processor.readUserToken(), "");
    // This is the pointer from before the click, so the header has to hide the icon and keep the
    // object alive.
    EXPECT_FALSE (logout->isVisible());
    ASSERT_NE (loginButton(), nullptr);
    EXPECT_TRUE (loginButton()->isVisible());
}
