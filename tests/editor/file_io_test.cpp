// The network file written and read whole, on real files in folders of the
// tests' own; no display needed.
#include "editor/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "editor/failure.hpp"
#include "file_support.hpp"

namespace raz::test {
namespace {

namespace fs = std::filesystem;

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
  save_net_file(path, sample_net());
  EXPECT_EQ(content_of(path), text_of(sample_net()));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"net.txt"});
}

TEST(NetFile, NewFileGetsTheUsualPermissions) {
  TempFolder dir;
  const mode_t old_mask = umask(022);
  save_net_file(dir / "net", sample_net());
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

}  // namespace
}  // namespace raz::test
