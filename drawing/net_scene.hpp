// The picture of a network as a Scene: what one redraw draws, read from a
// network value and the editor's plain inputs, in drawing order.
//
//   1. every neuron's synapse fan in the fan colour, in ascending key order;
//   2. the fans of the fired keys, in the order given, repeats included, in
//      the fired colour;
//   3. the selection ring (a disc 2 * neuron_radius + border_width wide);
//   4. the link-source ring, over it;
//   5. every neuron's disc in neuro_color;
//   6. every neuron's label, its position in key order counted from 0.
//
// A fan's trunk runs from the neuron's rim to the centroid of the neuron and
// its targets, each branch from the centroid to its target's rim, with an
// end dot 2 * i_exitation wide there.  A key the network lacks (fired,
// selected, a link source, a synapse target) is left out of the picture, and
// a line whose direction has length zero is left out instead of handing
// cairo not-a-number coordinates.
//
// Reads the network's cells (potentials, inhibition lists, weights), so it
// runs where they may be read: on the GUI thread.  No GTK here.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drawing/scene.hpp"
#include "drawing/transform.hpp"
#include "model/simulator.hpp"

namespace raz {

// The extra diameter of the two highlight discs.
inline constexpr int border_width = 5;

// The disc colour of a neuron from its potential and summed inhibition:
// (k, s / 20, 1 - k, 0.8) with k = (potential + 70) / 20; no clamping.
Color neuro_color(const Neuron& n);

// What the picture shows besides the network.
struct SceneInputs {
  // The fired keys, newest step first, each step's keys in the order it
  // reported them.
  std::span<const std::int32_t> fired;
  std::optional<std::int32_t> selected;
  // The source of a link that waits for its target.
  std::optional<std::int32_t> link_source;
  // The drawing area's size in pixels: the transform's and the image's.
  int width = 0;
  int height = 0;
};

struct NetScene {
  Scene scene;
  // How many elements come before the fired fans.
  std::size_t before_fired = 0;
};

// font_options and font as for Scene.
NetScene scene_of_network(const NeuralNet& net, const SceneInputs& in,
                          const cairo_font_options_t* font_options, const LabelFont* font);

}  // namespace raz
