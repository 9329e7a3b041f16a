// The picture of the network, drawn afresh on every expose of the drawing
// area: synapse fans, the fans of neurons that fired since the last redraw in
// red, the selection and link-source rings, the neuron discs and labels.
//
// In: the editor's cells (read once per redraw), the fired log (taken and
// emptied), the area's window and size.  Out: pixels on the window; nothing
// of the network changes.  Fails with a user error carrying cairo's status
// text when an element's context ends in a status other than success.
//
// Every element (a fan, a disc, a label) is drawn on a fresh cairo context of
// its own.  A key that the network lacks (fired, selected, a link source, a
// synapse target) is left out of the picture, and a line whose direction has
// length zero is left out instead of handing cairo not-a-number coordinates.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "editor/editor.hpp"

namespace raz {

inline constexpr int synapse_width = 5;
inline constexpr int border_width = 5;

// (red, green, blue, alpha), nominally in [0, 1]; handed to cairo unclamped.
struct Color {
  double red;
  double green;
  double blue;
  double alpha;
};

inline constexpr Color fan_color{0.8, 0.8, 0.0, 0.5};
inline constexpr Color fired_color{1.0, 0.0, 0.0, 1.0};
inline constexpr Color inhibitory_dot_color{0.0, 0.0, 0.8, 0.5};
inline constexpr Color selection_color{0.0, 1.0, 0.0, 0.6};
inline constexpr Color link_source_color{1.0, 0.0, 1.0, 0.6};
inline constexpr Color label_color{1.0, 1.0, 1.0, 1.0};

// The disc colour of a neuron from its potential and summed inhibition:
// (k, s / 20, 1 - k, 0.8) with k = (potential + 70) / 20; no clamping.
Color neuro_color(const Neuron& n);

// Runs draw on cr, which it takes over, then reads cr's status and destroys
// cr, also when draw fails; a status other than success fails with the user
// error whose description is cairo's text for that status.
void draw_in_context(cairo_t* cr, const std::function<void(cairo_t*)>& draw);

// Where the elements of a redraw go.  Window: every element's context is
// made on the area's window.  Buffer: every element's context is made on a
// client-side image the size of the area, which starts as a copy of what the
// window shows and is painted onto the window once at the end (the labels
// take the window's font options).  The pictures agree but for rounding, as
// the X server rasterises and composites the window's drawing itself: a level
// or two inside shapes, a few more on antialiased edges.  Far fewer requests
// reach the X server.
enum class CanvasTarget { Window, Buffer };

// One whole redraw onto the given target; true.
gboolean draw_canvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                     GtkWidget* area, CanvasTarget target);

// The expose handler of sim_area: draw_canvas onto the buffer; always true.
gboolean updateCanvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                      GtkWidget* area);

}  // namespace raz
