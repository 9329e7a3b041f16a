// The network file written and read whole, on real files in folders of the
// tests' own; no display needed.
#include "editor/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "editor/failure.hpp"
#include "file_support.hpp"
#include "tests/sanitizers.hpp"

namespace raz::test {
namespace {

namespace fs = std::filesystem;

// Runs f in a child process and gives its result, or how the child ended
// if it did not return: killed by a signal, or stopped by the alarm after
// `seconds` (a call that blocks instead of returning at once).
std::string in_child(const std::function<std::string()>& f, unsigned seconds = 30) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(seconds);
    std::string out;
    try {
      out = f();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return out;
}

void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  close(fd);
}

// Longer than the network text: a file written in place must be cut.
const std::string kOld = [] {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "the old network ";
  return text;
}();

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What the name is, links not followed: "file <mode> x<links> <bytes>"
// (<bytes> "new" for new_text, "old" for kOld, else a short text in quotes
// or the length of a long one),
// "link -> <target>" (<dir> standing for folder), "folder <mode>", "fifo
// <mode>", "char device <mode>" or "missing".
std::string what_is(const std::string& path, const std::string& new_text,
                    const std::string& folder = "") {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  const std::string mode = mode_text(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    std::string target = fs::read_symlink(path).string();
    if (!folder.empty() && target.rfind(folder, 0) == 0) target.replace(0, folder.size(), "<dir>");
    return "link -> " + target;
  }
  if (S_ISDIR(st.st_mode)) return "folder " + mode;
  if (S_ISFIFO(st.st_mode)) return "fifo " + mode;
  if (S_ISCHR(st.st_mode)) return "char device " + mode;
  if (!S_ISREG(st.st_mode)) return "other";
  const std::string bytes = content_of(path);
  const std::string shown = bytes == new_text    ? "new"
                            : bytes == kOld      ? "old"
                            : bytes.size() <= 40 ? '"' + bytes + '"'
                                                 : std::to_string(bytes.size()) + " other bytes";
  return "file " + mode + " x" + std::to_string(st.st_nlink) + " " + shown;
}

// Every name under the folder, links not followed, with what it is.
std::map<std::string, std::string> listing(const TempFolder& dir, const std::string& new_text) {
  std::map<std::string, std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    names[e.path().lexically_relative(dir.path()).string()] =
        what_is(e.path().string(), new_text, dir.path().string());
  }
  return names;
}

// The umask for as long as this lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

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
  // The refusal that the in-place rows of the save table rely on.
  TempFolder dir;
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms(0555));
  AsUnprivileged user;
  const int fd = open((dir / "ro/probe").c_str(), O_CREAT | O_WRONLY, 0666);
  EXPECT_LT(fd, 0);
  if (fd >= 0) close(fd);
}

// ---- what Save makes of each kind of name ----

TEST(SaveKeepsTheFile, WhatEveryNameIsAfterwards) {
  struct Case {
    const char* name;
    // Gives the name to save to; empty where the row cannot be made.
    std::function<std::string(const TempFolder&)> prepare;
    std::map<std::string, std::string> after;  // every name in the folder (see what_is)
    std::string failure = "";  // what follows "<name>: ", empty for a save that succeeds
    bool unprivileged = false;
    bool fifo_reader = false;  // a reader holds the FIFO open and must get the text
    mode_t mask = 022;
  };
  const std::string longest(NAME_MAX, 'l');
  const std::string long_new(250, 'm');
  const Case cases[] = {
      {.name = "a new name: the mode open(O_CREAT, 0666) gives under the umask",
       .prepare =
           [](const TempFolder& d) {
             close(open((d / "by open").c_str(), O_CREAT | O_WRONLY, 0666));
             return d / "net";
           },
       .after = {{"by open", "file 0640 x1 \"\""}, {"net", "file 0640 x1 new"}},
       .mask = 027},
      {.name = "a file of mode 0600 keeps it",
       .prepare =
           [](const TempFolder& d) {
             put(d / "net", kOld);
             fs::permissions(d / "net", fs::perms(0600));
             return d / "net";
           },
       .after = {{"net", "file 0600 x1 new"}}},
      {.name = "a symbolic link stays; its file is written",
       .prepare =
           [](const TempFolder& d) {
             put(d / "real", kOld);
             fs::permissions(d / "real", fs::perms(0600));
             fs::create_symlink("real", d / "link");
             return d / "link";
           },
       .after = {{"link", "link -> real"}, {"real", "file 0600 x1 new"}}},
      {.name = "a chain of relative links through other folders",
       .prepare =
           [](const TempFolder& d) {
             fs::create_directory(d / "b");
             fs::create_directory(d / "d");
             put(d / "d/target", kOld);
             fs::permissions(d / "d/target", fs::perms(0640));
             fs::create_symlink("b/c", d / "a");
             fs::create_symlink("../d/target", d / "b/c");
             return d / "a";
           },
       .after = {{"a", "link -> b/c"},
                 {"b", "folder 0755"},
                 {"b/c", "link -> ../d/target"},
                 {"d", "folder 0755"},
                 {"d/target", "file 0640 x1 new"}}},
      {.name = "an absolute link to a relative one",
       .prepare =
           [](const TempFolder& d) {
             put(d / "real", kOld);
             fs::create_symlink("real", d / "rel");
             fs::create_symlink(d / "rel", d / "abs");
             return d / "abs";
           },
       .after = {{"abs", "link -> <dir>/rel"},
                 {"rel", "link -> real"},
                 {"real", "file 0644 x1 new"}}},
      {.name = "a dangling link creates the file it names",
       .prepare =
           [](const TempFolder& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("../made", d / "sub/link");
             return d / "sub/link";
           },
       .after = {{"sub", "folder 0755"},
                 {"sub/link", "link -> ../made"},
                 {"made", "file 0644 x1 new"}}},
      {.name = "a file with a second hard link is written in place",
       .prepare =
           [](const TempFolder& d) {
             put(d / "one", kOld);
             fs::permissions(d / "one", fs::perms(0600));
             fs::create_hard_link(d / "one", d / "two");
             return d / "one";
           },
       .after = {{"one", "file 0600 x2 new"}, {"two", "file 0600 x2 new"}}},
      {.name = "a FIFO that a reader holds open",
       .prepare =
           [](const TempFolder& d) {
             mkfifo((d / "fifo").c_str(), 0644);
             return d / "fifo";
           },
       .after = {{"fifo", "fifo 0644"}},
       .fifo_reader = true},
      {.name = "a FIFO that nobody reads is refused at once",
       .prepare =
           [](const TempFolder& d) {
             mkfifo((d / "fifo").c_str(), 0644);
             return d / "fifo";
           },
       .after = {{"fifo", "fifo 0644"}},
       .failure = "openFile: does not exist (No such device or address)"},
      // A node of the test's own, not /dev/null itself: a faulty save must
      // not take the machine's /dev/null away.
      {.name = "a character device (the null device)",
       .prepare =
           [](const TempFolder& d) {
             if (mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
               return std::string();
             fs::permissions(d / "null", fs::perms(0666));
             return d / "null";
           },
       .after = {{"null", "char device 0666"}}},
      {.name = "an existing file whose name is as long as names go",
       .prepare =
           [&](const TempFolder& d) {
             put(d / longest, kOld);
             fs::permissions(d / longest, fs::perms(0600));
             return d / longest;
           },
       .after = {{longest, "file 0600 x1 new"}}},
      {.name = "a new name of 250 bytes",
       .prepare = [&](const TempFolder& d) { return d / long_new; },
       .after = {{long_new, "file 0644 x1 new"}}},
      {.name = "a read-only file in a folder the user may write",
       .prepare =
           [](const TempFolder& d) {
             fs::create_directory(d / "open");
             fs::permissions(d / "open", fs::perms(0777));
             put(d / "open/net", kOld);
             fs::permissions(d / "open/net", fs::perms(0444));
             return d / "open/net";
           },
       .after = {{"open", "folder 0777"}, {"open/net", "file 0444 x1 old"}},
       .failure = "openFile: permission denied (Permission denied)",
       .unprivileged = true},
      {.name = "a writable file in a folder the user may not write is written in place",
       .prepare =
           [](const TempFolder& d) {
             fs::create_directory(d / "shut");
             put(d / "shut/net", "x");
             fs::permissions(d / "shut/net", fs::perms(0666));
             fs::permissions(d / "shut", fs::perms(0555));
             return d / "shut/net";
           },
       .after = {{"shut", "folder 0555"}, {"shut/net", "file 0666 x1 new"}},
       .unprivileged = true},
  };
  const std::string new_text = text_of(sample_net());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    Umask mask(c.mask);
    const std::string target = c.prepare(dir);
    if (target.empty()) {
      std::printf("row skipped, it needs root: %s\n", c.name);
      continue;
    }
    const int reader = c.fifo_reader ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::string failure;
    {
      std::optional<AsUnprivileged> user;
      if (c.unprivileged) user.emplace();
      failure = failure_text([&] { save_net_file(target, sample_net()); });
    }
    EXPECT_EQ(failure, c.failure.empty() ? "" : target + ": " + c.failure);
    if (c.fifo_reader) {
      // The text is small enough to wait in the pipe until read here.
      std::string got(new_text.size() + 1, '\0');
      EXPECT_EQ(read(reader, got.data(), got.size()), static_cast<ssize_t>(new_text.size()));
      got.resize(new_text.size());
      EXPECT_EQ(got, new_text);
      close(reader);
    }
    EXPECT_EQ(listing(dir, new_text), c.after);
  }
}

TEST(SaveKeepsTheFile, OwnerAndGroupWhereTheProcessMaySetThem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  TempFolder dir;
  const std::string path = dir / "net";
  put(path, kOld);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  fs::permissions(path, fs::perms(0640));
  save_net_file(path, sample_net());
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(what_is(path, text_of(sample_net())), "file 0640 x1 new");
}

TEST(SaveKeepsTheFile, AFifoReaderThatGoesAwayIsAWriteFailureNotTheEnd) {
  TempFolder dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The reader takes one byte of a text longer than the pipe holds and goes:
  // the writes after that meet a pipe without reader.
  const std::string out = in_child([&] {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::thread leaving([reader] {
      pollfd p{reader, POLLIN, 0};
      poll(&p, 1, -1);
      char c;
      if (read(reader, &c, 1) != 1) return;
      close(reader);
    });
    std::string text = failure_text([&] { write_whole_file(fifo, std::string(1 << 20, 'n')); });
    leaving.join();
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) text += " and SIGPIPE pending";
    return text;
  });
  EXPECT_EQ(out, fifo + ": writeFile: resource vanished (Broken pipe)");
}

TEST(SaveKeepsTheFile, OnAFullDiskTheOldTextSurvivesBothWaysOfWriting) {
  if (geteuid() != 0) GTEST_SKIP() << "making a small file system of the test's own needs root";
  TempFolder dir;
  const std::string big(128 * 1024, 'n');
  const std::string out = in_child([&]() -> std::string {
    // A 256 KiB tmpfs over the folder, in a mount namespace of this child's
    // own, gone with the child.
    if (unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
      return std::string("skip: mount: ") + std::strerror(errno);
    }
    put(dir / "single", kOld);
    put(dir / "linked", kOld);
    fs::create_hard_link(dir / "linked", dir / "other");
    // Fill the rest.
    const int filler = open((dir / "filler").c_str(), O_CREAT | O_WRONLY, 0644);
    const std::string page(4096, 'f');
    while (write(filler, page.data(), page.size()) > 0) {
    }
    close(filler);
    std::string report;
    for (const char* name : {"single", "linked"}) {
      report += failure_text([&] { write_whole_file(dir / name, big); }) + "\n";
    }
    for (const std::string& name : names_in(dir.path())) {
      if (name != "filler") report += name + ": " + what_is(dir / name, big) + "\n";
    }
    return report;
  });
  if (out.rfind("skip: ", 0) == 0) GTEST_SKIP() << out;
  EXPECT_EQ(out,
            dir / "single" + ": writeFile: resource exhausted (No space left on device)\n" +
                dir / "linked" + ": writeFile: resource exhausted (No space left on device)\n" +
                "linked: file 0644 x2 old\nother: file 0644 x2 old\nsingle: file 0644 x1 old\n");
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
      {"a FIFO that nobody writes",
       [](const TempFolder& d) {
         mkfifo((d / "fifo").c_str(), 0644);
         return d / "fifo";
       },
       false, "<file>: readFile: inappropriate type (Operation not supported)"},
      {"a character device without end", [](const TempFolder&) { return std::string("/dev/zero"); },
       false, "<file>: readFile: inappropriate type (Operation not supported)"},
      {"a socket",
       [](const TempFolder& d) {
         make_socket(d / "socket");
         return d / "socket";
       },
       false, "<file>: readFile: inappropriate type (Operation not supported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string file = c.prepare(dir);
    std::string expected = c.expected;
    if (auto at = expected.find("<file>"); at != std::string::npos) expected.replace(at, 6, file);
    // In a child that a load which blocks cannot hold up for long.
    const std::string text = in_child([&] {
      std::optional<AsUnprivileged> user;
      if (c.unprivileged) user.emplace();
      return failure_text([&] { load_net_file(file); });
    });
    EXPECT_EQ(text, expected);
  }
}

TEST(NetFile, LoadTakesATextWithALineEnd) {
  TempFolder dir;
  put(dir / "net", text_of(sample_net()) + "\n");
  EXPECT_EQ(text_of(load_net_file(dir / "net")), text_of(sample_net()));
}

TEST(NetFile, LoadReadsAFileWhoseSizeTellsNothing) {
  // /proc files say they are empty and are not.
  const std::string text = read_whole_file("/proc/self/mountinfo");
  EXPECT_GT(text.size(), 0u);
  EXPECT_NE(text.find(" / "), std::string::npos);
}

using test::kAddressSanitizer;

// The address space the process uses now.
rlim_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(NetFile, LoadOfAFileLargerThanMemoryIsResourceExhaustedAndLoadGoesOn) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start, so no "
                    "address-space limit can be set under it";
  }
  TempFolder dir;
  const std::string huge = dir / "huge";
  const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Sparse: 4 GiB long, nothing on the disk.
  ASSERT_EQ(ftruncate(fd, off_t{4} << 30), 0);
  close(fd);
  save_net_file(dir / "net", sample_net());
  const std::string out = in_child([&] {
    const rlimit limit{address_space_in_use() + (rlim_t{512} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
    std::string text = failure_text([&] { load_net_file(huge); }) + "\n";
    // The program goes on: the next load works under the same limit.
    return text + text_of(load_net_file(dir / "net"));
  });
  EXPECT_EQ(out, huge + ": readFile: resource exhausted (Cannot allocate memory)\n" +
                     text_of(sample_net()));
}

}  // namespace
}  // namespace raz::test
