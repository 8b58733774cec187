#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

/** Wall-clock timing for the benchmarks that measure whole operations, repeated a few times. */
namespace BenchmarkTiming
{
    /** The median of the values: one slow round on a busy machine does not move it. */
    inline double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** How long the function takes, in milliseconds. */
    template <typename Function>
    double timeMs (Function&& function)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        function();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}
