#include "helpers/AllocationTrap.h"

#include "helpers/AllocationCounter.h"

namespace
{
    // A plain thread-local, as the allocator itself reads it.
    thread_local AllocationTrap* armed = nullptr;
}

AllocationTrap::AllocationTrap (std::size_t minimum, std::function<void()> onAllocationToRun) :
    minimumBytes (minimum), onAllocation (std::move (onAllocationToRun))
{
    armed = this;
}

AllocationTrap::~AllocationTrap()
{
    if (armed == this)
        armed = nullptr;
}

bool AllocationTrap::isAvailable()
{
    return AllocationCounter::isAvailable();
}

void AllocationTrap::allocating (std::size_t bytes) noexcept
{
    auto* trap = armed;

    if (trap == nullptr || bytes < trap->minimumBytes)
        return;

    // Disarmed first: what the function does must not spring it again.
    armed = nullptr;
    trap->sprung = true;
    trap->onAllocation();
}
