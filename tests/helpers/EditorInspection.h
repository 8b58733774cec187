#pragma once

#include "helpers/ComponentTesting.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

/** What an editor shows, read from its children. */
namespace EditorInspection
{
    enum class Banner
    {
        none,
        noInternet,
        notLogged,
        notSameUser,
        trackNotFound
    };

    /** The visible banner; more than one visible banner is reported as a failure by the caller. */
    inline std::vector<Banner> shownBanners (juce::Component& editor)
    {
        using ComponentTesting::isShown;
        std::vector<Banner> shown;

        if (isShown<NoInternetAlertComponent> (editor))
            shown.push_back (Banner::noInternet);
        if (isShown<NotLoggedAlertComponent> (editor))
            shown.push_back (Banner::notLogged);
        if (isShown<NotSameUserAlertComponent> (editor))
            shown.push_back (Banner::notSameUser);
        if (isShown<TrackNotFoundAlertComponent> (editor))
            shown.push_back (Banner::trackNotFound);

        return shown;
    }

    inline Banner shownBanner (juce::Component& editor)
    {
        const auto shown = shownBanners (editor);
        return shown.empty() ? Banner::none : shown.front();
    }

    /** True when the header shows the account (e-mail and logout) rather than "Login". */
    inline bool accountShown (juce::Component& editor)
    {
        auto* header = ComponentTesting::findChild<HeaderComponent> (editor);
        auto* logout = header != nullptr ? ComponentTesting::findNamedChild<juce::DrawableButton> (*header, "logoutButton")
                                         : nullptr;
        return logout != nullptr && logout->isVisible();
    }

    /** True when the footer offers "Sync now". */
    inline bool syncOffered (juce::Component& editor)
    {
        auto* footer = ComponentTesting::findChild<FooterComponent> (editor);
        auto* sync = footer != nullptr ? ComponentTesting::findNamedChild<juce::DrawableButton> (*footer, "syncButton")
                                       : nullptr;
        return sync != nullptr && sync->isVisible();
    }
}
