#pragma once

#include <cstdint>
#include <string_view>

namespace sivorn::svg
{

/** CSS's named colours as 0xrrggbb; false for a name that is none of them. Any case. */
bool findNamedColour (std::string_view name, uint32_t& rgb) noexcept;

} // namespace sivorn::svg
