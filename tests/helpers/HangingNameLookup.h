#pragma once

#include <string>

/**
    Name lookups that hang, as on a network whose name server does not answer.

    Linked into a test program (Linux only), its getaddrinfo stands in for the C library's,
    which curl's resolver threads call: a host name ending in ".hang.test" waits for the
    hang time and then fails as an unanswered lookup does; every other name goes to the C
    library's lookup.
*/
namespace HangingNameLookup
{
    /** An address on a host whose lookup hangs. */
    std::string address (const std::string& path);

    /** How long a hanging lookup takes from now on (4 s unless set). */
    void setHangMs (int milliseconds);

    /** The lookups that have begun to hang so far. */
    int numStarted();

    /** The lookups hanging right now. */
    int numHanging();

    /** The threads of the process that are not hanging in a lookup. */
    int numThreadsOutsideLookups();
}
