/*
 * Scripts GTK menus and modal file choosers from tests. run_chooser_command activates a menu item
 * whose handler runs a modal chooser. Because the test cannot act inside that nested loop, a
 * Ticker on the default main context calls tick every 20 ms. Each tick finds mapped message boxes
 * and choosers, records them in a RunState, and answers them as the ChooserScript says, giving up
 * after 10 s. The RunState is held through a shared_ptr by the ticker's closure and by the
 * chooser's signal handlers alike.
 */
#include "menu_support.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>

#include "editor/glib_handles.hpp"
#include "editor/gtk_glue.hpp"
#include "gui_support.hpp"

namespace raz::test {

std::string label_of(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  // An item whose child is not a label throws, rather than being taken as a non-match.
  if (!GTK_IS_LABEL(child)) throw std::runtime_error("the item holds no label");
  // gtk_label_get_label returns the label as set, mnemonic underscores included, so callers must
  // give labels in that form.
  return gtk_label_get_label(GTK_LABEL(child));
}

GtkWidget* menu_item(const Editor& ed, const std::string& menu_label,
                     const std::string& item_label) {
  // The menu bar is taken to be the single child of alignment3.
  GtkWidget* bar = gtk_bin_get_child(GTK_BIN(ed.widgets.alignment3));
  for (GtkWidget* title : children_of(bar)) {
    if (label_of(title) != menu_label) continue;
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
    for (GtkWidget* item : children_of(menu)) {
      if (label_of(item) == item_label) return item;
    }
  }
  throw std::runtime_error("no menu item " + menu_label + " / " + item_label);
}

GtkWidget* find_mapped_window(GType type) {
  GtkWidget* found = nullptr;
  const GListPtr list(gtk_window_list_toplevels());
  // The first match in toplevel-list order wins; the loop stops once found is set.
  for (GList* l = list.get(); l && !found; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_mapped(w)) found = w;
  }
  return found;
}

void press_key(GtkWidget* widget, guint keyval) {
  GdkWindow* win = gtk_widget_get_window(widget);
  gdk_test_simulate_key(win, -1, -1, keyval, GdkModifierType(0), GDK_KEY_PRESS);
  gdk_test_simulate_key(win, -1, -1, keyval, GdkModifierType(0), GDK_KEY_RELEASE);
}

Ticker::Ticker(std::function<void()> tick) : tick_(std::move(tick)) {
  // The source is attached to the default context (nullptr), so it fires in any main loop run
  // there, including the nested loop of gtk_dialog_run.
  source_ = g_timeout_source_new(20);
  g_source_set_callback(source_, &Ticker::fire, this, nullptr);
  g_source_attach(source_, nullptr);
}

Ticker::~Ticker() {
  // Destroying detaches the source before the creation reference is dropped, so fire is never
  // called after this Ticker is gone.
  g_source_destroy(source_);
  g_source_unref(source_);
}

gboolean Ticker::fire(gpointer self) {
  static_cast<Ticker*>(self)->tick_();
  // Returning TRUE keeps the source repeating until the destructor removes it.
  return TRUE;
}

void close_window(GtkWidget* window) {
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  // gdk_event_free releases the event's window, hence the extra reference taken here.
  ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  ev->any.send_event = TRUE;
  // The event is delivered as if the window manager had closed the window. A GtkDialog answers
  // such a delete with GTK_RESPONSE_DELETE_EVENT.
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

std::vector<std::pair<std::string, int>> dialog_buttons(GtkWidget* dialog) {
  // A box lists the children packed at its end last to first; their
  // "position" is the order in which they were added.
  std::map<int, std::pair<std::string, int>> by_position;
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
  for (GtkWidget* w : children_of(area)) {
    if (!GTK_IS_BUTTON(w)) continue;
    gint position = 0;
    gtk_container_child_get(GTK_CONTAINER(area), w, "position", &position, nullptr);
    const gchar* label = gtk_button_get_label(GTK_BUTTON(w));
    // For example, buttons added as Cancel then Open get positions 0 and 1, so the result lists
    // Cancel first whatever order children_of gave. A button without a label is recorded with an
    // empty string.
    by_position[position] = {label ? label : "",
                             gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), w)};
  }
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [position, button] : by_position) out.push_back(button);
  return out;
}

GtkWidget* button_for(GtkWidget* dialog, int response) {
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
  for (GtkWidget* w : children_of(area)) {
    if (gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), w) == response) return w;
  }
  // The result is null when no child has that response.
  return nullptr;
}

namespace {

struct RunState {
  ChooserScript script;
  ChooserRun run;
  GtkWidget* chooser = nullptr;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::steady_clock::time_point next_choice;
};

std::string current_filename(GtkWidget* chooser) {
  const GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
  return name ? name.get() : "";
}

void apply_choice(GtkWidget* chooser, const std::string& path) {
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  // A save chooser gets its folder and name set apart, with the name going into its entry; other
  // actions select the path directly.
  if (gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_current_folder(fc, GCharPtr(g_path_get_dirname(path.c_str())).get());
    gtk_file_chooser_set_current_name(fc, GCharPtr(g_path_get_basename(path.c_str())).get());
  } else {
    gtk_file_chooser_set_filename(fc, path.c_str());
  }
}

void bind(const std::shared_ptr<RunState>& st, GtkWidget* chooser) {
  st->chooser = chooser;
  ChooserRun& run = st->run;
  // bind runs once per chooser instance, because tick calls it only when a different chooser is
  // mapped.
  run.seen = true;
  run.title = gtk_window_get_title(GTK_WINDOW(chooser));
  run.action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser));
  run.transient_for = gtk_window_get_transient_for(GTK_WINDOW(chooser));
  run.buttons = dialog_buttons(chooser);
  // Connected after gtk_dialog_run's own handler: it runs only for a
  // response that the chooser lets through.
  connect_signal(reporter(), GTK_DIALOG(chooser), "response", [st](GtkDialog*, gint response) {
    // Only an accept counts. on_accepted runs inside the response emission, before gtk_dialog_run
    // returns.
    if (response != GTK_RESPONSE_ACCEPT) return;
    st->run.accepted = true;
    if (st->script.on_accepted) st->script.on_accepted();
  });
  connect_signal(reporter(), chooser, "destroy", [st](GtkWidget*) { st->run.destroyed = true; });
  if (st->script.on_shown) st->script.on_shown();
}

void tick(const std::shared_ptr<RunState>& st) {
  using std::chrono::steady_clock;
  // Message boxes come first: a tick that finds one records its text, answers OK, and does nothing
  // else that round.
  if (GtkWidget* box = find_mapped_window(GTK_TYPE_MESSAGE_DIALOG)) {
    gchar* got = nullptr;
    g_object_get(box, "text", &got, nullptr);
    const GCharPtr text(got);
    st->run.error_texts.push_back(text ? text.get() : "");
    if (st->script.on_error_box) st->script.on_error_box();
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    return;
  }
  GtkWidget* chooser = find_mapped_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
  if (!chooser) return;
  if (chooser != st->chooser) bind(st, chooser);
  // Once accepted or destroyed, the chooser is sent nothing more.
  if (st->run.accepted || st->run.destroyed) return;
  const auto now = steady_clock::now();
  // After the 10 s deadline, gave_up marks the run, and a cancel lets gtk_dialog_run return rather
  // than wait.
  if (now > st->deadline) {
    st->run.gave_up = true;
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    return;
  }
  switch (st->script.answer) {
    case Answer::CancelButton:
      gtk_button_clicked(GTK_BUTTON(button_for(chooser, GTK_RESPONSE_CANCEL)));
      return;
    case Answer::EscapeKey:
      press_key(chooser, GDK_KEY_Escape);
      return;
    case Answer::CloseWindow:
      close_window(chooser);
      return;
    case Answer::Accept:
      break;
  }
  // Folder changes are asynchronous: the choice is made again while the
  // chooser does not show it, and an accept sent while the folder loads may
  // be swallowed, so it is sent again on later ticks.
  if (current_filename(chooser) != st->script.path) {
    if (now >= st->next_choice) {
      apply_choice(chooser, st->script.path);
      // Repeats are spaced 200 ms apart, so a folder load has time to show the choice before it is
      // set again.
      st->next_choice = now + std::chrono::milliseconds(200);
    }
    return;
  }
  // This is reached only once the chooser reports the scripted path as its filename; it repeats on
  // later ticks until the accept takes.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
}

}  // namespace

ChooserRun run_chooser_command(GtkWidget* item, const ChooserScript& script) {
  auto st = std::make_shared<RunState>();
  st->script = script;
  st->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  {
    // The ticker lives only around the activation. Its destructor stops the ticks after the
    // handler's modal run has ended.
    Ticker ticker([st] { tick(st); });
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
  }
  // One pump handles what the closed dialog left pending before the recorded run is returned.
  pump();
  return st->run;
}

}  // namespace raz::test
