#include "editor/canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "drawing/cairo_handles.hpp"
#include "editor/screen.hpp"

namespace raz {
namespace {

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

// The unit of a vector of length zero has not-a-number components, which
// cairo would quietly draw at the window's edge.
bool has_direction(Pair v) { return v_length(v) != 0.0; }

// The picture of one redraw as read on the GUI thread, and what reading it
// took from the fired log.
struct Picture {
  Scene scene;
  FiredLog fired;
  // The elements before the fired fans: a redraw that fails among them
  // fails before taking the fired log.
  std::size_t before_fired = 0;
};

// Reads every element of one redraw, in drawing order, into the scene.
class PictureReader {
 public:
  PictureReader(Scene& scene, AreaTrans t, const NeuronMap<Neuron>& map)
      : scene_(scene), t_(t), map_(map) {}

  void fan(Color colour, const Neuron& n) {
    if (n.n_synapses.empty()) return;
    // Every weight is read here, before any drawing.
    targets_.clear();
    for (const Synapse& syn : n.n_synapses) {
      const Impulse impulse = syn.s_weight.get();
      // A target the network lacks has no position: its branch is left out
      // and it does not count in the centroid.
      const Neuron* target = map_.find(syn.s_target);
      if (!target) continue;
      targets_.push_back({impulse, target->n_coords});
    }

    Point2D sum = n.n_coords;
    for (const Target& b : targets_) sum = sum + b.position;
    const Point2D centroid = (1.0 / static_cast<double>(targets_.size() + 1)) * sum;
    const Pair P = t_.toScreen(n.n_coords);
    const Pair C = t_.toScreen(centroid);
    const double radius = static_cast<double>(neuron_radius);

    const Pair trunk = C - P;
    std::optional<Pair> trunk_start;
    if (has_direction(trunk)) trunk_start = P + (radius * v_unit(trunk));
    branches_.clear();
    for (const Target& b : targets_) {
      const Pair v = t_.toScreen(b.position) - C;
      // A centroid on the target's centre leaves the branch no direction to
      // run in; its end dot then marks the centroid, under the target's disc.
      FanBranch branch{has_direction(v), C, 2.0 * i_exitation(b.impulse),
                       std::holds_alternative<InhibitoryImp>(b.impulse)};
      if (branch.has_line) branch.end = C + ((v_length(v) - radius) * v_unit(v));
      branches_.push_back(branch);
    }
    scene_.add_fan(colour, trunk_start, C, branches_);
  }

  void neuron(std::optional<Color> override, std::int32_t extra, const Neuron& n) {
    const Color colour = override ? *override : neuro_color(n);
    scene_.add_disc(colour, static_cast<double>(2 * neuron_radius + extra),
                    t_.toScreen(n.n_coords));
  }

  void label(Point2D p, std::size_t index) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, index);
    scene_.add_label(t_.toScreen(p), std::string(digits, res.ptr));
  }

 private:
  struct Target {
    Impulse impulse;
    Point2D position;
  };
  Scene& scene_;
  AreaTrans t_;
  const NeuronMap<Neuron>& map_;
  std::vector<Target> targets_;
  std::vector<FanBranch> branches_;
};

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

// Reads the whole picture, taking the fired log.
Picture read_picture(const EditorState& state, const std::function<FiredLog()>& takeFired,
                     const NeuralNet& net, const Selection& selected, AreaTrans t,
                     const cairo_font_options_t* font_options, const LabelFont* font) {
  Picture p{Scene(font_options, font), {}, 0};
  PictureReader read(p.scene, t, net.nn_map);
  for (auto [key, n] : net.nn_map) read.fan(fan_color, n);

  p.before_fired = p.scene.size();
  p.fired = takeFired();
  for (const std::vector<std::int32_t>& step : p.fired) {
    for (std::int32_t key : step) {
      if (const Neuron* n = net.nn_map.find(key)) read.fan(fired_color, *n);
    }
  }

  if (selected) {
    if (const Neuron* n = net.nn_map.find(*selected)) {
      read.neuron(selection_color, border_width, *n);
    }
  }

  if (const std::optional<std::int32_t> source = waiting_link_source(state.modeRef.get())) {
    if (const Neuron* n = net.nn_map.find(*source)) {
      read.neuron(link_source_color, border_width, *n);
    }
  }

  for (auto [key, n] : net.nn_map) read.neuron(std::nullopt, 0, n);

  std::size_t index = 0;
  for (auto [key, n] : net.nn_map) read.label(n.n_coords, index++);
  return p;
}

// Every element on a context of its own made on the window, one after the
// other, up to the first failure.
std::optional<ElementFailure> draw_on_window(GdkWindow* window, const Scene& scene) {
  for (std::size_t i = 0; i < scene.size(); ++i) {
    ContextPtr cr(gdk_cairo_create(window));
    scene.draw(cr.get(), i);
    const cairo_status_t status = cairo_status(cr.get());
    if (status != CAIRO_STATUS_SUCCESS) return ElementFailure{i, status};
  }
  return std::nullopt;
}

// A failed redraw fails with cairo's text; one that failed before the fired
// fans leaves the fired log as it found it.
[[noreturn]] void fail_redraw(const EditorState& state, Picture& p, ElementFailure failure) {
  if (failure.index < p.before_fired) state.firedLog.set(std::move(p.fired));
  throw user_error(cairo_status_to_string(failure.status));
}

// Paints what the window shows now onto the image.
void paint_window_onto(GdkWindow* window, cairo_surface_t* image,
                       cairo_font_options_t* font_options = nullptr) {
  ContextPtr from(gdk_cairo_create(window));
  if (font_options) cairo_surface_get_font_options(cairo_get_target(from.get()), font_options);
  ContextPtr to(cairo_create(image));
  cairo_set_source_surface(to.get(), cairo_get_target(from.get()), 0, 0);
  cairo_set_operator(to.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(to.get());
  finish_context(std::move(to));
  finish_context(std::move(from));
}

// A client-side copy of what the window shows now (during an expose: the
// window's background, as the toolkit has just laid it down), the size of
// the area.  Copying rather than filling with a colour keeps whatever the
// toolkit put beneath: a background pixmap of the theme, too.  Copied
// again, it puts the image back as it was (nothing draws on the window
// before the image is painted onto it).
WindowCopy copy_of_window(GdkWindow* window, int width, int height) {
  WindowCopy copy{SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
                  FontOptionsPtr(cairo_font_options_create())};
  paint_window_onto(window, copy.image.get(), copy.font_options.get());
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

}  // namespace

void draw_in_context(ContextPtr cr, const std::function<void(cairo_t*)>& draw) {
  draw(cr.get());
  finish_context(std::move(cr));
}

Color neuro_color(const Neuron& n) {
  const double e = n.n_exitation.get();
  const double s = sum_inhibitors(n);
  const double k = (e - calm) / (threshold - calm);
  return Color{k, s / (threshold - calm), 1.0 - k, 0.8};
}

const LabelFont& RedrawWorkers::label_font(const cairo_font_options_t* options) {
  if (!font_ || !font_->made_for(options)) font_.emplace(options);
  return *font_;
}

std::shared_ptr<RedrawWorkers> make_redraw_workers() {
  // 0 when the machine does not say.
  return std::make_shared<RedrawWorkers>(std::max(std::thread::hardware_concurrency(), 1u));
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
      Picture p = read_picture(state, takeFired, net, selected, t, nullptr, nullptr);
      if (const std::optional<ElementFailure> failure = draw_on_window(window, p.scene)) {
        fail_redraw(state, p, *failure);
      }
      return TRUE;
    }
    case CanvasTarget::Buffer: {
      assert(state.redraw && "the editor's state carries its redraw workers");
      const WindowCopy copy = copy_of_window(window, size.width, size.height);
      const LabelFont& font = state.redraw->label_font(copy.font_options.get());
      Picture p = read_picture(state, takeFired, net, selected, t, copy.font_options.get(), &font);
      if (const std::optional<ElementFailure> failure =
              draw_scene(state.redraw->pool(), copy.image.get(), p.scene,
                         [window](cairo_surface_t* image) { paint_window_onto(window, image); })) {
        // The elements drawn before the failure stay on the window, as they
        // would have drawing straight onto it.
        paint_onto_window(window, copy.image.get());
        fail_redraw(state, p, *failure);
      }
      const cairo_status_t status = paint_onto_window(window, copy.image.get());
      if (status != CAIRO_STATUS_SUCCESS) throw user_error(cairo_status_to_string(status));
      return TRUE;
    }
  }
  assert(false && "every canvas target is handled");
  return TRUE;
}

bool area_can_be_seen(GtkWidget* area) {
  if (!gtk_widget_is_drawable(area)) return false;
  GdkWindow* window = gtk_widget_get_window(area);
  if (!gdk_window_is_viewable(window)) return false;
  const GdkWindowState hidden =
      static_cast<GdkWindowState>(GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN);
  return (gdk_window_get_state(gdk_window_get_toplevel(window)) & hidden) == 0;
}

gboolean updateCanvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                      GtkWidget* area) {
  // A picture nobody can see is not made; the fired log waits, bounded, for
  // the expose that comes when the area is shown again.
  if (!area_can_be_seen(area)) return TRUE;
  return draw_canvas(state, takeFired, area, CanvasTarget::Buffer);
}

}  // namespace raz
