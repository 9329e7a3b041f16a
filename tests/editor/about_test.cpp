// The about dialog of "_О программе".
#include "editor/about.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "editor/gtk_glue.hpp"
#include "gui_support.hpp"
#include "menu_support.hpp"

namespace raz::test {
namespace {

// The four ways run_about ends the dialog; only OtherResponse sends a response that is expected to
// leave it open.
enum class Close { Button, EscapeKey, WindowClose, OtherResponse };

struct Seen {
  bool shown = false;
  bool destroyed = false;
  bool gave_up = false;
  GtkWidget* dialog = nullptr;  // valid only while it is not destroyed
  std::string name, version, website, comments;
  std::vector<std::string> authors;
  bool unset_fields = false;  // no licence, documenters, artists, translators, website label
  GtkWindow* parent = nullptr;
};

std::vector<std::string> strings_of(const gchar* const* list) {
  std::vector<std::string> out;
  for (; list && *list; ++list) out.push_back(*list);
  return out;
}

// Runs "_О программе" and closes its dialog the given way.
Seen run_about(const Editor& ed, Close how) {
  // Shared by the ticker callback and the destroy handler, so the handler can still record a
  // destroy that happens after run_about has returned its copy.
  auto seen = std::make_shared<Seen>();
  // Gives up after ten seconds, so a dialog that ignores the chosen close makes the test fail
  // rather than hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  {
    Ticker ticker([seen, how, deadline] {
      GtkWidget* w = find_mapped_window(GTK_TYPE_ABOUT_DIALOG);
      // Does nothing until an about dialog is mapped, and nothing more once the one seen has been
      // destroyed.
      if (!w || seen->destroyed) return;
      GtkAboutDialog* about = GTK_ABOUT_DIALOG(w);
      // Fields are read only on the first tick that finds the dialog; later ticks just repeat the
      // close attempt.
      if (!seen->shown) {
        seen->shown = true;
        seen->dialog = w;
        seen->name = gtk_about_dialog_get_program_name(about);
        seen->version = gtk_about_dialog_get_version(about);
        seen->website = gtk_about_dialog_get_website(about);
        seen->comments = gtk_about_dialog_get_comments(about);
        seen->authors = strings_of(gtk_about_dialog_get_authors(about));
        seen->unset_fields =
            !gtk_about_dialog_get_license(about) && !gtk_about_dialog_get_documenters(about) &&
            !gtk_about_dialog_get_artists(about) &&
            !gtk_about_dialog_get_translator_credits(about) &&
            !gtk_about_dialog_get_website_label(about) && !gtk_about_dialog_get_copyright(about);
        seen->parent = gtk_window_get_transient_for(GTK_WINDOW(w));
        connect_signal(reporter(), w, "destroy", [seen](GtkWidget*) { seen->destroyed = true; });
      }
      // Past the deadline a cancel response is sent instead, and gave_up lets every test report
      // it.
      if (std::chrono::steady_clock::now() > deadline) {
        seen->gave_up = true;
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        return;
      }
      switch (how) {
        case Close::Button:
          gtk_button_clicked(GTK_BUTTON(button_for(w, GTK_RESPONSE_CANCEL)));
          return;
        case Close::EscapeKey:
          press_key(w, GDK_KEY_Escape);
          return;
        case Close::WindowClose:
          close_window(w);
          return;
        case Close::OtherResponse:
          gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
          return;
      }
    });
    // Activated while the ticker exists, so the ticker can act on the dialog this menu item opens.
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(ed, "_Справка", "_О программе")));
  }
  // Runs pending events before copying, so a destroy caused by the close is already recorded in
  // the returned copy.
  pump();
  return *seen;
}

// A Cyrillic capital letter.
bool cyrillic_capital(gunichar c) { return c >= 0x0410 && c <= 0x042F; }
// Small letters а to я, the lower-case counterparts of the capital range above.
bool cyrillic_small(gunichar c) { return c >= 0x0430 && c <= 0x044F; }

// "<Cyrillic surname> <initial>.<initial>.", as "Петров П.П.".
bool surname_then_initials(const std::string& name) {
  std::vector<gunichar> cs;
  for (const gchar* p = name.c_str(); *p; p = g_utf8_next_char(p)) cs.push_back(g_utf8_get_char(p));
  std::size_t i = 0;
  // Worked example, "Петров П.П.": П is capital, the loop skips five small letters to i = 6, then
  // a space, П., П., and i equals the length.
  if (i >= cs.size() || !cyrillic_capital(cs[i++])) return false;
  while (i < cs.size() && cyrillic_small(cs[i])) ++i;
  // i < 3 rejects a surname shorter than three letters, so "Ли А.Б." fails here.
  if (i < 3 || i >= cs.size() || cs[i++] != ' ') return false;
  for (int k = 0; k < 2; ++k) {
    // Checking i + 1 first keeps cs[i + 1] inside the vector for a name cut short, such as "Петров
    // П".
    if (i + 1 >= cs.size() || !cyrillic_capital(cs[i]) || cs[i + 1] != '.') return false;
    i += 2;
  }
  return i == cs.size();
}

TEST(AboutDialog, ShowsTheProgramsFieldsWithoutAParent) {
  Editor ed = start_test_editor();
  const Seen seen = run_about(ed, Close::Button);
  ASSERT_TRUE(seen.shown);
  EXPECT_FALSE(seen.gave_up);
  EXPECT_EQ(seen.name, "Разрядия");
  EXPECT_EQ(seen.version, "0.9");
  EXPECT_EQ(seen.comments,
            "Первая из серии программ ООО «Мирвель» по имитационному моделированию основных "
            "принципов работы нейроцентров");
  // A bare domain name: no scheme, no path.
  EXPECT_EQ(seen.website.find("://"), std::string::npos) << seen.website;
  // Together with the check above, a '/' anywhere rules out a path as well as a scheme.
  EXPECT_EQ(seen.website.find('/'), std::string::npos) << seen.website;
  EXPECT_NE(seen.website.find('.'), std::string::npos) << seen.website;
  ASSERT_EQ(seen.authors.size(), 3u);
  for (const std::string& a : seen.authors) EXPECT_TRUE(surname_then_initials(a)) << a;
  EXPECT_TRUE(seen.unset_fields);
  // The dialog is expected to open with no transient parent window.
  EXPECT_EQ(seen.parent, nullptr);
  close_test_editor(ed);
}

TEST(AboutDialog, ClosingItDestroysItAndTheNextOneIsAlike) {
  struct Case {
    const char* name;
    Close how;
  } cases[] = {{"close button", Close::Button},
               {"Escape key", Close::EscapeKey},
               {"window closed", Close::WindowClose}};
  Editor ed = start_test_editor();
  // This first run, closed with the button, is the baseline that each later dialog's fields must
  // match.
  const Seen first = run_about(ed, Close::Button);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Seen seen = run_about(ed, c.how);
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.gave_up);
    EXPECT_TRUE(seen.destroyed);
    // After each kind of close, no about dialog at all may remain mapped.
    EXPECT_EQ(find_mapped_window(GTK_TYPE_ABOUT_DIALOG), nullptr);
    EXPECT_EQ(seen.name, first.name);
    EXPECT_EQ(seen.authors, first.authors);
    EXPECT_EQ(seen.comments, first.comments);
  }
  close_test_editor(ed);
}

TEST(AboutDialog, AnotherResponseLeavesTheDialogShown) {
  Editor ed = start_test_editor();
  const Seen seen = run_about(ed, Close::OtherResponse);
  ASSERT_TRUE(seen.shown);
  EXPECT_FALSE(seen.destroyed);
  // The same widget that was first seen must still be the mapped about dialog.
  EXPECT_EQ(find_mapped_window(GTK_TYPE_ABOUT_DIALOG), seen.dialog);
  // The test destroys the dialog itself, then pumps so the destroy is handled before the editor
  // closes.
  gtk_widget_destroy(seen.dialog);
  pump();
  close_test_editor(ed);
}

}  // namespace
}  // namespace raz::test
