#include "editor/file_io.hpp"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <variant>

#include "editor/failure.hpp"
#include "editor/file_io_calls.hpp"
#include "editor/glib_handles.hpp"
#include "persistence/net_text.hpp"

namespace raz {

// ---- the seam ----

int FileCalls::open(const char* path, int flags) { return ::open(path, flags); }
int FileCalls::openat(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}
int FileCalls::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileCalls::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileCalls::lstatat(int dir, const char* name, struct stat* st) {
  return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
}
ssize_t FileCalls::readlink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}
int FileCalls::set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
ssize_t FileCalls::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
ssize_t FileCalls::pwrite(int fd, const void* data, std::size_t size, off_t at) {
  return ::pwrite(fd, data, size, at);
}
ssize_t FileCalls::pread(int fd, void* data, std::size_t size, off_t at) {
  return ::pread(fd, data, size, at);
}
int FileCalls::reserve(int fd, off_t size) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); }
int FileCalls::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::close(int fd) { return ::close(fd); }
int FileCalls::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileCalls::copy_acl(const char* from_name, int from, const char* to_name, int to) {
  return perm_copy_fd(from_name, from, to_name, to, nullptr);
}
int FileCalls::copy_xattrs(const char* from_name, int from, const char* to_name, int to) {
  return attr_copy_fd(from_name, from, to_name, to, attr_copy_check_permissions, nullptr);
}
int FileCalls::renameat(int dir, const char* from, const char* to) {
  return ::renameat(dir, from, dir, to);
}
int FileCalls::unlinkat(int dir, const char* name) { return ::unlinkat(dir, name, 0); }

namespace {
FileCalls real_calls;
FileCalls* active_calls = &real_calls;
}  // namespace

FileCalls& file_calls() { return *active_calls; }

UseFileCalls::UseFileCalls(FileCalls& calls) : old_(active_calls) { active_calls = &calls; }
UseFileCalls::~UseFileCalls() { active_calls = old_; }

namespace {

FileCalls& sys() { return file_calls(); }

// The kernel's own limit on the links one lookup follows.
constexpr int kMaxLinkHops = 40;
// How often a save starts over on the file now at the name when the one it
// opened was replaced or unlinked meanwhile.
constexpr int kAttempts = 3;
// Beside the file it replaces; short, so that any legal name can be saved.
constexpr const char* kTempPrefix = ".razryadia-";
// The old text of a file written in place, kept where writing it back failed.
constexpr const char* kKeptPrefix = "razryadia-old-";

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

// Blocking reads from now on, as after a plain open.
void clear_nonblocking(const std::string& path, int fd, const char* operation) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail_io(path, operation, errno);
}

// A descriptor, closed when this goes, through the seam (the real close
// but in the file tests).
class FileFd {
 public:
  explicit FileFd(int fd) : fd_(fd) {}
  FileFd(const FileFd&) = delete;
  FileFd& operator=(const FileFd&) = delete;
  ~FileFd() {
    if (fd_ >= 0) may_fail(sys().close(fd_));
  }
  int get() const { return fd_; }
  // Takes fd, which must be the first this holds.
  void hold(int fd) { fd_ = fd; }
  // Returns the close's errno, 0 on success; the descriptor is gone either way.
  int close_now() {
    const int r = sys().close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// A failed step of writing in place, told after the old text is back.
struct Refusal {
  const char* operation;
  int err;
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    if (sys().lstatat(AT_FDCWD, name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = sys().readlink(name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return name;
    target.resize(static_cast<std::size_t>(n));
    name = target.front() == '/' ? target : folder_prefix(name) + target;
  }
  return name;
}

// A sync that a FIFO, a device or a folder's file system does not support.
bool sync_unsupported(int err) { return err == EINVAL || err == EROFS || err == EOPNOTSUPP; }

// The folder of a final name, open for the calls relative to it, so that
// the folder cannot be swapped under the save and a name as long as the
// system takes can be saved (a path beside it may be longer).
class Folder {
 public:
  explicit Folder(const std::string& name) : prefix_(folder_prefix(name)) {
    leaf_ = name.substr(prefix_.size());
    fd_ = sys().open(prefix_.empty() ? "." : prefix_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (fd_ >= 0) may_fail(sys().close(fd_));
  }

  // The errno of opening the folder, 0 when it is open.
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& leaf() const { return leaf_; }
  // A name of this folder as a path, for failure texts.
  std::string path_of(const std::string& name) const { return prefix_ + name; }
  // Whether the final name is, now, the file `file` itself (no link to it).
  bool names(const struct stat& file) const {
    struct stat now {};
    return sys().lstatat(fd_, leaf_.c_str(), &now) == 0 && same_file(now, file);
  }
  // The folder's entries on the disk, so that a crash after a rename keeps
  // the new file.  A folder that cannot be opened for it (the process may
  // write it but not read it) or whose file system refuses is no failure.
  void sync(const std::string& path) const {
    const int fd = sys().openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    FileFd folder(fd);
    if (sys().fsync(fd) != 0 && !sync_unsupported(errno)) fail_io(path, "syncFile", errno);
  }

 private:
  std::string prefix_;
  std::string leaf_;
  int fd_ = -1;
  int error_ = 0;
};

// A file of a name that is not there yet, `prefix` followed by six random
// letters or digits, made in the folder with the mode given (under the
// umask); removed with this unless kept.
class NewFile {
 public:
  NewFile(const Folder& folder, const char* prefix, mode_t mode) : folder_(folder) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
      name_ = prefix;
      for (int i = 0; i < 6; ++i) name_ += kLetters[g_random_int_range(0, sizeof kLetters - 1)];
      fd_ = sys().openat(folder.fd(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ >= 0) return;
      if (errno != EEXIST) break;
    }
    error_ = errno;
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) may_fail(sys().close(fd_));
    if (error_ == 0 && !kept_) may_fail(sys().unlinkat(folder_.fd(), name_.c_str()));
  }

  // The errno of the creation, 0 when the file was made.
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Returns the close's errno, 0 on success; the descriptor is gone either way.
  int close_now() {
    const int r = sys().close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }
  // Renamed, or kept on purpose: not removed.
  void keep() { kept_ = true; }

 private:
  const Folder& folder_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool kept_ = false;
};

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

// Writes all of text: from offset `at` on, or where the descriptor stands
// when `at` is negative.  Returns the errno of the failing write, 0 when
// all was written.
int write_all(int fd, std::string_view text, off_t at = -1) {
  SigpipeHeld held;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = at < 0 ? sys().write(fd, text.data() + done, text.size() - done)
                             : sys().pwrite(fd, text.data() + done, text.size() - done,
                                            at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The folder keeps the process from adding a file (no write permission, a
// read-only mount) or from replacing this one (a sticky folder, a file that
// is a mount point of its own).
bool folder_refuses_new_file(int err) { return err == EACCES || err == EPERM || err == EROFS; }
bool folder_refuses_rename(int err) {
  return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV;
}

// Gives the temporary file everything the old one had: owner and group,
// access-control list, extended attributes and last the mode (a change of
// owner or a write clears the set-user-ID and set-group-ID bits).  False
// where any of it cannot be given, or did not take (the kernel drops the
// set-group-ID bit for an owner outside the group).
bool take_what_it_was(const std::string& path, int old_fd, const struct stat& old,
                      const std::string& temp_name, int temp) {
  if (sys().fchown(temp, old.st_uid, old.st_gid) != 0) return false;
  if (sys().copy_acl(path.c_str(), old_fd, temp_name.c_str(), temp) != 0) return false;
  if (sys().copy_xattrs(path.c_str(), old_fd, temp_name.c_str(), temp) != 0) return false;
  if (sys().fchmod(temp, old.st_mode & 07777) != 0) return false;
  struct stat now {};
  return sys().fstat(temp, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

enum class Outcome { saved, in_place, start_over };

// Writes text into a new temporary file of the folder and renames it over
// the final name; `old` is the file there now (open as old_fd), null if
// there is none.  A temporary file for an existing one is private (0600)
// until it is complete; for a new name it has from the start the mode
// open(O_CREAT, 0666) gives there, since nothing of an old file is at stake.
// Gives in_place, with nothing left behind, where the new file cannot be
// made exactly what the old one was or the folder lets the process write
// the file but not replace it; start_over where the name no longer names
// the file opened.
Outcome replace_by_rename(const std::string& path, const Folder& folder, std::string_view text,
                          int old_fd, const struct stat* old) {
  if (folder.error() != 0) fail_io(path, "openFile", folder.error());
  NewFile temp(folder, kTempPrefix, old ? 0600 : 0666);
  if (temp.error() != 0) {
    if (old && folder_refuses_new_file(temp.error())) return Outcome::in_place;
    fail_io(path, "openFile", temp.error());
  }
  if (const int err = write_all(temp.fd(), text)) fail_io(path, "writeFile", err);
  if (old && !take_what_it_was(path, old_fd, *old, folder.path_of(temp.name()), temp.fd())) {
    return Outcome::in_place;
  }
  // The text is on the disk before the name points at it.
  if (sys().fsync(temp.fd()) != 0) fail_io(path, "syncFile", errno);
  if (const int err = temp.close_now()) fail_io(path, "closeFile", err);
  if (old && !folder.names(*old)) return Outcome::start_over;
  if (sys().renameat(folder.fd(), temp.name().c_str(), folder.leaf().c_str()) != 0) {
    const int err = errno;
    if (old && folder_refuses_rename(err)) return Outcome::in_place;
    fail_io(path, "rename", err);
  }
  temp.keep();
  folder.sync(path);
  return Outcome::saved;
}

// Reads n bytes or up to the end from offset 0; the count read, 0 on a
// failure.
std::size_t read_at_most(int fd, char* to, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = sys().pread(fd, to + done, n - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The whole content of the regular file `file`, read through a descriptor
// of its own from path, which stays open in `reader` for the writing back;
// none when path no longer leads to that file.  An empty file that cannot
// be read is taken as empty.
std::optional<std::string> old_bytes(const std::string& path, const struct stat& file,
                                     FileFd& reader) {
  const int fd = sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    if (file.st_size == 0) return std::string();
    fail_io(path, "openFile", err);
  }
  reader.hold(fd);
  struct stat st {};
  if (sys().fstat(fd, &st) != 0) fail_io(path, "readFile", errno);
  if (!same_file(st, file)) return std::nullopt;
  return within_memory(path, [&] {
    std::string old(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0), '\0');
    std::size_t done = 0;
    char more[65536];
    for (;;) {
      const bool inside = done < old.size();
      char* to = inside ? old.data() + done : more;
      const std::size_t room = inside ? old.size() - done : sizeof more;
      const ssize_t n = sys().pread(fd, to, room, static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail_io(path, "readFile", errno);
      }
      if (n == 0) break;
      if (!inside) old.append(more, static_cast<std::size_t>(n));
      done += static_cast<std::size_t>(n);
    }
    old.resize(done);
    return old;
  });
}

// A write by a process without the right to keep them clears the
// set-user-ID and set-group-ID bits; the owner gets them back.
void keep_mode(int fd, const struct stat& old) {
  struct stat now {};
  if (sys().fstat(fd, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777)) {
    may_fail(sys().fchmod(fd, old.st_mode & 07777));
  }
}

// Room for size bytes from the start of the file, so that the writes that
// follow cannot run out of space half way.  The length stays: a refusal
// leaves the file as it was.  Where the file system cannot reserve, the
// text is written as a plain write would, the old text kept aside.
void reserve(const std::string& path, int fd, std::size_t size) {
  if (size == 0) return;
  if (sys().reserve(fd, static_cast<off_t>(size)) == 0) return;
  const int err = errno;
  if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return;
  fail_io(path, "writeFile", err);
}

// Writes bytes as the whole content of the open regular file: from its
// start, cut to their length, synced.  Gives the first refusal.
std::optional<Refusal> write_content(int fd, std::string_view bytes, const struct stat& old) {
  if (const int err = write_all(fd, bytes, 0)) return Refusal{"writeFile", err};
  if (sys().ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    return Refusal{"writeFile", errno};
  }
  keep_mode(fd, old);
  if (sys().fsync(fd) != 0) return Refusal{"syncFile", errno};
  return std::nullopt;
}

// Writes the old bytes back into the open regular file: only those that now
// differ (a byte the failed writes did not reach may lie beyond a file-size
// limit), then the old length where it differs, the old mode, a sync.
// Compared through reader (-1: all of them written).  Whether all went.
bool write_back(int fd, int reader, std::string_view old, const struct stat& file) {
  std::string now;
  std::size_t same_up_to = 0;  // now holds the file's first bytes up to here
  try {
    now.resize(old.size());
    if (reader >= 0) same_up_to = read_at_most(reader, now.data(), now.size());
  } catch (const std::bad_alloc&) {
    same_up_to = 0;
  }
  const auto differs = [&](std::size_t i) { return i >= same_up_to || now[i] != old[i]; };
  for (std::size_t i = 0; i < old.size();) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < old.size() && differs(end)) ++end;
    if (write_all(fd, old.substr(i, end - i), static_cast<off_t>(i)) != 0) return false;
    i = end;
  }
  struct stat st {};
  if (sys().fstat(fd, &st) != 0) return false;
  if (st.st_size != static_cast<off_t>(old.size()) &&
      sys().ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
    return false;
  }
  keep_mode(fd, file);
  return sys().fsync(fd) == 0;
}

// Whether the text written into the open file reached the name: the file
// still has a name and path still leads to it.
bool still_named(const std::string& path, int fd, const struct stat& file) {
  struct stat open {};
  struct stat named {};
  return sys().fstat(fd, &open) == 0 && open.st_nlink > 0 &&
         sys().stat(path.c_str(), &named) == 0 && same_file(named, file);
}

// The old text kept as a new private file beside the final name; the
// file's path, none where even that cannot be made.
std::optional<std::string> keep_beside(const std::string& path, std::string_view old) {
  const Folder folder(final_name(path));
  if (folder.error() != 0) return std::nullopt;
  NewFile copy(folder, kKeptPrefix, 0600);
  if (copy.error() != 0 || write_all(copy.fd(), old) != 0 || sys().fsync(copy.fd()) != 0 ||
      copy.close_now() != 0) {
    return std::nullopt;
  }
  copy.keep();
  return folder.path_of(copy.name());
}

// The failure of a step of writing in place, after the old text has been
// written back through fd (-1: no descriptor is left).  Where that fails
// too, the old text is kept in a file beside and the text of the failure
// names it.
Failure failure_after_restoring(const std::string& path, int fd, int reader,
                                const struct stat& file, std::string_view old,
                                const Refusal& first) {
  if (fd >= 0 && write_back(fd, reader, old, file)) {
    return io_failure_errno(shown_name(path), first.operation, first.err);
  }
  const char* desc = strerrordesc_np(first.err);
  std::string description = desc ? desc : "";
  if (const auto kept = keep_beside(path, old)) {
    description += "; the old text is kept in " + shown_name(*kept);
  } else {
    description += "; the old text could not be kept";
  }
  return io_failure(shown_name(path), first.operation, io_kind(first.err), description);
}

// A descriptor of the file again, for writing, once the one it was written
// through has gone: -1 where path no longer leads to it.
int reopen(const std::string& path, const struct stat& file) {
  const int fd = sys().open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (sys().fstat(fd, &st) == 0 && same_file(st, file)) return fd;
  may_fail(sys().close(fd));
  return -1;
}

// Writes text into the open file itself, so that every name of it sees the
// new text.  A regular file is written from its start and cut to the text's
// length, its old text kept aside first and written back after any failure;
// a FIFO or device gets the text as a plain write would give it.  Gives
// start_over where the file opened was replaced or unlinked meanwhile (its
// old text back in it).
Outcome write_in_place(const std::string& path, FileFd& file, const struct stat& st,
                       std::string_view text) {
  if (sys().set_blocking(file.get()) != 0) fail_io(path, "openFile", errno);
  if (!S_ISREG(st.st_mode)) {
    if (const int err = write_all(file.get(), text)) fail_io(path, "writeFile", err);
    if (sys().fsync(file.get()) != 0 && !sync_unsupported(errno)) fail_io(path, "syncFile", errno);
    if (const int err = file.close_now()) fail_io(path, "closeFile", err);
    return Outcome::saved;
  }
  FileFd reader(-1);
  const std::optional<std::string> old = old_bytes(path, st, reader);
  if (!old) return Outcome::start_over;
  reserve(path, file.get(), text.size());
  if (const auto refusal = write_content(file.get(), text, st)) {
    throw failure_after_restoring(path, file.get(), reader.get(), st, *old, *refusal);
  }
  if (!still_named(path, file.get(), st)) {
    // The text went into a file that is no longer the one named: it gets
    // its own text back, and the save starts over on the file now there.
    write_back(file.get(), reader.get(), *old, st);
    return Outcome::start_over;
  }
  if (const int err = file.close_now()) {
    FileFd again(reopen(path, st));
    throw failure_after_restoring(path, again.get(), reader.get(), st, *old,
                                  Refusal{"closeFile", err});
  }
  return Outcome::saved;
}

// A block device would take the text over its first bytes: refused
// untouched, as reading refuses it.
[[noreturn]] void fail_block_device(const std::string& path) {
  throw io_failure(shown_name(path), "writeFile", "inappropriate type",
                   strerrordesc_np(EOPNOTSUPP));
}

// One try at saving: the name opened, then the road it takes.
Outcome save_once(const std::string& path, std::string_view text) {
  // Not blocking: a FIFO that nobody reads refuses at once (ENXIO) instead
  // of waiting for a reader.
  const int fd = sys().open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // A new file, also at the end of a dangling link; a folder, which only
    // the rename refuses.
    if (err == ENOENT || err == EISDIR) {
      const Folder folder(final_name(path));
      return replace_by_rename(path, folder, text, -1, nullptr);
    }
    fail_io(path, "openFile", err);
  }
  FileFd file(fd);
  sys().after_open();
  struct stat st {};
  if (sys().fstat(file.get(), &st) != 0) fail_io(path, "openFile", errno);
  if (S_ISBLK(st.st_mode)) fail_block_device(path);
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
    // Renamed over only if the final name is the file opened (not a file
    // reached through /proc, not one replaced meanwhile).
    const Folder folder(final_name(path));
    if (folder.error() == 0 && folder.names(st)) {
      const Outcome outcome = replace_by_rename(path, folder, text, file.get(), &st);
      if (outcome != Outcome::in_place) return outcome;
    }
  }
  return write_in_place(path, file, st, text);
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
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (save_once(path, text) == Outcome::saved) return;
  }
  throw io_failure(shown_name(path), "writeFile", "resource vanished",
                   "The file was replaced or removed by another program while it was saved");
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
  FileFd file(fd);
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
