/*
 * Maps model coordinates to pixels and back, keeping a 30-pixel margin on every side and scaling
 * each axis by the area's size less 60.
 */
#include "drawing/transform.hpp"

namespace raz {

Pair AreaTrans::toScreen(Point2D p) const {
  return {30.0 + (W - 60.0) * p.p_x, 30.0 + (H - 60.0) * p.p_y};
}

Point2D AreaTrans::fromScreen(int xs, int ys) const {
  // Inverts toScreen: with W = 160, pixel column 80 gives (80 - 30) / 100 = 0.5.
  return {static_cast<double>(xs - 30) / (W - 60.0), static_cast<double>(ys - 30) / (H - 60.0)};
}

AreaTrans area_trans_of_size(int width, int height) {
  return AreaTrans{static_cast<double>(width), static_cast<double>(height)};
}

}  // namespace raz
