/*
 * Checks what a screen reader is told about the editor's window: titles, roles, values,
 * descriptions and the press action. The tests bring the processor into a state, open the window
 * and read JUCE's accessibility handlers rather than anything drawn. When the state changes while
 * the window is open, the editor is settled before the handlers are read again. The expected texts
 * are spelled out here, so rewording a caption, a tooltip or a banner means changing them too.
 */
#include <gtest/gtest.h>

#include "helpers/EditorStates.h"
#include "helpers/LoginCodeFlow.h"
#include "helpers/OnScreenEditor.h"

#include <functional>

using namespace GalleryInspection;

namespace
{
    using Role = juce::AccessibilityRole;

    /** What assistive tools are told about the window's components, read through JUCE's
        accessibility handlers (the ones a platform screen reader is given). */
    class AccessibilityTest : public OnScreenEditorTest
    {
    protected:
        // Passes a null component on as a null handler, so that a failed lookup ends in the
        // caller's ASSERT_NE instead of a crash.
        static juce::AccessibilityHandler* handlerOf (juce::Component* component)
        {
            return component != nullptr ? component->getAccessibilityHandler() : nullptr;
        }

        /** Every component of the window that a user can act on, with its handler. */
        std::vector<juce::Component*> interactiveComponents()
        {
            std::vector<juce::Component*> found;
            // A std::function rather than a plain lambda, because the walk calls itself by name
            // for each level of children.
            std::function<void (juce::Component&)> visit = [&] (juce::Component& parent) {
                for (auto* child : parent.getChildren())
                {
                    // Skipping a hidden child also skips everything below it: its children may be
                    // flagged visible themselves, yet the user cannot reach them.
                    if (! child->isVisible())
                        continue;

                    // Buttons and choosers count even when they do not want the keyboard focus,
                    // since the mouse and assistive tools still reach them. Other components count
                    // only by wanting it.
                    if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
                        || child->getWantsKeyboardFocus())
                        found.push_back (child);

                    // A chooser's or a field's inner parts belong to it.
                    if (dynamic_cast<juce::ComboBox*> (child) == nullptr && dynamic_cast<juce::TextEditor*> (child) == nullptr)
                        visit (*child);
                }
            };

            // The editor itself is the root of the walk and is not part of the result.
            visit (*editor);
            return found;
        }
    };
}

TEST_F (AccessibilityTest, EveryInteractiveComponentHasATitleAndARole)
{
    EditorStates::logIn (processor);
    openWindow();

    const auto components = interactiveComponents();
    // Without a lower bound the loop below would pass on an empty or half-built window. A control
    // removed on purpose may mean lowering this number.
    ASSERT_GE (components.size(), 11u);

    for (auto* component : components)
    {
        auto* handler = handlerOf (component);
        ASSERT_NE (handler, nullptr) << component->getName();
        // The class name is printed as well, because a component without a title may have no name
        // either.
        EXPECT_TRUE (handler->getTitle().isNotEmpty()) << typeid (*component).name() << " " << component->getName();
        EXPECT_NE (handler->getRole(), Role::unspecified) << component->getName();
        // A group only says that something contains other parts, which tells the user nothing
        // about how to act on it.
        EXPECT_NE (handler->getRole(), Role::group) << component->getName();
    }
}

TEST_F (AccessibilityTest, NamesTheControlsByTheirCaptionsAndTooltips)
{
    EditorStates::logIn (processor);
    {
        // Titles that differ from the captions, so that a chooser read by its chosen text shows.
        const juce::ScopedLock lock (processor.dataLock);
        // The document is copied, changed and stored under a single lock, so that no other change
        // made under the lock is lost in between. The lock ends with this block, before the window
        // opens.
        auto document = processor.projectsData();
        auto& project = document["projects"][projectId];
        project["title"] = "Night Drive";
        project["versions"][versionId]["title"] = "Demo";
        processor.setProjectsData (std::move (document));
    }

    openWindow();
    // The indices used below rely on the order of the choosers: project, version, track.
    auto choosersOfTheBand = choosers (selectors());

    struct Case
    {
        const char* what;
        juce::Component* component;
        Role role;
        juce::String title;
    };

    const Case cases[] {
        { "project chooser", choosersOfTheBand[0], Role::comboBox, "Project" },
        { "version chooser", choosersOfTheBand[1], Role::comboBox, "Version" },
        { "track chooser", choosersOfTheBand[2], Role::comboBox, "Track" },
        { "plus", button (selectors(), "createTrackButton"), Role::button, "Create track" },
        { "logout", button (header(), "logoutButton"), Role::button, "Logout" },
        { "previous", button (controls(), "prevButton"), Role::button, "Previous picture" },
        { "next", button (controls(), "nextButton"), Role::button, "Next picture" },
        { "open", button (controls(), "externalButton"), Role::button, "Open original picture" },
        { "sync", button (footer(), "syncButton"), Role::button, "Sync now" },
        { "download", button (footer(), "pluginDownloadButton"), Role::button, "Open the plug-in download page" },
        { "picture", &gallery(), Role::image, "Picture 1 of 3" },
    };

    for (const auto& check : cases)
    {
        SCOPED_TRACE (check.what);
        auto* handler = handlerOf (check.component);
        // Stops at the first control without a handler; the trace above says which one it was.
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), check.role);
        EXPECT_EQ (handler->getTitle(), check.title);
    }

    // A chooser's value is the item chosen in it.
    for (const auto& [chooser, value] : { std::pair { choosersOfTheBand[0], "Night Drive" },
                                          std::pair { choosersOfTheBand[1], "Demo" },
                                          std::pair { choosersOfTheBand[2], "Track track-1" } })
    {
        // The handlers themselves were found to exist by the loop above, so only the value
        // interface needs a check. The title stays "Project" while the value reads "Night Drive":
        // a chooser that used its chosen text as its title would fail above.
        ASSERT_NE (handlerOf (chooser)->getValueInterface(), nullptr);
        EXPECT_EQ (handlerOf (chooser)->getValueInterface()->getCurrentValueAsString(), value);
    }

    // The icon buttons say the same as their tooltips.
    for (auto* icon : { button (controls(), "prevButton"), button (footer(), "syncButton"), button (header(), "logoutButton") })
        EXPECT_EQ (handlerOf (icon)->getTitle(), icon->getTooltip());
}

TEST_F (AccessibilityTest, TheCounterAndTheDescriptionAreReadAsTextAndFollowThePicture)
{
    EditorStates::logIn (processor);
    openWindow();

    // The first pass expects "1 / 3", "About a" and "Picture 1 of 3", the second "2 / 3", "About
    // b" and "Picture 2 of 3". The handlers are looked up anew in each pass, so none is kept
    // across the change of picture.
    for (const auto& [number, id] : { std::pair { 1, "a" }, std::pair { 2, "b" } })
    {
        SCOPED_TRACE (id);
        auto* counterHandler = handlerOf (counterLabel (controls()));
        auto* description = handlerOf (ComponentTesting::findChild<DescriptionView> (controls()));
        ASSERT_NE (counterHandler, nullptr);
        ASSERT_NE (description, nullptr);

        EXPECT_EQ (counterHandler->getRole(), Role::label);
        ASSERT_NE (counterHandler->getValueInterface(), nullptr);
        EXPECT_EQ (counterHandler->getValueInterface()->getCurrentValueAsString(), juce::String (number) + " / 3");

        EXPECT_EQ (description->getRole(), Role::staticText);
        EXPECT_EQ (description->getTitle(), "Description");
        ASSERT_NE (description->getValueInterface(), nullptr);
        // A value that is not read-only would be offered to the user as something to edit.
        EXPECT_TRUE (description->getValueInterface()->isReadOnly());
        EXPECT_EQ (description->getValueInterface()->getCurrentValueAsString(), juce::String ("About ") + id);

        EXPECT_EQ (handlerOf (&gallery())->getTitle(), "Picture " + juce::String (number) + " of 3");
        EXPECT_EQ (handlerOf (&gallery())->getDescription(), juce::String ("About ") + id);

        // Moves on for the next pass. The last pass also moves, to the third picture, which is not
        // checked.
        processor.nextPicture();
        settle (*editor);
    }
}

TEST_F (AccessibilityTest, TheOrangeBannerIsAButtonThatOpensTheLoginPopup)
{
    // Set before the window opens: online but logged out is the state in which the orange banner
    // is expected.
    EditorStates::setFlags (processor, { { "internet", true }, { "logged", false } });
    openWindow();

    auto* banner = handlerOf (&child<NotLoggedAlertComponent>());
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getRole(), Role::button);
    EXPECT_EQ (banner->getTitle(), "You are not logged. Click here to log in.");

    // invoke answers false when no press action is registered, so this tells a missing action
    // apart from one that does not open the popup.
    ASSERT_TRUE (banner->getActions().invoke (juce::AccessibilityActionType::press));
    settle (*editor);
    EXPECT_TRUE (popup().isVisible());

    // The other banners are read as text and cannot be pressed.
    EditorStates::setFlags (processor, { { "logged", true }, { "fromAnotherUser", true } });
    // The press above left the popup open; it is closed so that the rest runs without it.
    processor.closeLoginPopup();
    settle (*editor);
    auto* blue = handlerOf (&child<NotSameUserAlertComponent>());
    ASSERT_NE (blue, nullptr);
    EXPECT_EQ (blue->getRole(), Role::staticText);
    EXPECT_EQ (blue->getTitle(), "This track has been made from another user. This instance is in read-only mode.");
    EXPECT_FALSE (blue->getActions().contains (juce::AccessibilityActionType::press));
}

TEST_F (AccessibilityTest, TheQrPictureSaysWhichCodeItConfirms)
{
    openWindow();
    processor.openLoginPopup();
    // The code arrives from the service some time after the popup is asked for. Settling inside
    // the condition lets the editor follow the processor on each try; waiting on the processor
    // alone would leave the popup behind.
    ASSERT_TRUE (pumpMessagesUntil ([&] { settle (*editor); return popup().isVisible() && popup().isAwaitingValidation(); }));
    settle (*editor);

    // Read only after the wait, and from the processor's stored login rather than from the screen,
    // so that the description is compared with the code actually in use.
    const auto code = juce::String (LoginCodeFlow::stored (processor)["token"].get<std::string>());
    auto* picture = handlerOf (ComponentTesting::findChild<juce::ImageComponent> (popup()));
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getRole(), Role::image);
    EXPECT_EQ (picture->getTitle(), "Login QR code");
    EXPECT_TRUE (picture->getDescription().contains (code)) << picture->getDescription();

    // Found by its caption "X", which JUCE would also use as the title if none were set; a screen
    // reader should say "Close" instead.
    auto* close = handlerOf (ComponentTesting::findChild<juce::TextButton> (popup(), [] (juce::TextButton& b) { return b.getButtonText() == "X"; }));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getTitle(), "Close");
}
