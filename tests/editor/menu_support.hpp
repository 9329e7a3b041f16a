// Driving the menu bar and answering the modal dialogs its commands run.
//
// A command runs its dialog with gtk_dialog_run, so a test answers it from a
// timeout: every 20 ms a tick looks for a mapped dialog among the toplevels,
// binds to that instance and answers it.  Error boxes of the reporter that
// appear meanwhile are answered and their texts kept.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.hpp"
#include "gui_support.hpp"

namespace raz::test {

// Counts the network cell's stores and keeps the last value stored.
struct StoreCounter {
  std::shared_ptr<int> count = std::make_shared<int>(0);
  std::shared_ptr<NeuralNet> last = std::make_shared<NeuralNet>();
  void attach(const CBRef<NeuralNet>& netRef) const {
    addCB(netRef, [count = count, last = last](const NeuralNet& net) {
      ++*count;
      *last = net;
    });
  }
};

// The label text of a menu item or button, underscores included.
std::string label_of(GtkWidget* item);
// The item labelled item_label in the menu labelled menu_label of the
// editor's menu bar; throws when there is none.
GtkWidget* menu_item(const Editor& ed, const std::string& menu_label,
                     const std::string& item_label);
// The mapped toplevel window that is an instance of type, or null.
GtkWidget* find_mapped_window(GType type);
// A real key press and release on the widget's window.
void press_key(GtkWidget* widget, guint keyval);

// Runs tick every 20 ms for as long as it lives.
class Ticker {
 public:
  explicit Ticker(std::function<void()> tick);
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker();

 private:
  static gboolean fire(gpointer self);
  std::function<void()> tick_;
  GSource* source_;
};

enum class Answer {
  Accept,        // choose the path, then accept
  CancelButton,  // click the "gtk-cancel" button
  EscapeKey,     // a real Escape key press
  CloseWindow,   // the window manager's close: a delete event
};

struct ChooserScript {
  Answer answer = Answer::Accept;
  std::string path;                    // the file to choose for Accept
  std::function<void()> on_shown;      // once, when the chooser is first seen
  std::function<void()> on_accepted;   // inside the accepted response
  std::function<void()> on_error_box;  // before an error box is answered
};

struct ChooserRun {
  bool seen = false;
  std::string title;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* transient_for = nullptr;
  std::vector<std::pair<std::string, int>> buttons;  // (stock id, response)
  bool accepted = false;
  bool destroyed = false;
  bool gave_up = false;
  std::vector<std::string> error_texts;
};

// Activates the menu item and answers the file chooser it opens.
ChooserRun run_chooser_command(GtkWidget* item, const ChooserScript& script);

// Sends a delete event to the window, as a window manager's close does.
void close_window(GtkWidget* window);
// The buttons of a dialog's action area with their responses.
std::vector<std::pair<std::string, int>> dialog_buttons(GtkWidget* dialog);
// The dialog's button that gives the response.
GtkWidget* button_for(GtkWidget* dialog, int response);

}  // namespace raz::test
