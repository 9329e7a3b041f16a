#include "editor/message_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>

namespace raz {

void show_error_box(const std::string& title, const std::string& text, bool gui_ready) {
  if (!gui_ready) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return;
  }
  // GTK shows UTF-8 only, and a file name in a failure's text, or the
  // program's own name, need not be: invalid bytes become U+FFFD.
  gchar* shown_text = g_utf8_make_valid(text.c_str(), -1);
  gchar* shown_title = g_utf8_make_valid(title.c_str(), -1);
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", shown_text);
  gtk_window_set_title(GTK_WINDOW(box), shown_title);
  g_free(shown_text);
  g_free(shown_title);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace raz
