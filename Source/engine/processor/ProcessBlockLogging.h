#pragma once

#include <cstdint>

namespace sivorn
{

/**
    Whether processBlock call n (counted from 0 across the process) writes its
    descriptive log line: the first five calls, then every power of two.
*/
constexpr bool isLoggedBlock (uint64_t n) noexcept
{
    return n < 5 || (n & (n - 1)) == 0;
}

} // namespace sivorn
