#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <limits>

/** Audio test material: buffers full of arbitrary bit patterns, and exact comparison. */
namespace TestSignals
{
    /** Fills every channel with random samples; every few samples is one of the values a
        pass-through must not touch either (denormals, infinities, NaN, signed zero). */
    inline void fillRandom (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        static constexpr float specials[] = { std::numeric_limits<float>::denorm_min(),
                                              -std::numeric_limits<float>::denorm_min() * 3.0f,
                                              std::numeric_limits<float>::infinity(),
                                              std::numeric_limits<float>::quiet_NaN(),
                                              -0.0f };
        constexpr int specialEvery = 7;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = (i % specialEvery == specialEvery - 1)
                                 ? specials[random.nextInt (static_cast<int> (std::size (specials)))]
                                 : random.nextFloat() * 2.0f - 1.0f;
        }
    }

    /** True when the channel holds exactly the same bits as the reference channel. */
    inline bool bitIdentical (const juce::AudioBuffer<float>& buffer, int channel,
                              const juce::AudioBuffer<float>& reference, int referenceChannel)
    {
        return std::memcmp (buffer.getReadPointer (channel),
                            reference.getReadPointer (referenceChannel),
                            sizeof (float) * static_cast<size_t> (buffer.getNumSamples()))
               == 0;
    }

    /** True when every sample of the channel is +0.0f. */
    inline bool silent (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (samples[i] != 0.0f || std::signbit (samples[i]))
                return false;

        return true;
    }
}
