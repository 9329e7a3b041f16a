/*
 * Helpers that drive the real editor under an X server from inside the test process.
 * start_test_editor waits until the editor window and drawing area are mapped and sized. GTK is
 * then advanced either by pump, which drains pending events after a display sync, or by
 * run_main_loop_for and close_test_editor, which run a real main loop until a callback quits it.
 * Input goes through the X server (pointer warp, XTest keys and buttons) or through direct signal
 * emission. pixel_at reads the window back one pixel at a time.
 */
#include "gui_support.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "editor/glib_handles.hpp"
#include "editor/startup.hpp"

namespace raz::test {

FailureReporter& reporter() {
  // A function-local static is built on first use and shared by every test in the process.
  static FailureReporter r("razryadia-test");
  return r;
}

std::string source_dir() {
  const char* d = std::getenv("RAZ_SOURCE_DIR");
  // Throwing here makes a missing variable fail at once, instead of surfacing later as a failure
  // to load a file.
  if (!d) throw std::runtime_error("RAZ_SOURCE_DIR is not set");
  return d;
}

std::string ui_file() { return source_dir() + "/ui/dendo.glade"; }

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  const GListPtr list(gtk_container_get_children(GTK_CONTAINER(container)));
  // GListPtr frees only the list cells. The widgets stay owned by the container, so the returned
  // pointers stay valid only while the children remain.
  for (GList* l = list.get(); l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  return out;
}

std::string label_text(GtkWidget* label) { return gtk_label_get_text(GTK_LABEL(label)); }

void pump() {
  // The sync comes first, so events that the X server generated for earlier requests are queued
  // before gtk_events_pending is asked.
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration();
}

bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!pred()) {
    // The deadline is checked before each pump and pred again after it. With the default 3000 ms
    // and a 2 ms sleep, this is at most about 1500 rounds.
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void run_main_loop_for(int ms) {
  // The callback returns FALSE, so the timer fires once; its gtk_main_quit ends the gtk_main below
  // after about ms milliseconds.
  guint id = g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return FALSE;
      },
      nullptr);
  gtk_main();
  (void)id;
}

Editor start_test_editor(bool with_timers) {
  // The GUI is marked ready before startup, so failures during startup already show boxes.
  reporter().set_gui_ready();
  Editor ed = start_editor(reporter(), ui_file(), with_timers);
  GtkWidget* area = ed.widgets.sim_area;
  // A size above 1 by 1 is required, so the 1 by 1 allocation a widget has before layout does not
  // count as shown.
  bool ok = pump_until([&] {
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    return gtk_widget_get_mapped(ed.widgets.window1) && gtk_widget_get_mapped(area) &&
           a.width > 1 && a.height > 1;
  });
  if (!ok) throw std::runtime_error("the editor window did not appear");
  pump();
  return ed;
}

void close_test_editor(Editor& ed) {
  // A null window1 marks an editor already closed, so a second call returns at once.
  if (!ed.widgets.window1) return;
  // The window's destroy handler leaves the main loop: run one to leave.
  g_idle_add(
      [](gpointer w) -> gboolean {
        // The destroy runs from an idle callback inside the gtk_main below, because the window's
        // destroy handler quits a main loop, and one must be running for that quit to end it.
        gtk_widget_destroy(GTK_WIDGET(w));
        return FALSE;
      },
      ed.widgets.window1);
  gtk_main();
  // Clearing window1 makes a later close_test_editor return at once.
  ed.widgets.window1 = nullptr;
  pump();
}

void redraw_now(GtkWidget* area) {
  gtk_widget_queue_draw(area);
  // Processing the queued update now, children included, runs the expose handler before this
  // function returns.
  gdk_window_process_updates(gtk_widget_get_window(area), TRUE);
  gdk_display_sync(gdk_display_get_default());
}

Rgb pixel_at(GtkWidget* widget, int x, int y) {
  GdkWindow* win = gtk_widget_get_window(widget);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // A widget without a window of its own draws into its parent's window at
  // its allocation.
  int ox = gtk_widget_get_has_window(widget) ? 0 : a.x;
  int oy = gtk_widget_get_has_window(widget) ? 0 : a.y;
  const ObjectRef<GdkPixbuf> pb(gdk_pixbuf_get_from_drawable(
      nullptr, win, gdk_drawable_get_colormap(win), ox + x, oy + y, 0, 0, 1, 1));
  if (!pb) throw std::runtime_error("cannot read the pixel back");
  const guchar* p = gdk_pixbuf_get_pixels(pb.get());
  // The 1 by 1 pixbuf holds the pixel's red, green and blue as its first three bytes.
  return Rgb{p[0], p[1], p[2]};
}

void focus_window(GtkWidget* window) {
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  // The wait lasts until GTK reports toplevel focus or the default 3 s pass; the result is not
  // checked.
  pump_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); });
}

void press_keys(GtkWidget* window, const std::vector<guint>& keys) {
  GdkWindow* win = gtk_widget_get_window(window);
  for (guint k : keys) {
    gdk_test_simulate_key(win, -1, -1, k, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(win, -1, -1, k, GdkModifierType(0), GDK_KEY_RELEASE);
    pump();
  }
}

bool map_from_outside(GtkWidget* toplevel, bool mapped) {
  GdkWindow* top = gtk_widget_get_window(toplevel);
  Display* display = GDK_WINDOW_XDISPLAY(top);
  if (mapped) {
    XMapWindow(display, GDK_WINDOW_XID(top));
  } else {
    XUnmapWindow(display, GDK_WINDOW_XID(top));
  }
  XSync(display, False);
  // The result is true once the iconified flag is clear for a map, or set for an unmap.
  return pump_until(
      [&] { return ((gdk_window_get_state(top) & GDK_WINDOW_STATE_ICONIFIED) == 0) == mapped; });
}

static void warp_to(GtkWidget* area, int x, int y) {
  GdkWindow* win = gtk_widget_get_window(area);
  int ox = 0, oy = 0;
  // The origin is in root-window coordinates. A widget without its own window adds its allocation
  // offset, as in pixel_at.
  gdk_window_get_origin(win, &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  if (!gtk_widget_get_has_window(area)) {
    ox += a.x;
    oy += a.y;
  }
  gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + x, oy + y);
  gdk_display_sync(gdk_display_get_default());
  // The wait lasts until GTK reports the pointer at (x, y) in the area's coordinates, so the event
  // that follows finds it there.
  pump_until([&] {
    int px = -1, py = -1;
    gtk_widget_get_pointer(area, &px, &py);
    return px == x && py == y;
  });
}

void click_at(GtkWidget* area, int x, int y) {
  warp_to(area, x, y);
  GdkEventButton ev{};
  ev.type = GDK_BUTTON_PRESS;
  ev.window = gtk_widget_get_window(area);
  ev.button = 1;
  ev.x = x;
  ev.y = y;
  gboolean handled = FALSE;
  // Direct emission runs the handlers without an X event or pointer grab; real_click_at goes
  // through the X server instead.
  g_signal_emit_by_name(area, "button-press-event", &ev, &handled);
}

void real_click_at(GtkWidget* area, int x, int y) {
  warp_to(area, x, y);
  GdkWindow* win = gtk_widget_get_window(area);
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  int ox = gtk_widget_get_has_window(area) ? 0 : a.x;
  int oy = gtk_widget_get_has_window(area) ? 0 : a.y;
  // Press and release are sent at the same point, so handlers that act on release also run.
  gdk_test_simulate_button(win, ox + x, oy + y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(win, ox + x, oy + y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
  pump();
}

}  // namespace raz::test
