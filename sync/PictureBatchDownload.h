#pragma once

#include "sync/PictureFile.h"

#include <map>
#include <vector>

/**
    Fetches and decodes a set of picture files with a few connections at once, and
    returns when all are done.

    The picture model refreshes on the message thread and blocks the host's interface
    while it waits, and each fetch spends most of its time waiting for the network;
    overlapping them cuts that wait to roughly the slowest file of each round.
*/
class PictureBatchDownload
{
public:
    /** A picture to fetch: its id and the address of its file. */
    struct Request
    {
        juce::String id, address;
    };

    /** Connections that are open at the same time at most. */
    static constexpr int maximumConnections = 8;

    /** The pictures whose files arrived and decode as images, by id; the others are left out. */
    static std::map<juce::String, PictureFile> fetchAll (const std::vector<Request>& requests,
                                                         int connectionLimit = maximumConnections);
};
