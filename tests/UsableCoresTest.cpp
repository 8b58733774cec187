#include "sync/UsableCores.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

namespace
{
    /** Holds the calling thread to the first of its cores while it lives, as `taskset` would hold a process. */
    class HeldToOneCore
    {
    public:
        HeldToOneCore()
        {
            CPU_ZERO (&before);
            held = sched_getaffinity (0, sizeof (before), &before) == 0;

            cpu_set_t one;
            CPU_ZERO (&one);

            for (int core = 0; core < CPU_SETSIZE; ++core)
            {
                if (CPU_ISSET (core, &before))
                {
                    CPU_SET (core, &one);
                    break;
                }
            }

            held = held && sched_setaffinity (0, sizeof (one), &one) == 0;
        }

        ~HeldToOneCore()
        {
            if (held)
                sched_setaffinity (0, sizeof (before), &before);
        }

        bool held = false;

    private:
        cpu_set_t before;
    };
}

TEST (UsableCores, CountsTheCoresTheProcessMayRunOnNotTheMachines)
{
    const auto machine = static_cast<int> (std::thread::hardware_concurrency());
    EXPECT_GE (UsableCores::count(), 1);
    EXPECT_LE (UsableCores::count(), std::max (1, machine));

    const HeldToOneCore oneCore;
    ASSERT_TRUE (oneCore.held);
    EXPECT_EQ (UsableCores::count(), 1);
}
