#pragma once

#include <string>

namespace refservice
{
    /** Unpredictable texts for the secrets the service hands out. */
    class RandomText
    {
    public:
        /** numBytes random bytes from the operating system, as lowercase hexadecimal. */
        static std::string hex (size_t numBytes);

        /** A login code as people type it: eight letters without vowels (so no words
            appear) and without look-alikes, grouped "XXXX-XXXX". */
        static std::string userCode();
    };
}
