#pragma once

/**
    Hands the memory the process has freed back to the system.

    A full-size picture takes tens of megabytes in one block. glibc's allocator raises its
    threshold for serving such blocks from its own heaps each time one is freed, so after the
    first few, freed pictures stay in the heaps of whichever threads decoded them: the
    process's resident memory then grows past the full-size cache's budget although the
    cache keeps within it.
*/
class FreedMemory
{
public:
    /** Returns what the allocator holds free, where the platform's allocator keeps it.
        Takes a few milliseconds over a large heap: call it from a background thread, after
        pictures were let go. */
    static void giveBack();
};
