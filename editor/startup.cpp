// Start-up: the state, the UI description, the widgets, every callback,
// handler and timer, in the order the editor relies on.
#include "editor/startup.hpp"

#include <glade/glade.h>

#include <csignal>

#include "editor/canvas.hpp"
#include "editor/glib_handles.hpp"
#include "editor/gtk_glue.hpp"
#include "editor/menu.hpp"
#include "editor/mouse.hpp"
#include "editor/panel.hpp"
#include "editor/timers.hpp"

namespace raz {
namespace {

// The UI description's widget under id, which must be an instance of type.
GtkWidget* take_widget(const ObjectRef<GladeXML>& xml, const char* id, GType type,
                       const char* class_name) {
  GtkWidget* w = glade_xml_get_widget(xml.get(), id);
  if (!w) {
    throw user_error(std::string("glade.xmlGetWidget: no object named \"") + id +
                     "\" in the glade file");
  }
  if (!g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(w), type)) {
    throw message_failure(std::string("Cannot cast object to ") + class_name);
  }
  return w;
}

void set_mode_on_press(FailureReporter& reporter, GtkWidget* button, const Cell<MouseMode>& modeRef,
                       MouseMode mode) {
  when_pressed(reporter, button, [modeRef, mode] { modeRef.set(mode); });
}

}  // namespace

NeuralNet build_neuro_net() {
  struct Initial {
    std::vector<std::int32_t> targets;
    Point2D position;
  };
  const Initial table[] = {{{}, {0.5, 0.2}}};
  NeuralNet net = emptyNet();
  for (const Initial& n : table) net = nn_create_neuron(net, n.targets, n.position);
  return net;
}

namespace {

// The editor's cells as start-up makes them, in the order it makes them,
// and the redraw's workers.
EditorState initial_state() {
  return EditorState{newCBRef(build_neuro_net()),
                     Cell<FiredLog>::make({}),
                     Cell<MouseMode>::make(SM_Select{}),
                     newCBRef<Selection>(std::nullopt),
                     Cell<std::vector<WeightSetter>>::make({}),
                     make_redraw_workers()};
}

}  // namespace

Editor start_editor(FailureReporter& reporter, const std::string& ui_file, bool with_timers) {
  Editor ed{initial_state(), Widgets{}, nullptr, nullptr};
  EditorState& st = ed.state;
  Widgets& w = ed.widgets;

  ObjectRef<GladeXML> xml(glade_xml_new(ui_file.c_str(), nullptr, nullptr));
  if (!xml) throw failed_match();

  w.window1 = take_widget(xml, "window1", GTK_TYPE_WINDOW, "Window");
  w.sim_area = take_widget(xml, "sim_area", GTK_TYPE_DRAWING_AREA, "DrawingArea");
  w.rBtn_add_neuro = take_widget(xml, "rBtn_add_neuro", GTK_TYPE_RADIO_BUTTON, "RadioButton");
  w.rBtn_select_neuro = take_widget(xml, "rBtn_select_neuro", GTK_TYPE_RADIO_BUTTON, "RadioButton");
  w.rBtn_add_synapse = take_widget(xml, "rBtn_add_synapse", GTK_TYPE_RADIO_BUTTON, "RadioButton");
  w.rBtn_add_inhibitory_synapse =
      take_widget(xml, "rBtn_add_inhibitory_synapse", GTK_TYPE_RADIO_BUTTON, "RadioButton");
  w.rBtn_exite = take_widget(xml, "rBtn_exite", GTK_TYPE_RADIO_BUTTON, "RadioButton");
  w.alignment3 = take_widget(xml, "alignment3", GTK_TYPE_ALIGNMENT, "Alignment");

  gtk_container_add(GTK_CONTAINER(w.alignment3),
                    createMenuBar(reporter, menuBarDescr(reporter, st.netRef, w.window1)));

  w.vbox_synapse_goal = take_widget(xml, "vbox_synapse_goal", GTK_TYPE_VBOX, "VBox");
  w.vbox_synapse_weight = take_widget(xml, "vbox_synapse_weight", GTK_TYPE_VBOX, "VBox");
  take_widget(xml, "btn_apply", GTK_TYPE_BUTTON, "Button");
  w.lbl_number = take_widget(xml, "lbl_number", GTK_TYPE_LABEL, "Label");
  w.lbl_ex = take_widget(xml, "lbl_ex", GTK_TYPE_LABEL, "Label");
  w.lbl_inh = take_widget(xml, "lbl_inh", GTK_TYPE_LABEL, "Label");
  w.lbl_fires = take_widget(xml, "lbl_fires", GTK_TYPE_LABEL, "Label");
  // The editor holds its widgets until the program ends: a timer that runs
  // in the main-loop iteration that destroys window1 then meets destroyed
  // widgets instead of freed ones.
  for (GtkWidget* kept :
       {w.window1, w.sim_area, w.rBtn_add_neuro, w.rBtn_select_neuro, w.rBtn_add_synapse,
        w.rBtn_add_inhibitory_synapse, w.rBtn_exite, w.alignment3, w.vbox_synapse_goal,
        w.vbox_synapse_weight, w.lbl_number, w.lbl_ex, w.lbl_inh, w.lbl_fires}) {
    g_object_ref(kept);
  }
  // The widgets need nothing of the UI description once taken and held.
  xml.reset();

  ed.refreshPanel = make_refreshPanel(st, w);
  ed.takeFired = make_takeFired(st.firedLog);

  addCB(st.netRef, make_netChanged(st, ed.refreshPanel, w.sim_area));
  addCB(st.selRef, make_selectionChanged(reporter, st, w));

  connect_signal(reporter, w.sim_area, "expose-event",
                 [st, takeFired = ed.takeFired](GtkWidget* area, GdkEventExpose*) {
                   return updateCanvas(st, takeFired, area);
                 });

  // The area's own window hears of being covered only where it is native;
  // the toplevel's always is.
  for (GtkWidget* widget : {w.sim_area, w.window1}) {
    connect_signal(
        reporter, widget, "visibility-notify-event",
        [](GtkWidget* seen, GdkEventVisibility* event) { return note_visibility(seen, event); });
    gtk_widget_add_events(widget, GDK_VISIBILITY_NOTIFY_MASK);
  }

  if (with_timers) add_timers(reporter, ed);

  set_mode_on_press(reporter, w.rBtn_add_neuro, st.modeRef, SM_AddNeuron{});
  set_mode_on_press(reporter, w.rBtn_add_synapse, st.modeRef, SM_AddExLinkSource{});
  set_mode_on_press(reporter, w.rBtn_add_inhibitory_synapse, st.modeRef, SM_AddInhLinkSource{});
  set_mode_on_press(reporter, w.rBtn_select_neuro, st.modeRef, SM_Select{});
  set_mode_on_press(reporter, w.rBtn_exite, st.modeRef, SM_Exite{});

  connect_signal(reporter, w.sim_area, "button-press-event",
                 [st, refresh = ed.refreshPanel](GtkWidget* area, GdkEventButton*) {
                   return areaClicked(st, refresh, area);
                 });
  gtk_widget_add_events(w.sim_area, GDK_BUTTON_PRESS_MASK);

  connect_signal(reporter, w.window1, "destroy", [](GtkWidget*) { gtk_main_quit(); });

  gtk_widget_show_all(w.window1);
  return ed;
}

int editor_main(int argc, char** argv) {
  FailureReporter reporter(program_title(argc > 0 ? argv[0] : nullptr));
  // A file-size limit makes a write that outgrows it fail (EFBIG) instead
  // of ending the program with an unsaved network.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!gtk_init_check(&argc, &argv)) reporter.fatal("Cannot initialize GUI.");
  reporter.set_gui_ready();
  try {
    start_editor(reporter, "dendo.glade");
  } catch (...) {
    reporter.fatal_current();
  }
  gtk_main();
  return 0;
}

}  // namespace raz
