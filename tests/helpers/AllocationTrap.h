#pragma once

#include <cstddef>
#include <functional>

/**
    Stops the calling thread at its first heap allocation of at least a given size, for as
    long as a function it calls there runs: a test can then act while that thread is in the
    midst of whatever allocates so much (copying a large block, say), whatever locks it holds.

    The function runs inside the allocator: it must allocate nothing itself (waiting on
    atomics and sleeping are fine). It runs once per trap. Like AllocationCounter, it needs
    the test executable's own allocation functions, and isAvailable() says whether this
    build has them.
*/
class AllocationTrap
{
public:
    AllocationTrap (std::size_t minimumBytes, std::function<void()> onAllocation);
    ~AllocationTrap();

    /** Whether the trap has caught an allocation. */
    bool caught() const { return sprung; }

    /** False when this build cannot trap (sanitizer builds). */
    static bool isAvailable();

    /** Called by the test executable's allocation functions. */
    static void allocating (std::size_t bytes) noexcept;

    AllocationTrap (const AllocationTrap&) = delete;
    AllocationTrap& operator= (const AllocationTrap&) = delete;

private:
    const std::size_t minimumBytes;
    const std::function<void()> onAllocation;
    bool sprung = false;
};
