#include "sync/PixelReservation.h"

#include <utility>

PixelReservation::PixelReservation (Count reservedCount, juce::int64 pixels) noexcept :
    count (std::move (reservedCount)), numPixels (count != nullptr ? pixels : 0)
{
}

PixelReservation::PixelReservation (PixelReservation&& other) noexcept :
    count (std::move (other.count)), numPixels (std::exchange (other.numPixels, 0))
{
}

PixelReservation& PixelReservation::operator= (PixelReservation&& other) noexcept
{
    if (this != &other)
    {
        release();
        count = std::move (other.count);
        numPixels = std::exchange (other.numPixels, 0);
    }

    return *this;
}

PixelReservation::~PixelReservation() { release(); }

void PixelReservation::release() noexcept
{
    if (count != nullptr && numPixels > 0)
        count->fetch_sub (numPixels);

    count.reset();
    numPixels = 0;
}
