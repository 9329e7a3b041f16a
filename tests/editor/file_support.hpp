// Helpers of the file tests: folders of their own, file contents, an
// unprivileged user for permission checks, a file size limit, and a sample
// network.  No GTK.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "model/simulator.hpp"

namespace raz::test {

// A new folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::set<std::string> names_in(const std::filesystem::path& folder);
std::string content_of(const std::string& path);
void put(const std::string& path, const std::string& text);

// Permission checks on this thread as an unprivileged user: root passes
// every permission check, so a test that needs a refusal drops root's
// file-system rights for as long as this lives.
class AsUnprivileged {
 public:
  AsUnprivileged();
  AsUnprivileged(const AsUnprivileged&) = delete;
  AsUnprivileged& operator=(const AsUnprivileged&) = delete;
  ~AsUnprivileged();

 private:
  bool root_;
};

// Files of the process may grow to `bytes` only; a write beyond fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { lift(); }
  void lift();

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool lifted_ = false;
};

// Three neurons with excitatory and inhibitory links and cells away from
// their first values.
NeuralNet sample_net();
std::string text_of(const NeuralNet& net);
// Whether any neuron or synapse of a is over a cell of b.
bool shares_a_cell(const NeuralNet& a, const NeuralNet& b);
// The text of the Failure that f throws, empty if it throws none.
std::string failure_text(const std::function<void()>& f);

}  // namespace raz::test
