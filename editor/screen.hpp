// The drawing area's model-to-pixel transform (drawing/transform.hpp) and
// the hit test.  A transform reads the area's size once; every redraw and
// every click asks for a fresh one.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "drawing/transform.hpp"
#include "model/simulator.hpp"

namespace raz {

AreaTrans area_trans(GtkWidget* area);

// neuron_radius in model units, by the horizontal scale of the transform.
double hit_radius(const AreaTrans& t);

// The key of the neuron nearest to p if it lies strictly within radius r;
// the lowest key among equally near ones.  An empty network gives no hit.
std::optional<std::int32_t> lookup_neuro(const NeuralNet& net, Point2D p, double r);

}  // namespace raz
