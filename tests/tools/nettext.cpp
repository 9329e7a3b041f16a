// nettext: reads a network text on standard input and prints on standard
// output the writer's text of the network it describes (exit status 0), or
// the reader's failure text alone (exit status 1), with no line end after
// either.  A failure to read the input or write the output gives status 2
// and a line on standard error.
#include <cstdio>
#include <string>
#include <variant>

#include "persistence/net_text.hpp"

namespace {

bool read_all(std::FILE* in, std::string& out) {
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
  return std::ferror(in) == 0;
}

bool write_all(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

}  // namespace

int main() {
  std::string input;
  if (!read_all(stdin, input)) {
    std::fputs("nettext: cannot read standard input\n", stderr);
    return 2;
  }
  raz::NetReadResult result = raz::read_net_text(input);
  const auto* net = std::get_if<raz::FrozenNet>(&result);
  const std::string text =
      net != nullptr ? raz::write_net_text(*net) : std::get<raz::NetReadFailure>(result).text;
  if (!write_all(stdout, text)) {
    std::fputs("nettext: cannot write standard output\n", stderr);
    return 2;
  }
  return net != nullptr ? 0 : 1;
}
