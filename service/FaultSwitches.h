#pragma once

#include "service/ReferenceService.h"

#include <map>
#include <mutex>
#include <optional>

namespace refservice
{
    /** The faults tests have switched on, per method and path. Thread-safe. */
    class FaultSwitches
    {
    public:
        using Fault = ReferenceService::Fault;

        void set (const std::string& method, const std::string& path, const Fault& fault);
        void clear (const std::string& method, const std::string& path);
        void clearAll();
        std::optional<Fault> find (const std::string& method, const std::string& path) const;

        /** Whether the fault takes the endpoint's place, rather than only delaying it. */
        static bool replacesAnswer (const Fault& fault);

    private:
        static std::string key (const std::string& method, const std::string& path);

        mutable std::mutex mutex;
        std::map<std::string, Fault> faults;
    };
}
