// The model-to-pixel transform of a drawing area of a given size.
//
// The model's unit square fills the area less a 30-pixel margin on every
// side, x to the right and y downward, each axis scaled on its own.  A
// transform holds the area's size as it was read once; every redraw and
// every click asks for a fresh one.
#pragma once

#include "model/point2d.hpp"

namespace raz {

// The pixel radius of a drawn neuron, and the hit radius of a click.
inline constexpr int neuron_radius = 25;

struct AreaTrans {
  double W;
  double H;
  Pair toScreen(Point2D p) const;
  Point2D fromScreen(int xs, int ys) const;
  // The transform has a scale to work with (the area is more than 60 pixels
  // in both directions).
  bool usable() const { return W > 60.0 && H > 60.0; }
};

AreaTrans area_trans_of_size(int width, int height);

}  // namespace raz
