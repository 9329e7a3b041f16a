// The system calls of a save, behind one seam: file_io.cpp makes every call
// of writing a file through the active FileCalls, and its tests put one of
// their own in its place to fail any call in turn or to act between the
// open and the end of a save.  Nothing else uses it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace raz {

// Each call has the contract of the system call of its name: a result of -1
// with errno set on failure.  The default is the real thing.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  virtual int open(const char* path, int flags);
  // With mode for O_CREAT; dir may be AT_FDCWD.
  virtual int openat(int dir, const char* name, int flags, mode_t mode);
  virtual int fstat(int fd, struct stat* st);
  virtual int stat(const char* path, struct stat* st);
  // lstat of name in dir.
  virtual int lstatat(int dir, const char* name, struct stat* st);
  virtual ssize_t readlink(const char* path, char* buffer, std::size_t size);
  // Clears O_NONBLOCK.
  virtual int set_blocking(int fd);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at);
  virtual ssize_t pread(int fd, void* data, std::size_t size, off_t at);
  // fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size).
  virtual int reserve(int fd, off_t size);
  virtual int ftruncate(int fd, off_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int fchmod(int fd, mode_t mode);
  // The access-control list (or, without one, the permission bits) of from
  // given to to: libacl's perm_copy_fd.
  virtual int copy_acl(const char* from_name, int from, const char* to_name, int to);
  // The extended attributes of from given to to, those that stand for
  // permissions left out: libattr's attr_copy_fd.
  virtual int copy_xattrs(const char* from_name, int from, const char* to_name, int to);
  virtual int renameat(int dir, const char* from, const char* to);
  virtual int unlinkat(int dir, const char* name);

  // Runs each time a save has opened the chosen name; nothing by default.
  virtual void after_open() {}
};

// The calls saves make now.
FileCalls& file_calls();

// Saves make their calls through `calls` for as long as this lives.
class UseFileCalls {
 public:
  explicit UseFileCalls(FileCalls& calls);
  UseFileCalls(const UseFileCalls&) = delete;
  UseFileCalls& operator=(const UseFileCalls&) = delete;
  ~UseFileCalls();

 private:
  FileCalls* old_;
};

}  // namespace raz
