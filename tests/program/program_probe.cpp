// A GTK module that the out-of-process tests load into the real program
// (GTK_MODULES=<path of this module>).  It only watches: when window1 is
// mapped it writes where each named widget lies on the screen, when a spin
// button is mapped (a synapse row of the side panel) where its text field
// lies, when a message box is mapped the box's title and text, and every
// expose of the drawing area (each one a redraw of the picture) a line, to
// the file that RAZ_PROBE_LOG names.  Lines:
//   widget <name> <root x> <root y> <width> <height>
//   spin-button <root x> <root y> <width> <height>
//   box-title <title>
//   box-text <text>
//   expose sim_area
#include <gtk/gtk.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/glib_handles.hpp"

namespace {

using raz::GCharPtr;
using raz::ObjectRef;

void append_line(const std::string& line) {
  const char* path = std::getenv("RAZ_PROBE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

std::string number(int n) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

void write_geometry(GtkWidget* w, gpointer) {
  const char* name = gtk_widget_get_name(w);
  // A widget without a name of its own reports its class name.
  if (name && std::string(name) != G_OBJECT_TYPE_NAME(w) && gtk_widget_get_realized(w)) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
    if (!gtk_widget_get_has_window(w)) {
      x += a.x;
      y += a.y;
    }
    append_line(std::string("widget ") + name + " " + number(x) + " " + number(y) + " " +
                number(a.width) + " " + number(a.height));
  }
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), write_geometry, nullptr);
}

// After the resizes that GTK runs at a higher priority than idle; takes
// over the reference that came with window.
gboolean write_geometry_when_idle(gpointer window) {
  const ObjectRef<GtkWidget> w(GTK_WIDGET(window));
  write_geometry(w.get(), nullptr);
  append_line("geometry-done");
  return FALSE;
}

// The spin button's own window: its text field and arrows, as high as the
// button asks (its allocation can be higher).  Takes over the reference that
// came with spin.
gboolean write_spin_button_when_idle(gpointer spin) {
  const ObjectRef<GtkWidget> w(GTK_WIDGET(spin));
  if (gtk_widget_get_mapped(w.get())) {
    GdkWindow* win = gtk_widget_get_window(w.get());
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_origin(win, &x, &y);
    gdk_drawable_get_size(win, &width, &height);
    append_line("spin-button " + number(x) + " " + number(y) + " " + number(width) + " " +
                number(height));
  }
  return FALSE;
}

// "map" is the signal, not the event: a spin button made while the window
// is shown is mapped at once, and laid out only later.
gboolean on_map(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
  if (n < 1) return TRUE;
  GObject* obj = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (GTK_IS_SPIN_BUTTON(obj)) g_idle_add(write_spin_button_when_idle, g_object_ref(obj));
  return TRUE;
}

gboolean on_map_event(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
  if (n < 1) return TRUE;
  GObject* obj = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(obj)) return TRUE;
  GtkWidget* w = GTK_WIDGET(obj);
  if (GTK_IS_MESSAGE_DIALOG(w)) {
    gchar* got = nullptr;
    g_object_get(obj, "text", &got, nullptr);
    const GCharPtr text(got);
    const char* title = gtk_window_get_title(GTK_WINDOW(w));
    append_line(std::string("box-title ") + (title ? title : ""));
    append_line(std::string("box-text ") + (text ? text.get() : ""));
  } else if (std::string(gtk_widget_get_name(w)) == "window1") {
    g_idle_add(write_geometry_when_idle, g_object_ref(w));
  }
  return TRUE;
}

gboolean on_expose_event(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
  if (n < 1) return TRUE;
  GtkWidget* w = GTK_WIDGET(g_value_get_object(&params[0]));
  if (std::string(gtk_widget_get_name(w)) == "sim_area") append_line("expose sim_area");
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, on_map_event,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("expose-event", GTK_TYPE_WIDGET), 0, on_expose_event,
                             nullptr, nullptr);
}
