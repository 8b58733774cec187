#include "service/RequestLog.h"

#include <nlohmann/json.hpp>
#include <strings.h>

namespace refservice
{
    namespace
    {
        // A login code and its request id are enough to collect the login from
        // /qrtoken/validated, so the code is blanked out like a token.
        std::string redactedBody (const std::string& body)
        {
            auto document = nlohmann::json::parse (body, nullptr, false);

            if (! document.is_object() || ! document.contains ("token"))
                return body;

            document["token"] = "(redacted)";
            return document.dump();
        }
    }

    void RequestLog::add (Entry entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back (std::move (entry));
    }

    std::vector<RequestLog::Entry> RequestLog::all() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries;
    }

    void RequestLog::clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.clear();
    }

    std::string RequestLog::toRedactedJson (const std::vector<Entry>& entries)
    {
        auto list = nlohmann::json::array();

        for (const auto& entry : entries)
        {
            auto headers = nlohmann::json::array();

            for (const auto& [name, value] : entry.headers)
            {
                // Tokens stay inside the process: only whether one was sent is shown.
                const bool secret = strcasecmp (name.c_str(), "Authorization") == 0 || strcasecmp (name.c_str(), "Cookie") == 0;
                headers.push_back ({ name, secret && ! value.empty() ? "(redacted)" : value });
            }

            list.push_back ({ { "method", entry.method },
                              { "path", entry.path },
                              { "target", entry.target },
                              { "headers", headers },
                              { "body", redactedBody (entry.body) } });
        }

        return list.dump (2);
    }
}
