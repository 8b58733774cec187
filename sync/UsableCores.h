#pragma once

/**
    How many cores this process may run on.

    Not the machine's count: a host, a container or `taskset` may hold the process to fewer,
    and work sized for cores it cannot use only crowds the ones it has.
*/
class UsableCores
{
public:
    /** At least one. Any thread. */
    static int count();

private:
    /** The platform's answer, or 0 when it has none. */
    static int fromPlatform();
};
