// The network file written and read whole, on real files in folders of the
// tests' own; no display needed.
#include "editor/file_io.hpp"

#include <acl/libacl.h>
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
#include <sys/xattr.h>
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
#include <vector>

#include "editor/failure.hpp"
#include "editor/file_io_calls.hpp"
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
// <mode>", "char device <mode>", "block device <mode>" or "missing".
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
  if (S_ISBLK(st.st_mode)) return "block device " + mode;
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

// "<uid>:<gid>" of the name, links not followed.
std::string owner_of(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
}

// A folder of the test's own given to another owner; false when the
// process may not (not root).
bool folder_of(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  fs::create_directory(path);
  if (chown(path.c_str(), uid, gid) != 0) return false;
  fs::permissions(path, fs::perms(mode));
  return true;
}

// A file of the given text, owner and mode (set last: chown clears the
// set-user-ID and set-group-ID bits); false when the process may not.
bool file_of(const std::string& path, const std::string& text, uid_t uid, gid_t gid, mode_t mode) {
  put(path, text);
  if (chown(path.c_str(), uid, gid) != 0) return false;
  return chmod(path.c_str(), mode) == 0;
}

// An owner, a group and a mode.
struct Owned {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

// folder/net of the old text, the folder and the file given to these owners
// and modes; empty when the process may not (not root).
std::string owned_net(const TempFolder& d, const std::string& folder, Owned folder_is,
                      Owned file_is) {
  const std::string net = d / (folder + "/net");
  if (!folder_of(d / folder, folder_is.uid, folder_is.gid, folder_is.mode) ||
      !file_of(net, kOld, file_is.uid, file_is.gid, file_is.mode)) {
    return std::string();
  }
  return net;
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
  // Saved under a file-size limit of 8 bytes.
  const auto past_limit = [](const TempFolder&, const std::function<void()>& save) {
    FileSizeLimit limit(8);
    return failure_text(save);
  };
  // "net" of the old text, with a second name "two".
  const auto linked_twice = [](std::string old) {
    return [old](const TempFolder& d) {
      put(d / "net", old);
      fs::create_hard_link(d / "net", d / "two");
      return d / "net";
    };
  };
  const Case cases[] = {
      {"the write outgrows the file size limit",
       [](const TempFolder& d) {
         put(d / "net", "the old network");
         return d / "net";
       },
       past_limit, "writeFile: permission denied (File too large)"},
      {"a file with two links, longer than the limit, outgrows it in place",
       linked_twice("the old network"), past_limit,
       "writeFile: permission denied (File too large)"},
      {"a file with two links, shorter than the limit, outgrows it in place", linked_twice("old"),
       past_limit, "writeFile: permission denied (File too large)"},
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
    std::map<std::string, std::string> owners = {};  // "<uid>:<gid>" of names afterwards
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
      // The user is 65534 (AsUnprivileged), a member of group 65534; 1001 is
      // another user.  Root makes these files, so the rows need root.
      {.name = "a group member saving another user's group-writable file keeps its owner",
       .prepare =
           [](const TempFolder& d) {
             return owned_net(d, "shared", {1001, 65534, 0775}, {1001, 65534, 0664});
           },
       .after = {{"shared", "folder 0775"}, {"shared/net", "file 0664 x1 new"}},
       .unprivileged = true,
       .owners = {{"shared/net", "1001:65534"}}},
      {.name = "a non-root owner's set-user-ID and set-group-ID file keeps its mode",
       .prepare =
           [](const TempFolder& d) {
             return owned_net(d, "own", {65534, 65534, 0755}, {65534, 65534, 06755});
           },
       .after = {{"own", "folder 0755"}, {"own/net", "file 6755 x1 new"}},
       .unprivileged = true,
       .owners = {{"own/net", "65534:65534"}}},
      {.name = "the same with a second hard link, written in place, keeps its mode",
       .prepare =
           [](const TempFolder& d) {
             const std::string net =
                 owned_net(d, "own", {65534, 65534, 0755}, {65534, 65534, 06755});
             if (!net.empty()) fs::create_hard_link(net, d / "own/other");
             return net;
           },
       .after = {{"own", "folder 0755"},
                 {"own/net", "file 6755 x2 new"},
                 {"own/other", "file 6755 x2 new"}},
       .unprivileged = true,
       .owners = {{"own/net", "65534:65534"}}},
      // Written in place (another user's file), whose old bytes cannot be
      // kept aside: refused untouched.
      {.name = "a file the user may write but not read",
       .prepare =
           [](const TempFolder& d) {
             if (geteuid() != 0) return std::string();  // the file must be another's
             fs::create_directory(d / "open");
             fs::permissions(d / "open", fs::perms(0777));
             put(d / "open/net", kOld);
             fs::permissions(d / "open/net", fs::perms(0622));
             return d / "open/net";
           },
       .after = {{"open", "folder 0777"}, {"open/net", "file 0622 x1 old"}},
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
    for (const auto& [name, owner] : c.owners) EXPECT_EQ(owner_of(dir / name), owner) << name;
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

// ---- what a save keeps that the table does not show ----

// The access-control list of the name as text, "" where it has none
// beyond the mode, "none" where it cannot be read.
std::string acl_text(const std::string& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return "none";
  std::string text;
  if (acl_equiv_mode(acl, nullptr) != 0) {
    char* t = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
    text = t;
    acl_free(t);
  }
  acl_free(acl);
  return text;
}

std::string xattr_of(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("none: ") + std::strerror(errno)
               : std::string(value, static_cast<std::size_t>(n));
}

bool set_acl(const std::string& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
  acl_t acl = acl_from_text(text);
  if (!acl) return false;
  const bool ok = acl_set_file(path.c_str(), type, acl) == 0;
  acl_free(acl);
  return ok;
}

// Gives every call to the real one but fails copying the list: the file
// must then be written in place.
class AclRefused : public FileCalls {
  int copy_acl(const char*, int, const char*, int) override {
    errno = ENOTSUP;
    return -1;
  }
};

TEST(SaveKeepsTheFile, AccessControlListAndExtendedAttributes) {
  TempFolder probe_dir;
  put(probe_dir / "probe", "x");
  if (setxattr((probe_dir / "probe").c_str(), "user.probe", "1", 1, 0) != 0 ||
      !set_acl(probe_dir / "probe", "u::rw-,u:1001:rw-,g::r--,m::rw-,o::r--")) {
    GTEST_SKIP() << "the temporary folder's file system takes no user attribute or list: "
                 << std::strerror(errno);
  }
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    bool unprivileged;  // saved by 65534, the file's owner (needs root to set up)
    bool refuse_acl;    // copying the list fails: in place
    bool default_acl;   // the folder gives new files entries of their own
    bool file_acl;      // the file has a list of its own
  } cases[] = {
      {"saved by root", false, false, false, true},
      {"saved by its non-root owner", true, false, false, true},
      {"a list that cannot be copied: written in place", false, true, false, true},
      {"a file without a list in a folder with a default list stays without", false, false, true,
       false},
  };
  const std::string list = "u::rw-,u:1001:rw-,g::r--,m::rw-,o::r--";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivileged && !root) {
      std::printf("case skipped, it needs root: %s\n", c.name);
      continue;
    }
    TempFolder dir;
    fs::create_directory(dir / "f");
    const std::string path = dir / "f/net";
    put(path, kOld);
    if (c.unprivileged) {
      ASSERT_EQ(chown((dir / "f").c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    if (c.default_acl) {
      ASSERT_TRUE(set_acl(dir / "f", "u::rwx,u:1001:rwx,g::r-x,m::rwx,o::r-x", ACL_TYPE_DEFAULT));
    }
    if (c.file_acl) {
      ASSERT_TRUE(set_acl(path, list.c_str()));
    }
    ASSERT_EQ(setxattr(path.c_str(), "user.razryadia.note", "kept", 4, 0), 0);
    const std::string before = acl_text(path);
    AclRefused refused;
    std::optional<UseFileCalls> use;
    if (c.refuse_acl) use.emplace(refused);
    {
      std::optional<AsUnprivileged> user;
      if (c.unprivileged) user.emplace();
      EXPECT_EQ(failure_text([&] { save_net_file(path, sample_net()); }), "");
    }
    EXPECT_EQ(acl_text(path), before);
    EXPECT_EQ(before, c.file_acl ? "u::rw-,u:1001:rw-,g::r--,m::rw-,o::r--" : "");
    EXPECT_EQ(xattr_of(path, "user.razryadia.note"), "kept");
    EXPECT_EQ(listing(dir, text_of(sample_net())),
              (std::map<std::string, std::string>{
                  {"f", "folder 0755"},
                  {"f/net", c.file_acl ? "file 0664 x1 new" : "file 0644 x1 new"}}));
  }
}

// Loop devices of the test's own over a scratch image, detached at the end.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    FILE* out = popen(("losetup --find --show " + image + " 2>/dev/null").c_str(), "r");
    if (!out) return;
    char line[256] = "";
    if (std::fgets(line, sizeof line, out)) device_ = line;
    pclose(out);
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice() {
    if (!device_.empty()) std::system(("losetup -d " + device_).c_str());
  }
  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

TEST(SaveKeepsTheFile, ABlockDeviceIsRefusedUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop device and a device node need root";
  TempFolder dir;
  const std::string image(64 * 1024, 'i');
  put(dir / "image", image);
  LoopDevice loop(dir / "image");
  if (loop.device().empty()) GTEST_SKIP() << "losetup could not set up a loop device here";
  struct stat dev {};
  ASSERT_EQ(stat(loop.device().c_str(), &dev), 0);
  ASSERT_EQ(mknod((dir / "block").c_str(), S_IFBLK | 0644, dev.st_rdev), 0);
  fs::create_symlink("block", dir / "link");
  for (const char* name : {"block", "link"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure_text([&] { save_net_file(dir / name, sample_net()); }),
              dir / name + ": writeFile: inappropriate type (Operation not supported)");
  }
  // Through the device itself, past any cache.
  const int fd = open(loop.device().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string seen(image.size(), '\0');
  EXPECT_EQ(pread(fd, seen.data(), seen.size(), 0), static_cast<ssize_t>(seen.size()));
  close(fd);
  EXPECT_TRUE(seen == image);
  EXPECT_EQ(listing(dir, text_of(sample_net())),
            (std::map<std::string, std::string>{
                {"block", "block device 0644"},
                {"image", "file 0644 x1 " + std::to_string(image.size()) + " other bytes"},
                {"link", "link -> block"}}));
}

TEST(SaveKeepsTheFile, AnExistingFileWhosePathIsNearTheLimit) {
  TempFolder dir;
  // Folders of 200 bytes down to a path of PATH_MAX - 1 bytes with the name.
  std::string folder = dir.path().string();
  while (folder.size() + 1 + 200 + 1 + 10 < PATH_MAX - 1) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << std::strerror(errno);
  }
  const std::string existing = folder + "/" + std::string(PATH_MAX - 1 - folder.size() - 1, 'e');
  ASSERT_EQ(existing.size(), static_cast<std::size_t>(PATH_MAX - 1));
  put(existing, kOld);
  const std::string fresh = folder + "/" + std::string(PATH_MAX - 1 - folder.size() - 1, 'f');
  for (const std::string& path : {existing, fresh}) {
    EXPECT_EQ(failure_text([&] { save_net_file(path, sample_net()); }), "");
    EXPECT_EQ(content_of(path), text_of(sample_net()));
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().string());
  EXPECT_EQ(names, (std::set<std::string>{existing, fresh}));
}

// Records the mode of every file the save writes with write(), at the
// time of the write, and the calls in their order.
class Watched : public FileCalls {
 public:
  std::vector<std::string> calls;
  std::set<std::string> written_modes;
  ssize_t write(int fd, const void* data, std::size_t size) override {
    struct stat st {};
    ::fstat(fd, &st);
    written_modes.insert(mode_text(st.st_mode));
    calls.push_back("write");
    return FileCalls::write(fd, data, size);
  }
  int renameat(int dir, const char* from, const char* to) override {
    calls.push_back("rename");
    return FileCalls::renameat(dir, from, to);
  }
  int fsync(int fd) override {
    struct stat st {};
    ::fstat(fd, &st);
    calls.push_back(S_ISDIR(st.st_mode) ? "sync folder" : "sync file");
    if (S_ISDIR(st.st_mode) && refuse_folder_sync) {
      errno = EINVAL;
      return -1;
    }
    return FileCalls::fsync(fd);
  }
  bool refuse_folder_sync = false;
};

TEST(SaveKeepsTheFile, TheReplacementIsPrivateUntilCompleteAndTheFolderIsSynced) {
  TempFolder dir;
  Umask mask(022);
  put(dir / "net", kOld);
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "a file system that refuses to sync a folder" : "a folder synced");
    Watched watched;
    watched.refuse_folder_sync = refuse;
    {
      UseFileCalls use(watched);
      EXPECT_EQ(failure_text([&] { save_net_file(dir / "net", sample_net()); }), "");
    }
    EXPECT_EQ(watched.written_modes, std::set<std::string>{"0600"});
    EXPECT_EQ(watched.calls,
              (std::vector<std::string>{"write", "sync file", "rename", "sync folder"}));
    EXPECT_EQ(what_is(dir / "net", text_of(sample_net())), "file 0644 x1 new");
  }
}

// ---- every call of a save failed in turn ----

// Fails call number fail_at (counted from 0 over every call of the seam)
// with err; a failed write writes half its bytes first, the worst a write
// can do.  The other calls are the real ones.
class FailOne : public FileCalls {
 public:
  FailOne(int at, int error, int second = -1) : fail_at(at), fail_again_at(second), err(error) {}
  int fail_at;
  int fail_again_at;  // a second call to fail, -1 for none
  int err;
  int count = 0;
  int failures = 0;
  std::string failed;  // the name of the first call failed, empty if none was
  bool failed_on_folder = false;

  bool hit(const char* name, int fd = -1) {
    const int n = count++;
    if (n != fail_at && n != fail_again_at) return false;
    if (failures++ == 0) {
      failed = name;
      struct stat st {};
      failed_on_folder = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    }
    return true;
  }
  int fail() {
    errno = err;
    return -1;
  }

  int open(const char* path, int flags) override {
    return hit("open") ? fail() : FileCalls::open(path, flags);
  }
  int openat(int dir, const char* name, int flags, mode_t mode) override {
    return hit("openat") ? fail() : FileCalls::openat(dir, name, flags, mode);
  }
  int fstat(int fd, struct stat* st) override {
    return hit("fstat") ? fail() : FileCalls::fstat(fd, st);
  }
  int stat(const char* path, struct stat* st) override {
    return hit("stat") ? fail() : FileCalls::stat(path, st);
  }
  int lstatat(int dir, const char* name, struct stat* st) override {
    return hit("lstatat") ? fail() : FileCalls::lstatat(dir, name, st);
  }
  ssize_t readlink(const char* path, char* buffer, std::size_t size) override {
    return hit("readlink") ? fail() : FileCalls::readlink(path, buffer, size);
  }
  int set_blocking(int fd) override {
    return hit("set_blocking") ? fail() : FileCalls::set_blocking(fd);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (!hit("write")) return FileCalls::write(fd, data, size);
    FileCalls::write(fd, data, size / 2);
    return fail();
  }
  ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at) override {
    if (!hit("pwrite")) return FileCalls::pwrite(fd, data, size, at);
    FileCalls::pwrite(fd, data, size / 2, at);
    return fail();
  }
  ssize_t pread(int fd, void* data, std::size_t size, off_t at) override {
    return hit("pread") ? fail() : FileCalls::pread(fd, data, size, at);
  }
  int reserve(int fd, off_t size) override {
    return hit("reserve") ? fail() : FileCalls::reserve(fd, size);
  }
  int ftruncate(int fd, off_t size) override {
    return hit("ftruncate") ? fail() : FileCalls::ftruncate(fd, size);
  }
  int fsync(int fd) override { return hit("fsync", fd) ? fail() : FileCalls::fsync(fd); }
  int close(int fd) override {
    if (!hit("close", fd)) return FileCalls::close(fd);
    // The descriptor is gone after a failed close, as on Linux.
    FileCalls::close(fd);
    return fail();
  }
  int fchown(int fd, uid_t owner, gid_t group) override {
    return hit("fchown") ? fail() : FileCalls::fchown(fd, owner, group);
  }
  int fchmod(int fd, mode_t mode) override {
    return hit("fchmod") ? fail() : FileCalls::fchmod(fd, mode);
  }
  int copy_acl(const char* a, int from, const char* b, int to) override {
    return hit("copy_acl") ? fail() : FileCalls::copy_acl(a, from, b, to);
  }
  int copy_xattrs(const char* a, int from, const char* b, int to) override {
    return hit("copy_xattrs") ? fail() : FileCalls::copy_xattrs(a, from, b, to);
  }
  int renameat(int dir, const char* from, const char* to) override {
    return hit("renameat") ? fail() : FileCalls::renameat(dir, from, to);
  }
  int unlinkat(int dir, const char* name) override {
    return hit("unlinkat") ? fail() : FileCalls::unlinkat(dir, name);
  }
};

// The operations a failure of each call may be shown as; a call not listed
// is one whose failure the save goes around.
const std::map<std::string, std::set<std::string>> kShownAs = {
    {"open", {"openFile"}},
    {"openat", {"openFile"}},
    {"fstat", {"openFile", "readFile"}},
    {"set_blocking", {"openFile"}},
    {"write", {"writeFile"}},
    {"pwrite", {"writeFile"}},
    {"reserve", {"writeFile"}},
    {"ftruncate", {"writeFile"}},
    {"pread", {"readFile"}},
    {"fsync", {"syncFile"}},
    {"close", {"closeFile"}},
    {"renameat", {"rename"}},
};

TEST(SaveKeepsTheFile, EveryCallFailedInTurnLeavesTheOldTextOrTheNew) {
  Umask mask(022);
  const std::string new_text = text_of(sample_net());
  const std::string short_old = "short old text";
  struct Road {
    const char* name;
    std::function<void(const TempFolder&, const std::string& old)> prepare;
    // Every name afterwards, <bytes> standing for what the file holds.
    std::map<std::string, std::string> after;
    bool existing = true;  // there is an old text to keep
  } roads[] = {
      {"one link: by renaming",
       [](const TempFolder& d, const std::string& old) { put(d / "net", old); },
       {{"net", "file 0644 x1 <bytes>"}}},
      {"two links: in place",
       [](const TempFolder& d, const std::string& old) {
         put(d / "net", old);
         fs::create_hard_link(d / "net", d / "two");
       },
       {{"net", "file 0644 x2 <bytes>"}, {"two", "file 0644 x2 <bytes>"}}},
      {"through a symbolic link",
       [](const TempFolder& d, const std::string& old) {
         put(d / "real", old);
         fs::create_symlink("real", d / "net");
       },
       {{"net", "link -> real"}, {"real", "file 0644 x1 <bytes>"}}},
      {"a new name",
       [](const TempFolder&, const std::string&) {},
       {{"net", "file 0644 x1 <bytes>"}},
       false},
  };
  int runs = 0;
  for (const Road& road : roads) {
    for (const std::string& old : {kOld, short_old}) {
      for (const int err : {EIO, ENOSPC, EPERM}) {
        for (int at = 0;; ++at) {
          SCOPED_TRACE(std::string(road.name) + ", old text of " + std::to_string(old.size()) +
                       " bytes, " + strerrorname_np(err) + " at call " + std::to_string(at));
          TempFolder dir;
          road.prepare(dir, old);
          const std::string path = dir / "net";
          FailOne calls(at, err);
          std::string text;
          {
            UseFileCalls use(calls);
            text = failure_text([&] { write_whole_file(path, new_text); });
          }
          if (calls.failed.empty()) break;  // past the last call
          ++runs;
          SCOPED_TRACE("the call failed: " + calls.failed);
          const bool shown = !text.empty();
          if (shown) {
            const auto allowed = kShownAs.find(calls.failed);
            ASSERT_NE(allowed, kShownAs.end()) << text;
            const std::string tail =
                std::string(": ") + io_kind(err) + " (" + strerrordesc_np(err) + ")";
            bool matched = false;
            for (const std::string& op : allowed->second) {
              matched = matched || text == path + ": " + op + tail;
            }
            EXPECT_TRUE(matched) << text;
          }
          // A failure shown leaves the old text, except a folder that could
          // not be synced after the new file took the name.
          const bool new_expected = !shown || calls.failed_on_folder;
          std::map<std::string, std::string> expected;
          if (new_expected || road.existing) {
            const std::string bytes = new_expected ? "new" : old == kOld ? "old" : '"' + old + '"';
            for (auto [name, what] : road.after) {
              if (auto at_bytes = what.find("<bytes>"); at_bytes != std::string::npos) {
                what.replace(at_bytes, 7, bytes);
              }
              expected[name] = what;
            }
          }
          EXPECT_EQ(listing(dir, new_text), expected) << text;
        }
      }
    }
  }
  EXPECT_GT(runs, 100);
}

TEST(SaveKeepsTheFile, TwoCallsFailedInPlaceLeaveTheOldTextInTheFileOrInTheOneNamed) {
  // The second failure may hit the writing back of the old text: then the
  // old text must be in the file kept beside, which the failure names.
  Umask mask(022);
  const std::string new_text = text_of(sample_net());
  int runs = 0;
  int kept_runs = 0;
  // Both lie within the calls of the save the first failure leaves.
  for (int first = 0, second = 1;; ++second) {
    SCOPED_TRACE("calls " + std::to_string(first) + " and " + std::to_string(second));
    TempFolder dir;
    put(dir / "net", kOld);
    fs::create_hard_link(dir / "net", dir / "two");
    FailOne calls(first, EIO, second);
    std::string text;
    {
      UseFileCalls use(calls);
      text = failure_text([&] { write_whole_file(dir / "net", new_text); });
    }
    if (calls.failures < 2) {
      if (calls.failures == 0) break;  // the first is past the last call
      ++first;
      second = first;
      continue;
    }
    ++runs;
    std::map<std::string, std::string> names = listing(dir, new_text);
    const std::string kept_at = "; the old text is kept in " + dir.path().string() + "/";
    if (const auto at = text.find(kept_at); at != std::string::npos) {
      ++kept_runs;
      const std::string kept = text.substr(at + kept_at.size(), 20);
      EXPECT_EQ(text.substr(at + kept_at.size() + 20), ")");
      EXPECT_EQ(names[kept], "file 0600 x1 old");
      names.erase(kept);
      EXPECT_EQ(names.size(), 2u);
    } else if (text.empty()) {
      EXPECT_EQ(names, (std::map<std::string, std::string>{{"net", "file 0644 x2 new"},
                                                           {"two", "file 0644 x2 new"}}));
    } else {
      EXPECT_EQ(text.find("; the old text could not be kept"), std::string::npos) << text;
      EXPECT_EQ(names, (std::map<std::string, std::string>{{"net", "file 0644 x2 old"},
                                                           {"two", "file 0644 x2 old"}}))
          << text;
    }
  }
  EXPECT_GT(runs, 100);
  EXPECT_GT(kept_runs, 0);
}

// Fails every call of the named kinds from call number `from` on.
class FailFrom : public FailOne {
 public:
  FailFrom(int from, std::set<std::string> kinds) : FailOne(-1, EIO), from_(from), kinds_(kinds) {}
  ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at) override {
    if (!hits("pwrite")) return FileCalls::pwrite(fd, data, size, at);
    FileCalls::pwrite(fd, data, size / 2, at);
    return fail();
  }
  int ftruncate(int fd, off_t size) override {
    return hits("ftruncate") ? fail() : FileCalls::ftruncate(fd, size);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    return hits("write") ? fail() : FileCalls::write(fd, data, size);
  }
  int fsync(int fd) override { return hits("fsync") ? fail() : FileCalls::fsync(fd); }
  int calls = 0;

 private:
  bool hits(const char* name) { return calls++ >= from_ && kinds_.count(name) > 0; }
  int from_;
  std::set<std::string> kinds_;
};

TEST(SaveKeepsTheFile, WhereTheOldTextCannotBeWrittenBackItIsKeptBeside) {
  Umask mask(022);
  const std::string new_text = text_of(sample_net());
  struct Case {
    const char* name;
    std::set<std::string> failing;  // from the first write in place on
    bool kept;
  } cases[] = {
      {"the writes in place fail, a new file can be written", {"pwrite", "ftruncate"}, true},
      {"no write succeeds at all", {"pwrite", "ftruncate", "write"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    put(dir / "net", kOld);
    fs::create_hard_link(dir / "net", dir / "two");
    // Where the first write in place comes: count the calls of a clean save.
    FailFrom counting(INT_MAX, {});
    {
      TempFolder probe;
      put(probe / "net", kOld);
      fs::create_hard_link(probe / "net", probe / "two");
      UseFileCalls use(counting);
      write_whole_file(probe / "net", new_text);
    }
    FailFrom calls(0, c.failing);
    std::string text;
    {
      UseFileCalls use(calls);
      text = failure_text([&] { write_whole_file(dir / "net", new_text); });
    }
    std::map<std::string, std::string> names = listing(dir, new_text);
    std::string kept;
    for (auto it = names.begin(); it != names.end();) {
      if (it->first.rfind("razryadia-old-", 0) == 0) {
        kept = it->first;
        EXPECT_EQ(it->second, "file 0600 x1 old");
        it = names.erase(it);
      } else {
        ++it;
      }
    }
    const std::string start = dir / "net" + ": writeFile: hardware fault (Input/output error; ";
    if (c.kept) {
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(text, start + "the old text is kept in " + (dir / kept) + ")");
    } else {
      EXPECT_EQ(kept, "");
      EXPECT_EQ(text, start + "the old text could not be kept)");
    }
    // What the file holds now is neither text: only the kept copy has it.
    EXPECT_EQ(names.size(), 2u);
  }
}

// ---- the file replaced while it is saved ----

// Runs `replace` at the chosen moment of the save: after the open of the
// name (the first `opens` times), or before the first sync of a file (the
// temporary file before its rename, or the file written in place).
class Replacing : public FileCalls {
 public:
  std::function<void()> replace;
  int opens = 1;
  bool at_sync = false;
  void after_open() override {
    if (!at_sync && opens > 0) {
      --opens;
      replace();
    }
  }
  int fsync(int fd) override {
    struct stat st {};
    ::fstat(fd, &st);
    if (at_sync && S_ISREG(st.st_mode)) {
      at_sync = false;
      replace();
    }
    return FileCalls::fsync(fd);
  }
};

TEST(SaveKeepsTheFile, AFileReplacedDuringTheSaveGetsTheTextAtTheNameNow) {
  Umask mask(022);
  const std::string new_text = text_of(sample_net());
  struct Case {
    const char* name;
    bool hard_link;  // the file opened has a second name: written in place
    bool at_sync;    // replaced after the text went in, before its sync
    int replacements;
    std::map<std::string, std::string> after;
    std::string failure = "";
  } cases[] = {
      {"one link, replaced after the open", false, false, 1, {{"net", "file 0600 x1 new"}}},
      // Renamed over without a look, the new text would take the old file's
      // mode 0644, not the replacement's 0600.
      {"one link, replaced before the rename", false, true, 1, {{"net", "file 0600 x1 new"}}},
      {"two links, replaced after the open",
       true,
       false,
       1,
       {{"net", "file 0600 x1 new"}, {"two", "file 0644 x1 old"}}},
      {"two links, replaced after the text went in",
       true,
       true,
       1,
       {{"net", "file 0600 x1 new"}, {"two", "file 0644 x1 old"}}},
      {"replaced after every open",
       false,
       false,
       100,
       {{"net", "file 0600 x1 \"intruder\""}},
       "writeFile: resource vanished (The file was replaced or removed by another program while "
       "it was saved)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    put(dir / "net", kOld);
    if (c.hard_link) fs::create_hard_link(dir / "net", dir / "two");
    Replacing calls;
    calls.opens = c.replacements;
    calls.at_sync = c.at_sync;
    // Another program's save: a new file of its own renamed over the name.
    calls.replace = [&] {
      put(dir / "other", c.replacements > 1 ? "intruder" : kOld);
      fs::permissions(dir / "other", fs::perms(0600));
      fs::rename(dir / "other", dir / "net");
    };
    std::string text;
    {
      UseFileCalls use(calls);
      text = failure_text([&] { write_whole_file(dir / "net", new_text); });
    }
    EXPECT_EQ(text, c.failure.empty() ? "" : dir / "net" + ": " + c.failure);
    EXPECT_EQ(listing(dir, new_text), c.after);
  }
}

// ---- a real full file system that cannot reserve space ----

TEST(SaveKeepsTheFile, OnAFullExt2TheOldTextOfAHardLinkedFileSurvives) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
  TempFolder dir;
  TempFolder mnt;
  const std::string image = dir / "ext2.img";
  if (std::system(("mkfs.ext2 -q -F -m 0 -b 1024 " + image + " 1024 >/dev/null 2>&1").c_str()) !=
      0) {
    GTEST_SKIP() << "mkfs.ext2 is missing or failed";
  }
  // More than a page of old text; a new text that needs blocks the full
  // disk does not have.
  std::string old_text;
  while (old_text.size() < 3 * 4096) old_text += "an old network of more than a page ";
  const std::string big(64 * 1024, 'n');
  const std::string out = in_child([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("skip: mount: ") + std::strerror(errno);
    }
    if (std::system(
            ("mount -t ext2 -o loop " + image + " " + mnt.path().string() + " >/dev/null 2>&1")
                .c_str()) != 0) {
      return "skip: the ext2 image could not be mounted";
    }
    put(mnt / "single", old_text);
    put(mnt / "linked", old_text);
    fs::create_hard_link(mnt / "linked", mnt / "other");
    const int filler = open((mnt / "filler").c_str(), O_CREAT | O_WRONLY, 0644);
    const std::string block(1024, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    fsync(filler);
    close(filler);
    std::string report;
    const int probe = open((mnt / "single").c_str(), O_WRONLY);
    if (fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0 || errno != EOPNOTSUPP) {
      report += "the file system reserves space\n";
    }
    close(probe);
    for (const char* name : {"single", "linked"}) {
      report += failure_text([&] { write_whole_file(mnt / name, big); }) + "\n";
    }
    for (const std::string& name : names_in(mnt.path())) {
      if (name != "filler" && name != "lost+found") {
        const std::string bytes = content_of(mnt / name);
        report +=
            name + ": " + what_is(mnt / name, big) + (bytes == old_text ? " (old)" : "") + "\n";
      }
    }
    umount(mnt.path().c_str());
    return report;
  });
  if (out.rfind("skip: ", 0) == 0) GTEST_SKIP() << out;
  const std::string bytes = std::to_string(old_text.size()) + " other bytes (old)\n";
  EXPECT_EQ(out, mnt / "single" + ": writeFile: resource exhausted (No space left on device)\n" +
                     mnt / "linked" +
                     ": writeFile: resource exhausted (No space left on device)\n" +
                     "linked: file 0644 x2 " + bytes + "other: file 0644 x2 " + bytes +
                     "single: file 0644 x1 " + bytes);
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
