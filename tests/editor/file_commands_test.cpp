// The Save and Load commands through the real file choosers of the menu.
#include "editor/file_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "editor/file_io.hpp"
#include "editor/startup.hpp"
#include "file_support.hpp"
#include "gui_support.hpp"
#include "menu_support.hpp"

namespace raz::test {
namespace {

namespace fs = std::filesystem;

// ---- the commands through the menu's real file choosers ----

struct CommandCase {
  // The label of the item under the "_Файл" menu, mnemonic underscore included, as menu_item looks
  // it up.
  const char* item;
  const char* title;
  GtkFileChooserAction action;
  const char* accept_stock;
};
// Save must open a save-action chooser with a gtk-save button, and Load an open-action chooser
// with gtk-open.
const CommandCase kCommands[] = {
    {"_Сохранить", "Сохранение нейросети", GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-save"},
    {"_Загрузить", "Загрузка нейросети", GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-open"},
};

// For each command and each way of dismissing the chooser, it must be transient for window1 and
// show exactly Cancel then the accept button with their responses. It must be destroyed afterwards
// and report no error. It must store nothing into netRef, leave neuron 0's exitation the same cell
// and create no file.
TEST(FileCommands, ChooserBelongsToTheWindowAndGoesAwayWhenAnswered) {
  struct Answering {
    const char* name;
    Answer answer;
  } answers[] = {{"Cancel button", Answer::CancelButton},
                 {"Escape key", Answer::EscapeKey},
                 {"window closed", Answer::CloseWindow}};
  Editor ed = start_test_editor();
  TempFolder dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (const CommandCase& cmd : kCommands) {
    for (const Answering& a : answers) {
      SCOPED_TRACE(std::string(cmd.item) + ", " + a.name);
      // Taken per case, so that same_cell below checks that the very cell survived, not merely an
      // equal value.
      const NeuralNet before = readCBRef(ed.state.netRef);
      StoreCounter stores;
      stores.attach(ed.state.netRef);
      ChooserScript script;
      script.answer = a.answer;
      const ChooserRun run = run_chooser_command(menu_item(ed, "_Файл", cmd.item), script);
      ASSERT_TRUE(run.seen);
      EXPECT_FALSE(run.gave_up);
      EXPECT_EQ(run.title, cmd.title);
      EXPECT_EQ(run.action, cmd.action);
      EXPECT_EQ(run.transient_for, GTK_WINDOW(ed.widgets.window1));
      const std::vector<std::pair<std::string, int>> buttons{
          {"gtk-cancel", GTK_RESPONSE_CANCEL}, {cmd.accept_stock, GTK_RESPONSE_ACCEPT}};
      EXPECT_EQ(run.buttons, buttons);
      EXPECT_TRUE(run.destroyed);
      EXPECT_FALSE(run.accepted);
      EXPECT_TRUE(run.error_texts.empty());
      EXPECT_EQ(*stores.count, 0);
      EXPECT_TRUE(readCBRef(ed.state.netRef)
                      .nn_map.find(0)
                      ->n_exitation.same_cell(before.nn_map.find(0)->n_exitation));
      EXPECT_TRUE(names_in(dir.path()).empty());
    }
  }
  ASSERT_EQ(chdir("/"), 0);
  close_test_editor(ed);
}

// Saving writes text_of the network netRef holds when the chooser is accepted, and stores nothing
// into netRef.
TEST(SaveCommand, WritesTheNetworkAsItIsWhenTheChooserIsAccepted) {
  Editor ed = start_test_editor();
  writeCBRef(ed.state.netRef, sample_net());
  StoreCounter stores;
  stores.attach(ed.state.netRef);
  TempFolder dir;
  ChooserScript script;
  script.path = dir / "saved.net";
  // The simulation goes on while the chooser is open: what is written is
  // the network at acceptance.
  script.on_shown = [&] {
    // The copy shares its cells with the network in netRef. Setting exitation and fires here
    // therefore changes what is saved without a store, which is why stores.count stays 0.
    const NeuralNet net = readCBRef(ed.state.netRef);
    net.nn_map.find(0)->n_exitation.set(-55.5);
    net.nn_map.find(2)->n_fires.set(12);
  };
  const ChooserRun run = run_chooser_command(menu_item(ed, "_Файл", "_Сохранить"), script);
  ASSERT_FALSE(run.gave_up);
  EXPECT_TRUE(run.accepted);
  EXPECT_TRUE(run.destroyed);
  EXPECT_TRUE(run.error_texts.empty());
  const std::string written = content_of(script.path);
  EXPECT_EQ(written, text_of(readCBRef(ed.state.netRef)));
  EXPECT_NE(written.find("n_exitation = Cnt {c_grab = -55.5}"), std::string::npos);
  EXPECT_NE(written.find("n_fires = Cnt {c_grab = 12}"), std::string::npos);
  // The written text ends without a line end.
  EXPECT_NE(written.back(), '\n');
  // Only saved.net is left in the folder, so no temporary or extra file remains beside it.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"saved.net"});
  EXPECT_EQ(*stores.count, 0);
  close_test_editor(ed);
}

TEST(SaveCommand, FolderWithoutWritePermissionShowsPermissionDenied) {
  // /sys is a folder without write permission (mode 0555) whose file system
  // refuses new files to root as well.
  Editor ed = start_test_editor();
  StoreCounter stores;
  stores.attach(ed.state.netRef);
  ChooserScript script;
  script.path = "/sys/razryadia-test.net";
  const ChooserRun run = run_chooser_command(menu_item(ed, "_Файл", "_Сохранить"), script);
  ASSERT_FALSE(run.gave_up);
  EXPECT_TRUE(run.destroyed);
  ASSERT_EQ(run.error_texts.size(), 1u);
  // Only the start of the text is pinned. The system description after "(" is not checked.
  const std::string prefix = script.path + ": openFile: permission denied (";
  EXPECT_EQ(run.error_texts[0].substr(0, prefix.size()), prefix);
  EXPECT_FALSE(fs::exists(script.path));
  EXPECT_EQ(*stores.count, 0);
  close_test_editor(ed);
}

// The size limit starts when the chooser is accepted, so only the save's write hits it. The
// expected error reports writeFile failing with "File too large". The old file keeps its full
// content, and no other name is left in the folder.
TEST(SaveCommand, FailedSaveKeepsTheExistingFileAndTheProgramGoesOn) {
  Editor ed = start_test_editor();
  writeCBRef(ed.state.netRef, sample_net());
  TempFolder dir;
  const std::string old_text = text_of(build_neuro_net());
  put(dir / "net", old_text);
  std::optional<FileSizeLimit> limit;
  ChooserScript script;
  script.path = dir / "net";
  // The write fails part way: the file may grow to 8 bytes only.
  script.on_accepted = [&] { limit.emplace(8); };
  // Lifting the limit once the error box appears keeps it from reaching anything after the failed
  // write. The reset at 719 then drops it entirely.
  script.on_error_box = [&] { limit->lift(); };
  const ChooserRun run = run_chooser_command(menu_item(ed, "_Файл", "_Сохранить"), script);
  limit.reset();
  ASSERT_FALSE(run.gave_up);
  EXPECT_TRUE(run.destroyed);
  EXPECT_EQ(run.error_texts, std::vector<std::string>{
                                 script.path + ": writeFile: permission denied (File too large)"});
  EXPECT_EQ(content_of(script.path), old_text);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"net"});

  // A second Save into the same file now succeeds.
  ChooserScript again;
  again.path = script.path;
  // The same path with no limit proves the failure left nothing behind that blocks a later save.
  const ChooserRun second = run_chooser_command(menu_item(ed, "_Файл", "_Сохранить"), again);
  EXPECT_TRUE(second.error_texts.empty());
  EXPECT_EQ(content_of(script.path), text_of(readCBRef(ed.state.netRef)));
  close_test_editor(ed);
}

// Loading stores the parsed network into netRef exactly once, and its text equals the saved one.
// free_ind comes out as 3, and it shares no cell with either the saved net or the one it replaced.
TEST(LoadCommand, StoresTheSavedNetworkWithFreshCellsAndNotifies) {
  Editor ed = start_test_editor();
  TempFolder dir;
  const NeuralNet saved = sample_net();
  save_net_file(dir / "three.net", saved);
  const NeuralNet before = readCBRef(ed.state.netRef);
  StoreCounter stores;
  stores.attach(ed.state.netRef);
  ChooserScript script;
  script.path = dir / "three.net";
  const ChooserRun run = run_chooser_command(menu_item(ed, "_Файл", "_Загрузить"), script);
  ASSERT_FALSE(run.gave_up);
  EXPECT_TRUE(run.accepted);
  EXPECT_TRUE(run.destroyed);
  EXPECT_TRUE(run.error_texts.empty());
  EXPECT_EQ(*stores.count, 1);
  const NeuralNet loaded = readCBRef(ed.state.netRef);
  EXPECT_EQ(text_of(loaded), text_of(saved));
  EXPECT_EQ(loaded.free_ind, 3);
  EXPECT_FALSE(shares_a_cell(loaded, saved));
  EXPECT_FALSE(shares_a_cell(loaded, before));
  // The value announced by the store has the very cells now held in netRef.
  EXPECT_TRUE(
      stores.last->nn_map.find(1)->n_exitation.same_cell(loaded.nn_map.find(1)->n_exitation));
  close_test_editor(ed);
}

// Each failing Load must show exactly one error text and store nothing. It must leave netRef's
// text and cells as they were, and leave the editor able to run the next command.
TEST(LoadCommand, FailureIsShownAndLeavesTheNetworkCellAsItWas) {
  struct Case {
    const char* name;
    // Gives the file to choose, made at f, a free name in a folder of its own.
    std::function<std::string(const std::string& f)> prepare;
    std::function<void(const std::string&)> on_accepted;
    std::string expected;  // "<file>" stands for the file name
  } cases[] = {
      {"a text that does not parse",
       [](const std::string& f) {
         put(f, "NeuralNet {nn_map = fromList [(0,Neuron {");
         return f;
       },
       nullptr, "Prelude.read: no parse"},
      {"a file that is gone when the chooser is accepted",
       [](const std::string& f) {
         save_net_file(f, sample_net());
         return f;
       },
       [](const std::string& f) { fs::remove(f); },
       "<file>: openFile: does not exist (No such file or directory)"},
      // Neither may block the program or read without end.
      {"a FIFO that nobody writes",
       [](const std::string& f) {
         // With no writer, a plain read-open of the FIFO would wait. The expected text shows it is
         // refused as an inappropriate type instead.
         mkfifo(f.c_str(), 0644);
         return f;
       },
       nullptr, "<file>: readFile: inappropriate type (Operation not supported)"},
      {"a character device without end",
       [](const std::string&) { return std::string("/dev/zero"); }, nullptr,
       "<file>: readFile: inappropriate type (Operation not supported)"},
  };
  Editor ed = start_test_editor();
  writeCBRef(ed.state.netRef, sample_net());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string file = c.prepare(dir / "bad.net");
    const NeuralNet before = readCBRef(ed.state.netRef);
    StoreCounter stores;
    stores.attach(ed.state.netRef);
    ChooserScript script;
    script.path = file;
    if (c.on_accepted) script.on_accepted = [&] { c.on_accepted(file); };
    const ChooserRun run = run_chooser_command(menu_item(ed, "_Файл", "_Загрузить"), script);
    ASSERT_FALSE(run.gave_up);
    EXPECT_TRUE(run.accepted);
    EXPECT_TRUE(run.destroyed);
    std::string expected = c.expected;
    if (auto at = expected.find("<file>"); at != std::string::npos) expected.replace(at, 6, file);
    EXPECT_EQ(run.error_texts, std::vector<std::string>{expected});
    EXPECT_EQ(*stores.count, 0);
    const NeuralNet after = readCBRef(ed.state.netRef);
    EXPECT_EQ(text_of(after), text_of(before));
    EXPECT_TRUE(after.nn_map.find(1)->n_exitation.same_cell(before.nn_map.find(1)->n_exitation));

    // The program goes on: the next command works.
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(ed, "_Файл", "_Создать")));
    EXPECT_EQ(*stores.count, 1);
    writeCBRef(ed.state.netRef, before);
  }
  close_test_editor(ed);
}

}  // namespace
}  // namespace raz::test
