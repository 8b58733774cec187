/*
 * Prefers the platform's count, falls back to the standard library's, and never answers below one.
 */
#include "sync/UsableCores.h"

#include <algorithm>
#include <thread>

int UsableCores::count()
{
    const auto platform = fromPlatform();
    return std::max (1, platform > 0 ? platform : static_cast<int> (std::thread::hardware_concurrency()));
}
