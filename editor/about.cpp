#include "editor/about.hpp"

#include <gtk/gtk.h>

#include <iterator>

namespace raz {

void showDiaAbout() {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_name(about, kAboutName);
  gtk_about_dialog_set_version(about, kAboutVersion);
  gtk_about_dialog_set_website(about, kAboutWebsite);
  const gchar* authors[std::size(kAboutAuthors) + 1] = {};
  for (std::size_t i = 0; i < std::size(kAboutAuthors); ++i) authors[i] = kAboutAuthors[i];
  gtk_about_dialog_set_authors(about, authors);
  gtk_about_dialog_set_comments(about, kAboutComments);
  gtk_widget_show_all(dialog);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The close button answers CANCEL; the window's close and Escape answer
  // DELETE_EVENT.  Any other answer leaves the dialog as it is.
  if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
    gtk_widget_destroy(dialog);
  }
}

}  // namespace raz
