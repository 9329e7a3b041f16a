#include "editor/canvas.hpp"

#include <cairo.h>

#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "editor/screen.hpp"

namespace raz {
namespace {

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, FontOptionsDeleter>;

// Reads the context's status, destroys the context, then fails on anything
// but success.
void finish_context(ContextPtr cr) {
  const cairo_status_t status = cairo_status(cr.get());
  cr.reset();
  if (status != CAIRO_STATUS_SUCCESS) throw user_error(cairo_status_to_string(status));
}

// A client-side stand-in for the window: an image of what the window shows,
// and the window's font options, which a context on the window would take
// from its surface (an image surface has others: the labels' outlines would
// be hinted differently).
struct WindowCopy {
  SurfacePtr image;
  FontOptionsPtr font_options;
};

// Hands out a fresh context for every element of one redraw: on the window
// itself, or on the client-side copy that stands in for it.
class Canvas {
 public:
  explicit Canvas(GdkWindow* window) : window_(window), copy_(nullptr) {}
  explicit Canvas(const WindowCopy& copy) : window_(nullptr), copy_(&copy) {}
  ContextPtr fresh_context() const {
    if (!copy_) return ContextPtr(gdk_cairo_create(window_));
    ContextPtr cr(cairo_create(copy_->image.get()));
    cairo_set_font_options(cr.get(), copy_->font_options.get());
    return cr;
  }

 private:
  GdkWindow* window_;
  const WindowCopy* copy_;
};

void in_element_context(const Canvas& canvas, const std::function<void(cairo_t*)>& draw) {
  draw_in_context(canvas.fresh_context().release(), draw);
}

void set_source(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// From p1 to p2; with p1 = p2 and round caps cairo paints a dot whose
// diameter is the line width.
void draw_line(cairo_t* cr, Pair p1, Pair p2) {
  cairo_move_to(cr, p1.first, p1.second);
  cairo_line_to(cr, p2.first, p2.second);
  cairo_stroke(cr);
}

// The unit of a vector of length zero has not-a-number components, which
// cairo would quietly draw at the window's edge.
bool has_direction(Pair v) { return v_length(v) != 0.0; }

// What the elements of one redraw share.
struct Scene {
  const Canvas& canvas;
  AreaTrans t;
  const NeuronMap<Neuron>& map;
};

void draw_synapses(const Scene& s, Color colour, const Neuron& n) {
  if (n.n_synapses.empty()) return;
  struct Branch {
    Impulse impulse;
    Point2D target;
  };
  std::vector<Branch> branches;
  branches.reserve(n.n_synapses.size());
  for (const Synapse& syn : n.n_synapses) {
    const Impulse impulse = syn.s_weight.get();
    // A target the network lacks has no position: its branch is left out and
    // it does not count in the centroid.
    const Neuron* target = s.map.find(syn.s_target);
    if (!target) continue;
    branches.push_back({impulse, target->n_coords});
  }

  Point2D sum = n.n_coords;
  for (const Branch& b : branches) sum = sum + b.target;
  const Point2D centroid = (1.0 / static_cast<double>(branches.size() + 1)) * sum;
  const Pair P = s.t.toScreen(n.n_coords);
  const Pair C = s.t.toScreen(centroid);
  const double radius = static_cast<double>(neuron_radius);

  in_element_context(s.canvas, [&](cairo_t* cr) {
    set_source(cr, colour);
    cairo_set_line_width(cr, static_cast<double>(2 * synapse_width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Pair trunk = C - P;
    if (has_direction(trunk)) draw_line(cr, P + (radius * v_unit(trunk)), C);
    for (const Branch& b : branches) {
      set_source(cr, colour);
      cairo_set_line_width(cr, static_cast<double>(synapse_width));
      const Pair v = s.t.toScreen(b.target) - C;
      // A centroid on the target's centre leaves the branch no direction to
      // run in; its end dot then marks the centroid, under the target's disc.
      Pair end = C;
      if (has_direction(v)) {
        end = C + ((v_length(v) - radius) * v_unit(v));
        draw_line(cr, C, end);
      }
      cairo_set_line_width(cr, 2.0 * i_exitation(b.impulse));
      if (std::holds_alternative<InhibitoryImp>(b.impulse)) set_source(cr, inhibitory_dot_color);
      draw_line(cr, end, end);
    }
  });
}

void draw_neuron(const Scene& s, std::optional<Color> override, std::int32_t extra,
                 const Neuron& n) {
  const Color colour = override ? *override : neuro_color(n);
  const Pair P = s.t.toScreen(n.n_coords);
  in_element_context(s.canvas, [&](cairo_t* cr) {
    set_source(cr, colour);
    cairo_set_line_width(cr, static_cast<double>(2 * neuron_radius + extra));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw_line(cr, P, P);
  });
}

void draw_label(const Scene& s, Point2D p, std::size_t index) {
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits - 1, index);
  *res.ptr = '\0';
  const Pair origin = s.t.toScreen(p);
  in_element_context(s.canvas, [&](cairo_t* cr) {
    cairo_move_to(cr, origin.first, origin.second);
    set_source(cr, label_color);
    cairo_text_path(cr, digits);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.0);
    cairo_stroke(cr);
  });
}

// The source key of a link that waits for its target.
std::optional<std::int32_t> waiting_link_source(const MouseMode& mode) {
  using Key = std::optional<std::int32_t>;
  return std::visit(Overloaded{[](const SM_Select&) -> Key { return std::nullopt; },
                             [](const SM_AddNeuron&) -> Key { return std::nullopt; },
                             [](const SM_AddExLinkSource&) -> Key { return std::nullopt; },
                             [](const SM_AddExLinkTarget& m) -> Key { return m.source; },
                             [](const SM_AddInhLinkSource&) -> Key { return std::nullopt; },
                             [](const SM_AddInhLinkTarget& m) -> Key { return m.source; },
                             [](const SM_Exite&) -> Key { return std::nullopt; }},
                    mode);
}

// A client-side copy of what the window shows now (during an expose: the
// window's background, as the toolkit has just laid it down), the size of
// the area.  Copying rather than filling with a colour keeps whatever the
// toolkit put beneath: a background pixmap of the theme, too.
WindowCopy copy_of_window(GdkWindow* window, int width, int height) {
  WindowCopy copy{SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
                  FontOptionsPtr(cairo_font_options_create())};
  ContextPtr from(gdk_cairo_create(window));
  cairo_surface_get_font_options(cairo_get_target(from.get()), copy.font_options.get());
  ContextPtr to(cairo_create(copy.image.get()));
  cairo_set_source_surface(to.get(), cairo_get_target(from.get()), 0, 0);
  cairo_set_operator(to.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(to.get());
  finish_context(std::move(to));
  finish_context(std::move(from));
  return copy;
}

// Paints the image onto the window in one go; the status of that context.
cairo_status_t paint_onto_window(GdkWindow* window, cairo_surface_t* image) {
  ContextPtr cr(gdk_cairo_create(window));
  cairo_set_source_surface(cr.get(), image, 0, 0);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  return cairo_status(cr.get());
}

void draw_elements(const Scene& scene, const EditorState& state,
                   const std::function<FiredLog()>& takeFired, const NeuralNet& net,
                   const Selection& selected) {
  for (auto [key, n] : net.nn_map) draw_synapses(scene, fan_color, n);

  const FiredLog fired = takeFired();
  for (const std::vector<std::int32_t>& step : fired) {
    for (std::int32_t key : step) {
      if (const Neuron* n = net.nn_map.find(key)) draw_synapses(scene, fired_color, *n);
    }
  }

  if (selected) {
    if (const Neuron* n = net.nn_map.find(*selected)) {
      draw_neuron(scene, selection_color, border_width, *n);
    }
  }

  if (const std::optional<std::int32_t> source = waiting_link_source(state.modeRef.get())) {
    if (const Neuron* n = net.nn_map.find(*source)) {
      draw_neuron(scene, link_source_color, border_width, *n);
    }
  }

  for (auto [key, n] : net.nn_map) draw_neuron(scene, std::nullopt, 0, n);

  std::size_t index = 0;
  for (auto [key, n] : net.nn_map) draw_label(scene, n.n_coords, index++);
}

}  // namespace

void draw_in_context(cairo_t* cr, const std::function<void(cairo_t*)>& draw) {
  ContextPtr owned(cr);
  draw(cr);
  finish_context(std::move(owned));
}

Color neuro_color(const Neuron& n) {
  const double e = n.n_exitation.get();
  const double s = sum_inhibitors(n);
  const double k = (e - calm) / (threshold - calm);
  return Color{k, s / (threshold - calm), 1.0 - k, 0.8};
}

gboolean draw_canvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                     GtkWidget* area, CanvasTarget target) {
  const NeuralNet net = readCBRef(state.netRef);
  const Selection selected = readCBRef(state.selRef);
  GdkWindow* window = gtk_widget_get_window(area);
  assert(window && "the drawing area is drawn only while it has a window");
  GtkAllocation size;
  gtk_widget_get_allocation(area, &size);
  const AreaTrans t = area_trans_of_size(size.width, size.height);

  switch (target) {
    case CanvasTarget::Window: {
      const Canvas canvas(window);
      draw_elements(Scene{canvas, t, net.nn_map}, state, takeFired, net, selected);
      return TRUE;
    }
    case CanvasTarget::Buffer: {
      const WindowCopy copy = copy_of_window(window, size.width, size.height);
      const Canvas canvas(copy);
      try {
        draw_elements(Scene{canvas, t, net.nn_map}, state, takeFired, net, selected);
      } catch (...) {
        // The elements drawn before the failure stay on the window, as they
        // would have drawing straight onto it.
        paint_onto_window(window, copy.image.get());
        throw;
      }
      const cairo_status_t status = paint_onto_window(window, copy.image.get());
      if (status != CAIRO_STATUS_SUCCESS) throw user_error(cairo_status_to_string(status));
      return TRUE;
    }
  }
  assert(false && "every canvas target is handled");
  return TRUE;
}

gboolean updateCanvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                      GtkWidget* area) {
  return draw_canvas(state, takeFired, area, CanvasTarget::Buffer);
}

}  // namespace raz
