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
#include "drawing/net_scene.hpp"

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

// The picture of one redraw as read on the GUI thread, and what reading it
// took from the fired log.
struct Picture {
  NetScene net;
  FiredLog fired;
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
                     const NeuralNet& net, const Selection& selected, int width, int height,
                     const cairo_font_options_t* font_options, const LabelFont* font) {
  FiredLog fired = takeFired();
  std::vector<std::int32_t> keys;
  for (const std::vector<std::int32_t>& step : fired)
    keys.insert(keys.end(), step.begin(), step.end());
  const SceneInputs in{keys, selected, waiting_link_source(state.modeRef.get()), width, height};
  return Picture{scene_of_network(net, in, font_options, font), std::move(fired)};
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
  if (failure.index < p.net.before_fired) state.firedLog.set(std::move(p.fired));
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

  switch (target) {
    case CanvasTarget::Window: {
      Picture p =
          read_picture(state, takeFired, net, selected, size.width, size.height, nullptr, nullptr);
      if (const std::optional<ElementFailure> failure = draw_on_window(window, p.net.scene)) {
        fail_redraw(state, p, *failure);
      }
      return TRUE;
    }
    case CanvasTarget::Buffer: {
      assert(state.redraw && "the editor's state carries its redraw workers");
      const WindowCopy copy = copy_of_window(window, size.width, size.height);
      const LabelFont& font = state.redraw->label_font(copy.font_options.get());
      Picture p = read_picture(state, takeFired, net, selected, size.width, size.height,
                               copy.font_options.get(), &font);
      if (const std::optional<ElementFailure> failure =
              draw_scene(state.redraw->pool(), copy.image.get(), p.net.scene,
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

namespace {
// Set on the area while the X server reports it fully obscured.
constexpr char kFullyObscured[] = "razryadia-fully-obscured";
}  // namespace

gboolean note_visibility(GtkWidget* widget, GdkEventVisibility* event) {
  const bool obscured = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
  g_object_set_data(G_OBJECT(widget), kFullyObscured, GINT_TO_POINTER(obscured ? 1 : 0));
  return FALSE;
}

bool area_can_be_seen(GtkWidget* area) {
  if (!gtk_widget_is_drawable(area)) return false;
  if (g_object_get_data(G_OBJECT(area), kFullyObscured)) return false;
  if (g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(area)), kFullyObscured)) return false;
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
