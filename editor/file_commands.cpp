#include "editor/file_commands.hpp"

#include <optional>

#include "editor/file_io.hpp"
#include "editor/glib_handles.hpp"

namespace raz {
namespace {

// A new file chooser of the command, destroyed with this object.
class FileChooser {
 public:
  // No button text: the buttons follow, in their order.  Our reference keeps
  // the object valid until destroy(), whatever else destroys the window.
  FileChooser(GtkWidget* parent, const char* title, GtkFileChooserAction action,
              const char* accept_stock)
      : widget_(ref_sink(gtk_file_chooser_dialog_new(nullptr, nullptr, action, nullptr, nullptr))) {
    GtkWidget* w = widget_.get();
    gtk_window_set_title(GTK_WINDOW(w), title);
    gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(parent));
    gtk_file_chooser_set_action(GTK_FILE_CHOOSER(w), action);
    // The working folder, whatever the user's GTK settings would start in
    // (with GTK's own, "Recently Used", where a bare name saves nowhere).
    const GCharPtr cwd(g_get_current_dir());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), cwd.get());
    gtk_dialog_add_button(GTK_DIALOG(w), "gtk-cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(w), accept_stock, GTK_RESPONSE_ACCEPT);
  }
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;
  ~FileChooser() { destroy(); }

  // Shows the chooser and waits in a nested main loop for its answer.
  gint run() {
    gtk_widget_show(widget_.get());
    return gtk_dialog_run(GTK_DIALOG(widget_.get()));
  }

  // The chosen local file name; a failed match when the chooser has none.
  std::string filename() const {
    const GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget_.get())));
    if (!name) throw failed_match();
    return name.get();
  }

  void destroy() {
    if (!widget_) return;
    gtk_widget_destroy(widget_.get());
    widget_.reset();
  }

 private:
  ObjectRef<GtkWidget> widget_;
};

// Runs the steps; the text of the Failure they raise, if any.  Anything that
// is no Failure goes on to the reporter that ends the program.
template <class F>
std::optional<std::string> failure_of(F&& steps) {
  try {
    steps();
  } catch (const Failure& f) {
    return std::string(f.what());
  }
  return std::nullopt;
}

}  // namespace

void openSaveFileDialog(FailureReporter& reporter, GtkWidget* window1,
                        const CBRef<NeuralNet>& netRef) {
  FileChooser chooser(window1, kSaveTitle, GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-save");
  if (chooser.run() != GTK_RESPONSE_ACCEPT) return;
  // The network is read now, at acceptance: the simulation ran on while the
  // chooser was open.
  const std::optional<std::string> failure =
      failure_of([&] { save_net_file(chooser.filename(), readCBRef(netRef)); });
  chooser.destroy();
  if (failure) reporter.show(*failure);
}

void openOpenFileDialog(FailureReporter& reporter, GtkWidget* window1,
                        const CBRef<NeuralNet>& netRef) {
  FileChooser chooser(window1, kLoadTitle, GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-open");
  if (chooser.run() != GTK_RESPONSE_ACCEPT) return;
  std::optional<NeuralNet> loaded;
  const std::optional<std::string> failure =
      failure_of([&] { loaded = load_net_file(chooser.filename()); });
  // Outside the guarded steps: a failure of the cell's callbacks is no
  // failure of the command.
  if (loaded) writeCBRef(netRef, std::move(*loaded));
  chooser.destroy();
  if (failure) reporter.show(*failure);
}

}  // namespace raz
