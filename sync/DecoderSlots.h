#pragma once

#include <condition_variable>
#include <mutex>

/**
    How many pictures the process decodes at once: as many as it may use cores, but one.

    Decoding is the heavy part of a picture's arrival, and a track's files arrive on many
    connections at once. Were they all decoded together, the host's message thread (and its
    audio) would share the cores with them and wait its turn: one core is left to it.

    Any thread; a slot is held only around a decode, with no other lock taken meanwhile.
*/
class DecoderSlots
{
public:
    /** The process's slots. */
    static DecoderSlots& shared();

    explicit DecoderSlots (int slotsAtOnce);

    /** How many pictures may decode at once. */
    int size() const { return numSlots; }

    /** Holds a slot while it lives, waiting for one when all are taken. */
    class Slot
    {
    public:
        explicit Slot (DecoderSlots& slotsToUse);
        ~Slot();

    private:
        DecoderSlots& slots;
    };

private:
    const int numSlots;
    std::mutex mutex;
    std::condition_variable freed;
    int numFree;
};
