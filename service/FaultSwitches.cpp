/*
 * Keeps at most one fault per method and path in a map behind a mutex. Setting a fault again
 * replaces the earlier one, and a lookup hands out a copy, which stays valid when another thread
 * clears the map.
 */
#include "service/FaultSwitches.h"

#include <algorithm>
#include <cctype>

namespace refservice
{
    void FaultSwitches::set (const std::string& method, const std::string& path, const Fault& fault)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        faults[key (method, path)] = fault;
    }

    void FaultSwitches::clear (const std::string& method, const std::string& path)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        faults.erase (key (method, path));
    }

    void FaultSwitches::clearAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        faults.clear();
    }

    std::optional<FaultSwitches::Fault> FaultSwitches::find (const std::string& method, const std::string& path) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = faults.find (key (method, path));

        if (found == faults.end())
            return std::nullopt;

        return found->second;
    }

    bool FaultSwitches::replacesAnswer (const Fault& fault)
    {
        // One of the three is enough; a fault with none of them leaves the endpoint to answer.
        return fault.status.has_value() || fault.body != Fault::Body::normal || fault.dropConnection;
    }

    // Upper-cases the method only, so "get" and "GET" share a key, while the path must match
    // exactly.
    std::string FaultSwitches::key (const std::string& method, const std::string& path)
    {
        auto upperMethod = method;
        // Taken as unsigned char because toupper is undefined for negative values.
        std::transform (upperMethod.begin(), upperMethod.end(), upperMethod.begin(), [] (unsigned char c) { return char (std::toupper (c)); });
        return upperMethod + " " + path;
    }
}
