#pragma once

#include "SvgGeometry.h"

#include <string_view>

namespace sivorn::svg
{

/** Reads SVG path data into the path. As SVG draws it: everything up to the first error; false when there was one. */
bool readPathData (std::string_view d, Path& path);

} // namespace sivorn::svg
