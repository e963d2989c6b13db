#pragma once

#include <cstdint>
#include <cstring>

namespace sivorn
{

/** Two floats in one 64-bit word, so a pair is stored and loaded by one lock-free atomic. */
inline uint64_t packFloats (float low, float high) noexcept
{
    uint32_t lowBits, highBits;
    std::memcpy (&lowBits, &low, sizeof (lowBits));
    std::memcpy (&highBits, &high, sizeof (highBits));
    return (uint64_t) lowBits | ((uint64_t) highBits << 32);
}

/** The two floats packFloats put in the word. */
inline void unpackFloats (uint64_t word, float& low, float& high) noexcept
{
    const auto lowBits = (uint32_t) word;
    const auto highBits = (uint32_t) (word >> 32);
    std::memcpy (&low, &lowBits, sizeof (lowBits));
    std::memcpy (&high, &highBits, sizeof (highBits));
}

} // namespace sivorn
