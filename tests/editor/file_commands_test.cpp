// Save and Load: the network file written and read whole, and the two
// commands through the real file choosers of the menu.
#include "editor/file_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "gui_support.hpp"
#include "menu_support.hpp"
#include "persistence/net_text.hpp"

namespace raz::test {
namespace {

namespace fs = std::filesystem;

// A new folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "raz-files-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    // Open to everyone, so that only the permissions a test sets itself
    // stand in the way of an unprivileged user.
    fs::permissions(path_, fs::perms(0755));
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Permission checks on this thread as an unprivileged user: root passes
// every permission check, so a test that needs a refusal drops root's
// file-system rights for as long as this lives.
class AsUnprivileged {
 public:
  AsUnprivileged() : root_(geteuid() == 0) {
    if (!root_) return;
    setfsgid(65534);
    setfsuid(65534);
  }
  AsUnprivileged(const AsUnprivileged&) = delete;
  AsUnprivileged& operator=(const AsUnprivileged&) = delete;
  ~AsUnprivileged() {
    if (!root_) return;
    setfsuid(0);
    setfsgid(0);
  }

 private:
  bool root_;
};

// Files of the process may grow to `bytes` only; a write beyond fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { lift(); }
  void lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool lifted_ = false;
};

// Three neurons with excitatory and inhibitory links and cells away from
// their first values.
NeuralNet sample_net() {
  NeuralNet net = emptyNet();
  net = nn_create_neuron(net, {}, {0.2, 0.5});
  net = nn_create_neuron(net, {0}, {0.5, 0.5});
  net = nn_create_neuron(net, {}, {0.8, 0.25});
  net = nn_add_link(net, InhibitorySyn, 2, 1);
  net = nn_add_link(net, ExitatorySyn, 0, 2);
  const Neuron* n1 = net.nn_map.find(1);
  n1->n_exitation.set(-61.25);
  n1->n_inhibited.set({{5, 1.5}, {2, 0.25}});
  n1->n_fires.set(3);
  net.nn_map.find(2)->n_synapses.front().s_weight.set(InhibitoryImp{7, 2.5});
  return net;
}

std::string text_of(const NeuralNet& net) { return write_net_text(freeze(net)); }

// Whether any neuron or synapse of a is over a cell of b.
bool shares_a_cell(const NeuralNet& a, const NeuralNet& b) {
  for (auto [ka, na] : a.nn_map) {
    for (auto [kb, nb] : b.nn_map) {
      if (na.n_exitation.same_cell(nb.n_exitation) || na.n_inhibited.same_cell(nb.n_inhibited) ||
          na.n_fires.same_cell(nb.n_fires)) {
        return true;
      }
      for (const Synapse& sa : na.n_synapses) {
        for (const Synapse& sb : nb.n_synapses) {
          if (sa.s_weight.same_cell(sb.s_weight)) return true;
        }
      }
    }
  }
  return false;
}

std::string failure_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// ---- the file written and read whole ----

TEST(NetFile, SaveWritesTheNetworkTextAloneAndNothingElse) {
  TempFolder dir;
  const NeuralNet net = sample_net();
  const std::string path = dir / "net";
  save_net_file(path, net);
  const std::string written = content_of(path);
  EXPECT_EQ(written, text_of(net));
  EXPECT_EQ(written.find('\n'), std::string::npos);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"net"});
}

TEST(NetFile, SaveReplacesAnExistingFileWhole) {
  TempFolder dir;
  const std::string path = dir / "net.txt";
  put(path, std::string(5000, 'x') + "\n");
  save_net_file(path, build_neuro_net());
  EXPECT_EQ(content_of(path), text_of(build_neuro_net()));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"net.txt"});
}

TEST(NetFile, NewFileGetsTheUsualPermissions) {
  TempFolder dir;
  const mode_t old_mask = umask(022);
  save_net_file(dir / "net", build_neuro_net());
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat((dir / "net").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(NetFile, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<std::string(const TempFolder&)> target;  // prepares the folder
    std::function<std::string(const TempFolder&, const std::function<void()>&)> save;
    std::string operation_kind;  // what follows "<target>: "
  };
  const auto plain = [](const TempFolder&, const std::function<void()>& save) {
    return failure_text(save);
  };
  const Case cases[] = {
      {"the write outgrows the file size limit",
       [](const TempFolder& d) {
         put(d / "net", "the old network");
         return d / "net";
       },
       [](const TempFolder&, const std::function<void()>& save) {
         FileSizeLimit limit(8);
         return failure_text(save);
       },
       "writeFile: permission denied (File too large)"},
      {"the name is a folder's",
       [](const TempFolder& d) {
         fs::create_directory(d / "sub");
         put(d / "sub/inside", "kept");
         return d / "sub";
       },
       plain, "rename: inappropriate type (Is a directory)"},
      {"the folder has no write permission",
       [](const TempFolder& d) {
         fs::create_directory(d / "ro");
         put(d / "ro/net", "the old network");
         fs::permissions(d / "ro/net", fs::perms(0666));
         fs::permissions(d / "ro", fs::perms(0555));
         return d / "ro/net";
       },
       [](const TempFolder&, const std::function<void()>& save) {
         AsUnprivileged user;
         return failure_text(save);
       },
       "openFile: permission denied (Permission denied)"},
      {"the folder is a file",
       [](const TempFolder& d) {
         put(d / "plain", "a plain file");
         return d / "plain/net";
       },
       plain, "openFile: inappropriate type (Not a directory)"},
      {"the folder does not exist", [](const TempFolder& d) { return d / "missing/net"; }, plain,
       "openFile: does not exist (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string target = c.target(dir);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      before[e.path().string()] = e.is_regular_file() ? content_of(e.path().string()) : "/";
    }
    const std::string text = c.save(dir, [&] { save_net_file(target, sample_net()); });
    EXPECT_EQ(text, target + ": " + c.operation_kind);
    std::map<std::string, std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      after[e.path().string()] = e.is_regular_file() ? content_of(e.path().string()) : "/";
    }
    EXPECT_EQ(after, before);
  }
}

TEST(NetFile, UnprivilegedUserIsRefusedTheReadOnlyFolder) {
  // The refusal that the permission cases above rely on.
  TempFolder dir;
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms(0555));
  AsUnprivileged user;
  const int fd = open((dir / "ro/probe").c_str(), O_CREAT | O_WRONLY, 0666);
  EXPECT_LT(fd, 0);
  if (fd >= 0) close(fd);
}

TEST(NetFile, LoadGivesTheSavedNetworkWithCellsOfItsOwn) {
  TempFolder dir;
  const NeuralNet net = sample_net();
  save_net_file(dir / "net", net);
  const NeuralNet first = load_net_file(dir / "net");
  const NeuralNet second = load_net_file(dir / "net");
  EXPECT_EQ(text_of(first), text_of(net));
  EXPECT_EQ(first.free_ind, 3);
  EXPECT_FALSE(shares_a_cell(first, net));
  EXPECT_FALSE(shares_a_cell(first, second));
  first.nn_map.find(1)->n_exitation.set(0.0);
  EXPECT_EQ(net.nn_map.find(1)->n_exitation.get(), -61.25);
}

TEST(NetFile, LoadFailures) {
  struct Case {
    const char* name;
    std::function<std::string(const TempFolder&)> prepare;  // gives the file to load
    bool unprivileged;
    std::string expected;  // with "<file>" for the file name
  } cases[] = {
      {"missing file", [](const TempFolder& d) { return d / "missing"; }, false,
       "<file>: openFile: does not exist (No such file or directory)"},
      {"a folder",
       [](const TempFolder& d) {
         fs::create_directory(d / "sub");
         return d / "sub";
       },
       false, "<file>: readFile: inappropriate type (Is a directory)"},
      {"no read permission",
       [](const TempFolder& d) {
         save_net_file(d / "net", sample_net());
         fs::permissions(d / "net", fs::perms(0200));
         return d / "net";
       },
       true, "<file>: openFile: permission denied (Permission denied)"},
      {"a text that does not parse",
       [](const TempFolder& d) {
         put(d / "net", "NeuralNet {nn_map = fromList [], free_ind = 0} extra");
         return d / "net";
       },
       false, "Prelude.read: no parse"},
      {"an empty file",
       [](const TempFolder& d) {
         put(d / "net", "");
         return d / "net";
       },
       false, "Prelude.read: no parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string file = c.prepare(dir);
    std::string expected = c.expected;
    if (auto at = expected.find("<file>"); at != std::string::npos) expected.replace(at, 6, file);
    std::string text;
    {
      std::optional<AsUnprivileged> user;
      if (c.unprivileged) user.emplace();
      text = failure_text([&] { load_net_file(file); });
    }
    EXPECT_EQ(text, expected);
  }
}

TEST(NetFile, LoadTakesATextWithALineEnd) {
  TempFolder dir;
  put(dir / "net", text_of(sample_net()) + "\n");
  EXPECT_EQ(text_of(load_net_file(dir / "net")), text_of(sample_net()));
}

// ---- the commands through the menu's real file choosers ----

struct CommandCase {
  const char* item;
  const char* title;
  GtkFileChooserAction action;
  const char* accept_stock;
};
const CommandCase kCommands[] = {
    {"_Сохранить", "Сохранение нейросети", GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-save"},
    {"_Загрузить", "Загрузка нейросети", GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-open"},
};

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
  EXPECT_NE(written.back(), '\n');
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
  const std::string prefix = script.path + ": openFile: permission denied (";
  EXPECT_EQ(run.error_texts[0].substr(0, prefix.size()), prefix);
  EXPECT_FALSE(fs::exists(script.path));
  EXPECT_EQ(*stores.count, 0);
  close_test_editor(ed);
}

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
  const ChooserRun second = run_chooser_command(menu_item(ed, "_Файл", "_Сохранить"), again);
  EXPECT_TRUE(second.error_texts.empty());
  EXPECT_EQ(content_of(script.path), text_of(readCBRef(ed.state.netRef)));
  close_test_editor(ed);
}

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
  EXPECT_TRUE(
      stores.last->nn_map.find(1)->n_exitation.same_cell(loaded.nn_map.find(1)->n_exitation));
  close_test_editor(ed);
}

TEST(LoadCommand, FailureIsShownAndLeavesTheNetworkCellAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;  // makes the file choosable
    std::function<void(const std::string&)> on_accepted;
    std::string expected;  // "<file>" stands for the file name
  } cases[] = {
      {"a text that does not parse",
       [](const std::string& f) { put(f, "NeuralNet {nn_map = fromList [(0,Neuron {"); }, nullptr,
       "Prelude.read: no parse"},
      {"a file that is gone when the chooser is accepted",
       [](const std::string& f) { save_net_file(f, sample_net()); },
       [](const std::string& f) { fs::remove(f); },
       "<file>: openFile: does not exist (No such file or directory)"},
  };
  Editor ed = start_test_editor();
  writeCBRef(ed.state.netRef, sample_net());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string file = dir / "bad.net";
    c.prepare(file);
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
