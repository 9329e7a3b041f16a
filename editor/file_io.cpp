#include "editor/file_io.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "editor/failure.hpp"
#include "persistence/net_text.hpp"

namespace raz {
namespace {

// The file name as failure texts show it (valid UTF-8 whatever the bytes).
std::string shown_name(const std::string& path) {
  gchar* shown = g_filename_display_name(path.c_str());
  std::string name = shown;
  g_free(shown);
  return name;
}

[[noreturn]] void fail_io(const std::string& path, const char* operation, int err) {
  throw io_failure_errno(shown_name(path), operation, err);
}

// The temporary file beside the target: closed and removed unless it was
// renamed over the target.
class TempFile {
 public:
  explicit TempFile(const std::string& target) : name_(target + ".XXXXXX") {
    fd_ = g_mkstemp_full(name_.data(), O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) fail_io(target, "openFile", errno);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_) unlink(name_.c_str());
  }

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
  bool renamed_ = false;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void write_whole_file(const std::string& path, std::string_view text) {
  TempFile temp(path);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(temp.fd(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_io(path, "writeFile", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The text is on the disk before the name points at it.
  if (fsync(temp.fd()) != 0) fail_io(path, "syncFile", errno);
  if (const int err = temp.close_now()) fail_io(path, "closeFile", err);
  if (rename(temp.name().c_str(), path.c_str()) != 0) fail_io(path, "rename", errno);
  temp.mark_renamed();
}

std::string read_whole_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_io(path, "openFile", errno);
  Descriptor file(fd);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_io(path, "readFile", errno);
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void save_net_file(const std::string& path, const NeuralNet& net) {
  write_whole_file(path, write_net_text(freeze(net)));
}

NeuralNet load_net_file(const std::string& path) {
  const std::string text = read_whole_file(path);
  NetReadResult result = read_net_text(text);
  if (const auto* refused = std::get_if<NetReadFailure>(&result)) {
    throw message_failure(refused->text);
  }
  return thaw(std::get<FrozenNet>(result));
}

}  // namespace raz
