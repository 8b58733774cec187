#include "sync/DecodingBudget.h"

#include "net/InputLimits.h"

bool DecodingBudget::allows (DecodingBudget* budget, juce::int64 width, juce::int64 height, size_t fileBytes, juce::int64 leastFileBytes)
{
    return InputLimits::allowsPictureSize (width, height)
           && static_cast<juce::int64> (fileBytes) >= leastFileBytes
           && (budget == nullptr || budget->take (width * height));
}

bool DecodingBudget::take (juce::int64 pixels)
{
    auto left = remaining.load();

    do
    {
        if (pixels > left)
        {
            ++numRefusals;
            return false;
        }
    } while (! remaining.compare_exchange_weak (left, left - pixels));

    return true;
}
