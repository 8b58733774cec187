#pragma once

#include "service/PictureFiles.h"
#include "service/ReferenceService.h"

#include <map>
#include <nlohmann/json.hpp>

namespace refservice
{
    /**
        The demo accounts, users, projects and pictures the service starts with.

        Two accounts: "acc-1" with Alice and Carol, "acc-2" with Bob. Every account has
        projects with several versions and tracks; tracks hold picture items (with
        descriptions, positions and dates, some of them deliberately null or absent) and
        a note item that is not a picture.
    */
    class DemoData
    {
    public:
        static std::vector<ReferenceService::User> users();

        /** The projects document of every account, with picture addresses under baseUrl;
            registers the picture files (drawn on first request) with files. */
        static std::map<std::string, nlohmann::json> projects (const std::string& baseUrl, PictureFiles& files);

        /** The track with pictures that the demo user's account certainly has. */
        static ReferenceService::DemoTrack trackOf (const ReferenceService::User& user);

        static constexpr int pluginWidth = 480, pluginHeight = 270;
        static constexpr int fullWidth = 1600, fullHeight = 900;
    };
}
