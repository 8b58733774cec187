// The body of the service's answer to the track-creation POST ({"track": {...}} with 201),
// taken in as the request takes in the bytes it reads. The plug-in reads nothing of this
// body but what every answer goes through (the bounds, UTF-8, the JSON reader): the status
// alone says the track exists, and the sync round that follows brings the track itself.

#include "FuzzEnvironment.h"
#include "sync/TrackCreationRequest.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzEnvironment::get();

    const auto answer = FuzzEnvironment::answer (TrackCreationRequest::createdStatus, data, size);

    // The track exists on the service whatever its body holds: taking a body we cannot read
    // for a failure would have the user create the same track again.
    if (! TrackCreationRequest::succeeded (answer))
        __builtin_trap();

    return 0;
}
