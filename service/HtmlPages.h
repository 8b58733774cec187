#pragma once

#include "service/ReferenceService.h"

#include <string>
#include <vector>

namespace refservice
{
    /** The few HTML pages the service shows to people. */
    class HtmlPages
    {
    public:
        /** The form on which a login code is confirmed for one of the demo users. */
        static std::string confirmForm (const std::string& code, const std::vector<ReferenceService::User>& users);

        /** The answer to the form: a success or an error message, and the form again on error. */
        static std::string confirmResult (bool confirmed,
                                          const std::string& message,
                                          const std::string& code,
                                          const std::vector<ReferenceService::User>& users);

        static std::string pluginDownload();

        /** What a proxy in front of a broken service typically sends. */
        static std::string proxyError (int status);

        static std::string escape (const std::string& text);
    };
}
