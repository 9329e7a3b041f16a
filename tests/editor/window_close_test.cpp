// Closing window1 while timers are due: GTK dispatches every source that is
// ready in the main-loop iteration that handles the close, so the editor's
// timers still run after window1 and its children were destroyed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "gui_support.hpp"

namespace raz {
namespace {

int g_complaints = 0;

void count_complaint(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) ++g_complaints;
  std::fprintf(stderr, "logged: %s\n", message);
}

void close_with_timers_due(bool synapse_rows) {
  Editor ed = test::start_test_editor(true);
  if (synapse_rows) {
    NeuralNet net = nn_create_neuron(readCBRef(ed.state.netRef), {}, {0.5, 0.8});
    writeCBRef(ed.state.netRef, nn_add_link(net, ExitatorySyn, 0, 1));
    writeCBRef(ed.state.selRef, Selection(0));
  }
  // Every timer becomes due while nothing is dispatched.
  g_usleep(350 * 1000);
  // A close from outside, as the window manager delivers it; GDK's event
  // source comes before the editor's timers in the iteration.
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ed.widgets.window1)));
  gdk_event_put(ev);
  gdk_event_free(ev);

  g_complaints = 0;
  GLogFunc old = g_log_set_default_handler(count_complaint, nullptr);
  gtk_main();  // window1's destroy handler leaves it
  g_log_set_default_handler(old, nullptr);
  EXPECT_EQ(g_complaints, 0);
  EXPECT_FALSE(gtk_widget_get_realized(ed.widgets.window1)) << "window1 was destroyed";
}

TEST(WindowClose, TimersDueInTheClosingIterationMeetNoFreedWidget) { close_with_timers_due(false); }

TEST(WindowClose, TimersDueInTheClosingIterationMeetNoFreedSpinButton) {
  close_with_timers_due(true);
}

}  // namespace
}  // namespace raz
