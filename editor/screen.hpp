// The model-to-pixel transform of the drawing area and the hit test.
//
// The model's unit square fills the area less a 30-pixel margin on every
// side, x to the right and y downward, each axis scaled on its own.  A
// transform reads the area's size once; every redraw and every click asks for
// a fresh one.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "model/simulator.hpp"

namespace raz {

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

AreaTrans area_trans(GtkWidget* area);
AreaTrans area_trans_of_size(int width, int height);

// neuron_radius in model units, by the horizontal scale of the transform.
double hit_radius(const AreaTrans& t);

// The key of the neuron nearest to p if it lies strictly within radius r;
// the lowest key among equally near ones.  An empty network gives no hit.
std::optional<std::int32_t> lookup_neuro(const NeuralNet& net, Point2D p, double r);

}  // namespace raz
