#pragma once

#include <cstddef>

/**
    Counts the heap allocations (operator new in all its forms, malloc, calloc, realloc)
    made on the calling thread while an instance is alive.

    The test executable replaces the global allocation functions with counting ones (which
    also spring an AllocationTrap). Builds with a sanitizer keep the sanitizer's own
    allocator instead, and isAvailable() says so.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations seen on this thread so far. */
    std::size_t count() const;

    /** False when this build cannot count (sanitizer builds). */
    static bool isAvailable();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t countAtStart;
};
