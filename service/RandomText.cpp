/*
 * Turns the system's random numbers into hexadecimal text or into letter codes for people to type.
 */
#include "service/RandomText.h"

#include <random>

namespace refservice
{
    namespace
    {
        // One device per thread, so request threads can draw numbers at the same time without a
        // lock.
        std::random_device& systemRandom()
        {
            // libstdc++ reads the kernel's generator (getrandom or /dev/urandom) for this token.
            thread_local std::random_device device ("/dev/urandom");
            return device;
        }
    }

    std::string RandomText::hex (size_t numBytes)
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::uniform_int_distribution<int> byte (0, 255);
        std::string text;

        for (size_t i = 0; i < numBytes; ++i)
        {
            const auto value = byte (systemRandom());
            // The high half comes first: 0xa7 becomes "a7".
            text += digits[value >> 4];
            text += digits[value & 0xf];
        }

        return text;
    }

    std::string RandomText::userCode()
    {
        static constexpr char alphabet[] = "BCDFGHJKLMNPQRSTVWXZ";
        constexpr int codeLength = 8;
        constexpr int groupLength = 4;
        // Both bounds are included. The array holds 20 letters and a closing null, so sizeof is 21
        // and the last index is 19.
        std::uniform_int_distribution<size_t> letter (0, sizeof (alphabet) - 2);
        std::string code;

        for (int i = 0; i < codeLength; ++i)
        {
            if (i == groupLength)
                code += '-';

            code += alphabet[letter (systemRandom())];
        }

        return code;
    }
}
