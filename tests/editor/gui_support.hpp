// Helpers for in-process GUI tests under the X server that tests/with-xvfb
// starts: the real editor from ui/dendo.glade, the main loop pumped by hand,
// pixels read back from the window, clicks with the real pointer.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.hpp"

namespace raz::test {

// The reporter shared by the in-process tests (a fatal failure ends the test
// process, so failures are tested as death tests or out of process).
FailureReporter& reporter();

// The source folder (RAZ_SOURCE_DIR), and the program's UI description in it.
std::string source_dir();
std::string ui_file();

// The editor started from ui_file(), shown, mapped and allocated.
Editor start_test_editor(bool with_timers = false);
// Destroys the window of an editor started by start_test_editor.
void close_test_editor(Editor& ed);

// The children of a container, in order.
std::vector<GtkWidget*> children_of(GtkWidget* container);
// The text a label shows.
std::string label_text(GtkWidget* label);

// Handles every pending event.
void pump();
// Pumps until pred holds or the deadline passes; returns pred().
bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds deadline = std::chrono::milliseconds(3000));
// Runs the real main loop for about ms milliseconds.
void run_main_loop_for(int ms);

// Runs the expose handler of the area now.
void redraw_now(GtkWidget* area);

using Rgb = std::array<int, 3>;
// The pixel at (x, y) of the widget's window, in the widget's coordinates.
Rgb pixel_at(GtkWidget* widget, int x, int y);

// Gives the window the keyboard focus (no window manager runs to give it)
// and waits until GTK knows.
void focus_window(GtkWidget* window);
// Presses and releases each key with real X input (XTest); the widget with
// the keyboard focus in the window gets them.
void press_keys(GtkWidget* window, const std::vector<guint>& keys);
// Unmaps or maps a toplevel's X window as another client does (a window
// manager iconifying it, xdotool); true once GDK has marked it iconified, or
// no longer so.
bool map_from_outside(GtkWidget* toplevel, bool mapped);

// Moves the real pointer to (x, y) of the widget and emits a button press.
void click_at(GtkWidget* area, int x, int y);
// The same with real X input (XTest).
void real_click_at(GtkWidget* area, int x, int y);

}  // namespace raz::test
