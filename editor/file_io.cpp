#include "editor/file_io.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <variant>

#include "editor/failure.hpp"
#include "editor/glib_handles.hpp"
#include "persistence/net_text.hpp"

namespace raz {
namespace {

// The kernel's own limit on the links one lookup follows.
constexpr int kMaxLinkHops = 40;
// Beside the file it replaces; short, so that any legal name can be saved.
constexpr const char* kTempPattern = ".razryadia-XXXXXX";

// The file name as failure texts show it (valid UTF-8 whatever the bytes).
std::string shown_name(const std::string& path) {
  return GCharPtr(g_filename_display_name(path.c_str())).get();
}

[[noreturn]] void fail_io(const std::string& path, const char* operation, int err) {
  throw io_failure_errno(shown_name(path), operation, err);
}

// Runs f; running out of memory inside it is the file's "resource
// exhausted" failure rather than an exception that ends the program.
template <class F>
auto within_memory(const std::string& path, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    fail_io(path, "readFile", ENOMEM);
  } catch (const std::length_error&) {
    fail_io(path, "readFile", ENOMEM);
  }
}

// Results the program has no use for: a step that may be refused without
// harm to the save.
void may_fail(int) {}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Returns the close's errno, 0 on success; the descriptor is gone either way.
  int close_now() {
    const int r = close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Blocking reads and writes from now on, as after a plain open.
void clear_nonblocking(const std::string& path, int fd, const char* operation) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail_io(path, operation, errno);
}

// The name up to and including its last '/', empty for a bare name.
std::string folder_prefix(const std::string& name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The name at the end of path's chain of symbolic links, followed the way
// the kernel follows them (a relative link from the link's own folder) and
// nothing else resolved, so that it may name a file that does not exist yet.
// Stops at the first name that is no link or cannot be looked at.
std::string final_name(const std::string& path) {
  std::string name = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return name;
    target.resize(static_cast<std::size_t>(n));
    name = target.front() == '/' ? target : folder_prefix(name) + target;
  }
  return name;
}

// Whether name is, now, the file open as `open`.
bool names_file(const std::string& name, const struct stat& open) {
  struct stat now {};
  return stat(name.c_str(), &now) == 0 && now.st_dev == open.st_dev && now.st_ino == open.st_ino;
}

// A write to a FIFO whose reader has gone raises SIGPIPE, which would end
// the program.  While this lives the signal is held back on this thread;
// one that the writes raised is taken away at the end, so that they fail
// with EPIPE instead.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  ~SigpipeHeld() {
    const int saved = errno;
    if (!was_pending_) {
      const timespec now{};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool was_pending_ = false;
};

void write_all(const std::string& path, int fd, std::string_view text) {
  SigpipeHeld held;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_io(path, "writeFile", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// The temporary file in the folder of `beside`: created with the mode
// open(O_CREAT, 0666) gives there, closed and removed unless renamed.
class TempFile {
 public:
  explicit TempFile(const std::string& beside) : name_(folder_prefix(beside) + kTempPattern) {
    fd_ = g_mkstemp_full(name_.data(), O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) error_ = errno;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (error_ == 0 && !renamed_) unlink(name_.c_str());
  }

  // The errno of the creation, 0 when the file was made.
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Returns the close's errno, 0 on success; the descriptor is gone either way.
  int close_now() {
    const int r = close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }
  void mark_renamed() { renamed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool renamed_ = false;
};

// The folder keeps the process from adding a file (no write permission, a
// read-only mount) or from replacing this one (a sticky folder, a file that
// is a mount point of its own).
bool folder_refuses_new_file(int err) { return err == EACCES || err == EPERM || err == EROFS; }
bool folder_refuses_rename(int err) {
  return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV;
}

// The owner and group where the process may set them, then the mode
// (changing the owner clears the set-user-ID and set-group-ID bits).  A
// file system without owners or modes refuses them: the file then has what
// that file system gives every file.
void take_owner_and_mode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    may_fail(fchown(fd, static_cast<uid_t>(-1), old.st_gid));
  }
  may_fail(fchmod(fd, old.st_mode & 07777));
}

// Writes text into a new temporary file beside name and renames it over
// name; `old` is the file there now, null if there is none.  Returns false,
// with nothing left behind, where the folder lets the process write the
// existing file but not replace it.
bool replace_by_rename(const std::string& path, const std::string& name, std::string_view text,
                       const struct stat* old) {
  TempFile temp(name);
  if (temp.error() != 0) {
    if (old && folder_refuses_new_file(temp.error())) return false;
    fail_io(path, "openFile", temp.error());
  }
  if (old) take_owner_and_mode(temp.fd(), *old);
  write_all(path, temp.fd(), text);
  // The text is on the disk before the name points at it.
  if (fsync(temp.fd()) != 0) fail_io(path, "syncFile", errno);
  if (const int err = temp.close_now()) fail_io(path, "closeFile", err);
  if (rename(temp.name().c_str(), name.c_str()) != 0) {
    const int err = errno;
    if (old && folder_refuses_rename(err)) return false;
    fail_io(path, "rename", err);
  }
  temp.mark_renamed();
  return true;
}

// Room for size bytes from the start of the file, so that the writes that
// follow cannot run out of space half way and leave neither the old text nor
// the new.  The length stays: a refusal leaves the file as it was.  Where the
// file system cannot reserve, the text is written as a plain write would.
void reserve(const std::string& path, int fd, std::size_t size) {
  if (size == 0) return;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return;
  const int err = errno;
  if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return;
  fail_io(path, "writeFile", err);
}

// A sync that a FIFO or device does not support.
bool sync_unsupported(int err) { return err == EINVAL || err == EROFS || err == EOPNOTSUPP; }

// Writes text into the open file itself, so that every name of it sees the
// new text: a regular file is written from its start and cut to the text's
// length; a FIFO or device gets the text as a plain write would give it.
void write_in_place(const std::string& path, Descriptor& file, const struct stat& st,
                    std::string_view text) {
  clear_nonblocking(path, file.get(), "openFile");
  const bool regular = S_ISREG(st.st_mode);
  if (regular) reserve(path, file.get(), text.size());
  write_all(path, file.get(), text);
  if (regular && ftruncate(file.get(), static_cast<off_t>(text.size())) != 0) {
    fail_io(path, "writeFile", errno);
  }
  if (fsync(file.get()) != 0 && (regular || !sync_unsupported(errno))) {
    fail_io(path, "syncFile", errno);
  }
  if (const int err = file.close_now()) fail_io(path, "closeFile", err);
}

// A FIFO, socket or device given to read whole: of the kind a folder gets.
[[noreturn]] void fail_no_file(const std::string& path) {
  throw io_failure(shown_name(path), "readFile", "inappropriate type", strerrordesc_np(EOPNOTSUPP));
}

// One read, again when interrupted.  Throws Failure.
std::size_t read_some(const std::string& path, int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail_io(path, "readFile", errno);
  }
}

// The rest of the file, into one allocation of the size it had: what it
// holds beyond that (it grew, or its size tells nothing, as in /proc) is
// added as it comes.
std::string read_regular(const std::string& path, int fd, off_t size) {
  if (size < 0 || static_cast<std::uintmax_t>(size) > std::string().max_size()) {
    throw std::length_error("file larger than memory");
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t n = read_some(path, fd, text.data() + done, text.size() - done);
    if (n == 0) {
      text.resize(done);
      return text;
    }
    done += n;
  }
  char more[65536];
  while (const std::size_t n = read_some(path, fd, more, sizeof more)) text.append(more, n);
  return text;
}

}  // namespace

void write_whole_file(const std::string& path, std::string_view text) {
  // Not blocking: a FIFO that nobody reads refuses at once (ENXIO) instead
  // of waiting for a reader.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // A new file, also at the end of a dangling link; a folder, which only
    // the rename refuses.
    if (err == ENOENT || err == EISDIR) {
      replace_by_rename(path, final_name(path), text, nullptr);
      return;
    }
    fail_io(path, "openFile", err);
  }
  Descriptor file(fd);
  struct stat st {};
  if (fstat(file.get(), &st) != 0) fail_io(path, "openFile", errno);
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
    // Renamed over only if the name found is the file opened (not a file
    // reached through /proc, not one replaced meanwhile).
    const std::string name = final_name(path);
    if (names_file(name, st) && replace_by_rename(path, name, text, &st)) return;
  }
  write_in_place(path, file, st, text);
}

std::string read_whole_file(const std::string& path) {
  // Not blocking: opening a FIFO that nobody writes returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // A socket cannot be opened at all.
    struct stat st {};
    if (err == ENXIO && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) fail_no_file(path);
    fail_io(path, "openFile", err);
  }
  Descriptor file(fd);
  struct stat st {};
  if (fstat(file.get(), &st) != 0) fail_io(path, "readFile", errno);
  // Only a regular file has an end to read to: a folder is refused as
  // reading it would be, a FIFO or device (which may never end, or block)
  // before any read.
  if (S_ISDIR(st.st_mode)) fail_io(path, "readFile", EISDIR);
  if (!S_ISREG(st.st_mode)) fail_no_file(path);
  clear_nonblocking(path, file.get(), "readFile");
  return within_memory(path, [&] { return read_regular(path, file.get(), st.st_size); });
}

void save_net_file(const std::string& path, const NeuralNet& net) {
  write_whole_file(path, write_net_text(freeze(net)));
}

NeuralNet load_net_file(const std::string& path) {
  return within_memory(path, [&] {
    const std::string text = read_whole_file(path);
    NetReadResult result = read_net_text(text);
    if (const auto* refused = std::get_if<NetReadFailure>(&result)) {
      throw message_failure(refused->text);
    }
    return thaw(std::get<FrozenNet>(result));
  });
}

}  // namespace raz
