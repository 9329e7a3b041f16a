#include "model/point2d.hpp"

#include <cmath>

// Compiled with -fno-builtin-pow (model/CMakeLists.txt): at -O2 GCC turns
// pow(x, 2.0) into x * x, and the lengths are those of the C library's pow.

namespace raz {

double v_length(Point2D v) { return std::sqrt(std::pow(v.p_x, 2.0) + std::pow(v.p_y, 2.0)); }

double v_length(Pair v) { return std::sqrt(std::pow(v.first, 2.0) + std::pow(v.second, 2.0)); }

}  // namespace raz
