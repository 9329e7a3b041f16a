/*
 * Test helpers for file operations. TempFolder makes a private folder under the system temp
 * directory and removes it on destruction. AsUnprivileged and FileSizeLimit change file-system
 * rights or the process file size limit for as long as they live, and restore them afterwards.
 * sample_net builds a fixed network; text_of renders it and shares_a_cell checks whether two
 * networks share storage. failure_text turns a thrown Failure into its message so a test can
 * compare text.
 */
#include "file_support.hpp"

#include <sys/fsuid.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "editor/failure.hpp"
#include "persistence/net_text.hpp"

namespace raz::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "raz-files-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a mutable std::string
  // whose data() is passed. On failure no folder exists, so throwing leaves nothing behind.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  // Open to everyone, so that only the permissions a test sets itself
  // stand in the way of an unprivileged user.
  fs::permissions(path_, fs::perms(0755));
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Owner rights are added back to every entry before removal, because a test may have taken write
  // or search permission from a subfolder. The error_code overloads keep the destructor from
  // throwing.
  for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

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

// root_ records whether the effective user is root. A process that is not root already meets
// refusals, so nothing changes and the destructor restores nothing.
AsUnprivileged::AsUnprivileged() : root_(geteuid() == 0) {
  if (!root_) return;
  setfsgid(65534);
  setfsuid(65534);
}

AsUnprivileged::~AsUnprivileged() {
  if (!root_) return;
  setfsuid(0);
  setfsgid(0);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &old_);
  // SIGXFSZ is ignored while the limit holds, so a write past the limit fails with EFBIG instead
  // of killing the test process. The previous handler is kept for lift.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit changes; the hard limit copied from old_ stays as it was.
  rlimit lim = old_;
  lim.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &lim);
}

void FileSizeLimit::lift() {
  // lifted_ makes lift run once, so a test may lift early and the destructor's call then does
  // nothing.
  if (lifted_) return;
  lifted_ = true;
  setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, old_handler_);
}

NeuralNet sample_net() {
  NeuralNet net = emptyNet();
  net = nn_create_neuron(net, {}, {0.2, 0.5});
  net = nn_create_neuron(net, {0}, {0.5, 0.5});
  net = nn_create_neuron(net, {}, {0.8, 0.25});
  net = nn_add_link(net, InhibitorySyn, 2, 1);
  net = nn_add_link(net, ExitatorySyn, 0, 2);
  const Neuron* n1 = net.nn_map.find(1);
  // Cells are set after creation so their values differ from those nn_create_neuron gives. A copy
  // or text round trip that lost one would then show.
  n1->n_exitation.set(-61.25);
  n1->n_inhibited.set({{5, 1.5}, {2, 0.25}});
  n1->n_fires.set(3);
  net.nn_map.find(2)->n_synapses.front().s_weight.set(InhibitoryImp{7, 2.5});
  return net;
}

std::string text_of(const NeuralNet& net) { return write_net_text(freeze(net)); }

bool shares_a_cell(const NeuralNet& a, const NeuralNet& b) {
  // Every pair of neurons is compared, including neurons under the same key. For each pair, every
  // synapse of one is compared with every synapse of the other.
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
  // The result is also empty when f returns normally. Exceptions of other types propagate to the
  // caller.
  return "";
}

}  // namespace raz::test
