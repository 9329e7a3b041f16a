// Start-up in-process: the state and window it leaves, the failures of the UI
// description, and the reporter's error box.
#include "editor/startup.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <variant>

#include "editor/panel.hpp"
#include "error_box_probe.hpp"
#include "gui_support.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

using test::ErrorBoxAnswerer;
using test::ErrorBoxSeen;

// Fixture folders are found under the source tree, so the path does not depend on the folder the
// test binary runs in. An empty name gives the glade folder itself, which the death test uses as a
// folder holding no dendo.glade.
std::string fixture_dir(const std::string& name) {
  return test::source_dir() + "/tests/data/glade/" + name;
}

// The editor started without timers from the UI description in dir.
Editor start_from(const std::string& dir) {
  // With false no timers are added, so nothing changes the network or the panel behind the test's
  // back.
  Editor ed = start_editor(test::reporter(), dir + "/dendo.glade", false);
  // The window is mapped only after the main loop has handled its show, so the loop is run until
  // GTK reports it mapped.
  test::pump_until([&] { return gtk_widget_get_mapped(ed.widgets.window1); });
  return ed;
}

using test::label_text;

// The text as a POSIX extended regular expression matching it literally.
std::string literally(const std::string& text) {
  // Each character from the POSIX extended set of specials gets a backslash in front, and every
  // other character passes unchanged; for example BOX[a|b] becomes BOX\[a\|b\].
  std::string re;
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

// The start network is the single neuron under key 0 at (0.5, 0.2), at rest with no inhibition and
// no firings, and free_ind is one past that only key.
TEST(StartUp, NetworkIsOneNeuronAtRestWithoutSynapses) {
  Editor ed = test::start_test_editor(false);
  const NeuralNet net = readCBRef(ed.state.netRef);
  ASSERT_EQ(net.nn_map.size(), 1u);
  const Neuron* n = net.nn_map.find(0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->n_coords.p_x, 0.5);
  EXPECT_EQ(n->n_coords.p_y, 0.2);
  EXPECT_TRUE(n->n_synapses.empty());
  EXPECT_EQ(n->n_exitation.get(), calm);
  EXPECT_TRUE(n->n_inhibited.get().empty());
  EXPECT_EQ(n->n_fires.get(), 0);
  EXPECT_EQ(net.free_ind, 1);
  test::close_test_editor(ed);
}

// A fresh editor is in select mode with nothing selected, and its fired log and synapse weight
// setters are both empty; takeFired on that empty log yields an empty list.
TEST(StartUp, StateStartsInSelectModeWithNothingSelectedOrLogged) {
  Editor ed = test::start_test_editor(false);
  EXPECT_TRUE(std::holds_alternative<SM_Select>(ed.state.modeRef.get()));
  EXPECT_EQ(readCBRef(ed.state.selRef), std::nullopt);
  EXPECT_TRUE(ed.state.firedLog.get().empty());
  EXPECT_TRUE(ed.state.weightSetters.get().empty());
  EXPECT_TRUE(ed.takeFired().empty());
  test::close_test_editor(ed);
}

// After start-up netRef and selRef each hold one registered callback, so a second registration of
// the same reaction would show up as a count of two.
TEST(StartUp, EachCellHasExactlyItsOneCallback) {
  Editor ed = test::start_test_editor(false);
  EXPECT_EQ(ed.state.netRef.callbacks.get().size(), 1u);
  EXPECT_EQ(ed.state.selRef.callbacks.get().size(), 1u);
  test::close_test_editor(ed);
}

TEST(StartUp, PanelShowsThePlaceholders) {
  Editor ed = test::start_test_editor(false);
  const Widgets& w = ed.widgets;
  // The checks run twice, once as started and once after refreshPanel with nothing selected, so
  // refreshPanel without a selection must keep the placeholder texts.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as started" : "after refreshPanel");
    EXPECT_EQ(label_text(w.lbl_number), "-");
    EXPECT_EQ(label_text(w.lbl_ex), "-XX.x");
    EXPECT_EQ(label_text(w.lbl_inh), "X.x");
    EXPECT_EQ(label_text(w.lbl_fires), "YYYY");
    ed.refreshPanel();
  }
  // With no selection the synapse box gets no rows.
  EXPECT_TRUE(test::children_of(w.vbox_synapse_goal).empty());
  test::close_test_editor(ed);
}

TEST(StartUp, WindowIsShownTitledWithTheMenuBarInAlignment3) {
  Editor ed = test::start_test_editor(false);
  const Widgets& w = ed.widgets;
  // The title is compared byte by byte as UTF-8.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w.window1)), "Разрядия");
  EXPECT_TRUE(gtk_widget_get_visible(w.window1));
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(w.alignment3));
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(GTK_IS_MENU_BAR(child));
  // The menu bar is checked as visible because it is shown together with the window's children.
  EXPECT_TRUE(gtk_widget_get_visible(child)) << "shown with the window's children";
  test::close_test_editor(ed);
}

// This test needs no editor: build_neuro_net is called twice on its own.
TEST(StartUp, BuildNeuroNetSharesNoCellBetweenRuns) {
  const NeuralNet a = build_neuro_net();
  const NeuralNet b = build_neuro_net();
  const Neuron& na = *a.nn_map.find(0);
  const Neuron& nb = *b.nn_map.find(0);
  EXPECT_FALSE(na.n_exitation.same_cell(nb.n_exitation));
  EXPECT_FALSE(na.n_inhibited.same_cell(nb.n_inhibited));
  EXPECT_FALSE(na.n_fires.same_cell(nb.n_fires));
  // set is called through a const Neuron, so its fields are handles to cells. Writing through the
  // first network's handles must leave the second at calm with no firings, which shows that the
  // two builds share no cell.
  na.n_exitation.set(-60.0);
  na.n_fires.set(4);
  EXPECT_EQ(nb.n_exitation.get(), calm);
  EXPECT_EQ(nb.n_fires.get(), 0);
}

TEST(StartUp, ActiveRadioButtonOfTheFileDoesNotSetTheMode) {
  // The fixture's UI description marks rBtn_add_neuro active, yet the mode stays select: start-up
  // does not take the mode from the button's stored state.
  Editor ed = start_from(fixture_dir("add_neuro_active"));
  ASSERT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ed.widgets.rBtn_add_neuro)))
      << "the fixture makes rBtn_add_neuro active";
  EXPECT_TRUE(std::holds_alternative<SM_Select>(ed.state.modeRef.get()));
  test::close_test_editor(ed);
}

TEST(StartUp, WidgetOfADerivedClassIsAccepted) {
  // In this fixture btn_apply is a toggle button, a class derived from GtkButton, so the cast to
  // Button succeeds and the window is shown.
  Editor ed = start_from(fixture_dir("btn_apply_toggle"));
  EXPECT_TRUE(gtk_widget_get_visible(ed.widgets.window1));
  test::close_test_editor(ed);
}

// The line of the load step in the start-up code.
int load_step_line() {
  // The first line holding glade_xml_new( is returned, counted from 1 so that it compares with the
  // line named in the failure text. If no line holds it, the throw fails the calling test.
  std::ifstream in(test::source_dir() + "/editor/startup.cpp");
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (text.find("glade_xml_new(") != std::string::npos) return n;
  }
  throw std::runtime_error("no load step in editor/startup.cpp");
}

TEST(StartUp, AFileThatIsNoUIDescriptionIsAFailedMatchAtTheLoadStep) {
  const int load_line = load_step_line();
  // Group 1 captures the line number that the failure text gives for startup.cpp; the column after
  // it is only matched.
  const std::regex text("user error \\(Pattern match failure at startup\\.cpp:([0-9]+):[0-9]+\\)");
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"no file", fixture_dir("no_such_fixture") + "/dendo.glade"},
      {"not a UI description", fixture_dir("broken") + "/dendo.glade"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Only Failure is caught, so any other exception escapes and fails the test.
      start_editor(test::reporter(), c.file, false);
      ADD_FAILURE() << "started";
    } catch (const Failure& f) {
      std::cmatch m;
      ASSERT_TRUE(std::regex_match(f.what(), m, text)) << f.what();
      const int line = std::stoi(m[1].str());
      EXPECT_GE(line, load_line) << f.what();
      EXPECT_LE(line, load_line + 2) << f.what();
    }
  }
}

// Runs the program's entry from dir under the name C:\bin\razryadia.exe; the
// error box it shows is answered and echoed to standard error.  The entry
// reads dendo.glade from the current folder, so this death-test child, and
// only it, changes folder.
[[noreturn]] void run_program_in(const std::string& dir) {
  // A failed chdir exits with 4 rather than the 1 the test expects, so the case fails instead of
  // passing by chance.
  if (chdir(dir.c_str()) != 0) std::exit(4);
  ErrorBoxAnswerer answer;
  // With echo on, each answered box is written to standard error as BOX[title|text], which is what
  // the cases' patterns match.
  answer.echo = true;
  answer.give_up_after = std::chrono::seconds(30);
  // The boxes expected below are titled razryadia.exe, so the program takes its name from argv[0]
  // without the backslash-separated folders. The array is writable because argv holds non-const
  // char pointers.
  char name[] = "C:\\bin\\razryadia.exe";
  char* argv[] = {name, nullptr};
  // The child exits with std::exit, so its status is exactly the one editor_main returned.
  std::exit(editor_main(1, argv));
}

TEST(StartUpDeathTest, FailuresAreShownInABoxAndEndWithStatusOne) {
  struct Case {
    const char* folder;
    std::string box;  // regular expression of the echoed box
  } cases[] = {
      {"no_btn_apply",
       literally("BOX[razryadia.exe|user error (glade.xmlGetWidget: no object named \"btn_apply\" "
                 "in the glade file)]")},
      {"btn_apply_label", literally("BOX[razryadia.exe|Cannot cast object to Button]")},
      {"sim_area_label", literally("BOX[razryadia.exe|Cannot cast object to DrawingArea]")},
      {"rbtn_exite_check", literally("BOX[razryadia.exe|Cannot cast object to RadioButton]")},
      // lbl_fires is missing too, but rBtn_exite is taken first.
      {"two_missing", literally("BOX[razryadia.exe|user error (glade.xmlGetWidget: no object named "
                                "\"rBtn_exite\" in the glade file)]")},
      // This folder holds only the fixture folders, no dendo.glade.
      {"",
       "BOX\\[razryadia\\.exe\\|user error \\(Pattern match failure at startup\\.cpp:[0-9]+:"
       "[0-9]+\\)\\]"},
      {"broken",
       "BOX\\[razryadia\\.exe\\|user error \\(Pattern match failure at "
       "startup\\.cpp:[0-9]+:[0-9]+\\)\\]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The patterns are not anchored, so EXPECT_EXIT finds the box anywhere in the child's standard
    // error. The exit status must still be exactly 1.
    EXPECT_EXIT(run_program_in(fixture_dir(c.folder)), testing::ExitedWithCode(1), c.box);
  }
}

// The pattern ^$ allows no output at all, so the start-up and 300 ms of running timers must not
// produce even a GTK warning.
TEST(StartUpDeathTest, ANormalStartWritesNothingToStandardError) {
  EXPECT_EXIT(
      {
        Editor ed = test::start_test_editor(true);
        test::run_main_loop_for(300);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
}

// Each box shown is recorded by the answerer that is in scope; show returns after the box is
// answered, and the reporter is not left ending.
TEST(Reporter, BoxShowsTheTextWithTheErrorIconAndOneOkButton) {
  FailureReporter r("razryadia.exe");
  r.set_gui_ready();
  ErrorBoxAnswerer answer;
  const std::string text(511, 'x');
  r.show(text);
  ASSERT_EQ(answer.seen().size(), 1u);
  const ErrorBoxSeen& box = answer.seen()[0];
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.title, "razryadia.exe");
  EXPECT_EQ(box.type, GTK_MESSAGE_ERROR);
  EXPECT_TRUE(box.modal);
  EXPECT_FALSE(box.has_parent);
  EXPECT_EQ(box.buttons, 1);
  EXPECT_TRUE(box.one_ok_button);
  EXPECT_FALSE(r.ending()) << "show goes on";
}

// The text holds angle brackets, an ampersand, percent directives and Cyrillic letters, and must
// come back byte-exact.
TEST(Reporter, TextIsShownAsItStands) {
  FailureReporter r("razryadia");
  r.set_gui_ready();
  ErrorBoxAnswerer answer;
  // Neither markup nor printf directives are interpreted.
  const std::string text = "net <b>1</b> & 100% %s: \"Разрядия\"";
  r.show(text);
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].text, text);
}

// Each invalid byte, 0xE9 in the name and 0xFF in the text, is replaced by U+FFFD, whose UTF-8
// form is EF BF BD. The rest of each string stays as it was.
TEST(ReporterDeathTest, TextThatIsNotUtf8IsShownWithReplacementCharacters) {
  // A file name need not be UTF-8, and an I/O failure's text holds one; so
  // may the program's name.
  EXPECT_EXIT(
      {
        FailureReporter r("raz\xe9");
        r.set_gui_ready();
        ErrorBoxAnswerer answer;
        answer.echo = true;
        r.fatal("net\xff.txt: openFile: does not exist");
      },
      testing::ExitedWithCode(1),
      "^BOX\\[raz\xef\xbf\xbd\\|net\xef\xbf\xbd\\.txt: openFile: does not exist\\]\n$");
}

// The cases are the empty text, 512 and 2000 bytes, and a path of 1 + 4094 = 4095 bytes with an
// I/O failure's suffix.
TEST(Reporter, BoxShowsATextOfAnyLengthWholeAndAnEmptyOne) {
  FailureReporter r("razryadia");
  r.set_gui_ready();
  ErrorBoxAnswerer answer;
  // A path of 4095 bytes, the longest the system takes, in an I/O failure.
  const std::string long_path = "/" + std::string(4094, 'd');
  const std::string texts[] = {
      std::string(), std::string(512, 'x'), std::string(2000, 'y'),
      long_path + ": openFile: does not exist (No such file or directory)"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(IntText(static_cast<std::int32_t>(text.size())));
    // Counting before each show checks that every call adds exactly one box, not merely that some
    // box exists.
    const std::size_t before = answer.seen().size();
    r.show(text);
    ASSERT_EQ(answer.seen().size(), before + 1) << "one box, answered before show returned";
    EXPECT_EQ(answer.seen().back().text, text);
    EXPECT_EQ(answer.seen().back().type, GTK_MESSAGE_ERROR);
  }
}

// The anchored pattern allows nothing on standard error besides the echoed box line, and the exit
// status must be 1.
TEST(ReporterDeathTest, FatalShowsTheBoxThenEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        FailureReporter r("razryadia");
        r.set_gui_ready();
        ErrorBoxAnswerer answer;
        answer.echo = true;
        r.fatal("Prelude.read: no parse");
      },
      testing::ExitedWithCode(1), "^BOX\\[razryadia\\|Prelude\\.read: no parse\\]\n$");
}

// The pattern is built by plain concatenation, which works because runs of x and the empty text
// contain no regex specials.
TEST(ReporterDeathTest, FatalShowsALongOrEmptyTextInItsBoxThenEndsWithStatusOne) {
  for (const std::string& text : {std::string(512, 'x'), std::string()}) {
    SCOPED_TRACE(IntText(static_cast<std::int32_t>(text.size())));
    EXPECT_EXIT(
        {
          FailureReporter r("razryadia");
          r.set_gui_ready();
          ErrorBoxAnswerer answer;
          answer.echo = true;
          answer.give_up_after = std::chrono::seconds(30);
          r.fatal(text);
        },
        testing::ExitedWithCode(1), "^BOX\\[razryadia\\|" + text + "\\]\n$");
  }
}

}  // namespace
}  // namespace raz
