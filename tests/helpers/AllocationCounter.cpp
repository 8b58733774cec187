/*
 * Replaces the global allocation functions with ones that note a request and then hand it to
 * glibc's allocator. Noting adds to a per-thread tally while a counter lives on that thread, and
 * gives the AllocationTrap its chance to spring. A counter reads the tally as a difference, so the
 * tally is never reset. In sanitizer builds the replacements are left out and the count stays at
 * 0, so callers ask isAvailable() first.
 */
#include "helpers/AllocationCounter.h"

#include "helpers/AllocationTrap.h"
#include "helpers/SanitizerBuild.h"

#include <cstdlib>
#include <new>

// A sanitizer's runtime owns malloc and free; counting would wrap its allocator in ours.
#define VOLSNAP_COUNT_ALLOCATIONS (! VOLSNAP_SANITIZED)

namespace
{
    // Plain thread-locals: reading them allocates nothing, so the allocator may use them.
    thread_local int countersAlive = 0;
    thread_local std::size_t allocations = 0;
}

// The tally at construction is the baseline: if it stands at 5 here and at 8 later, count() gives
// 3. Nested counters thus each keep their own figure.
AllocationCounter::AllocationCounter() :
    countAtStart (allocations)
{
    ++countersAlive;
}

AllocationCounter::~AllocationCounter()
{
    --countersAlive;
}

std::size_t AllocationCounter::count() const
{
    return allocations - countAtStart;
}

bool AllocationCounter::isAvailable()
{
    return VOLSNAP_COUNT_ALLOCATIONS != 0;
}

#if VOLSNAP_COUNT_ALLOCATIONS

namespace
{
    void noteAllocation (std::size_t bytes) noexcept
    {
        // A number rather than a flag, so that an inner counter's end leaves an outer one
        // counting.
        if (countersAlive > 0)
            ++allocations;

        // Called even with no counter alive, as a trap works on its own. It runs before the block
        // is obtained, and noexcept means an exception from the trap's function ends the program.
        AllocationTrap::allocating (bytes);
    }
}

// glibc's own allocator, under the names it keeps for programs that wrap malloc.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        // Any resize counts as one allocation of the full new size, even one that shrinks the
        // block.
        noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        __libc_free (pointer);
    }
}

namespace
{
    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation (size);

        // Calls glibc directly, as going through malloc above would count the request twice. Zero
        // bytes become one, so that null can only mean failure.
        if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation (size);

        if (auto* pointer = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return __libc_malloc (size == 0 ? 1 : size);
}

// All forms of new take their blocks from glibc, aligned ones included, so one release function
// serves them all and size and alignment can be ignored.
void operator delete (void* pointer) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free (pointer); }

#endif
