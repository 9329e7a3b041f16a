#include "editor/message_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>

#include "editor/glib_handles.hpp"

namespace raz {

void show_error_box(const std::string& title, const std::string& text, bool gui_ready) {
  if (!gui_ready) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return;
  }
  // GTK shows UTF-8 only, and a file name in a failure's text, or the
  // program's own name, need not be: invalid bytes become U+FFFD.
  const GCharPtr shown_text(g_utf8_make_valid(text.c_str(), -1));
  const GCharPtr shown_title(g_utf8_make_valid(title.c_str(), -1));
  // Our reference keeps the box valid until it is destroyed here, whatever
  // else destroys it while it runs.
  const ObjectRef<GtkWidget> box = ref_sink(gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", shown_text.get()));
  gtk_window_set_title(GTK_WINDOW(box.get()), shown_title.get());
  gtk_dialog_run(GTK_DIALOG(box.get()));
  gtk_widget_destroy(box.get());
}

}  // namespace raz
