#pragma once

/** The two ways a login ends: the user logs out, or a sync finds the token refused. */
struct EndedLogin
{
    const char* name;
    bool tokenRefused; ///< false: the user logs out
};

inline constexpr EndedLogin endedLogins[] = {
    { "a logout", false },
    { "a sync that finds its token refused", true },
};
