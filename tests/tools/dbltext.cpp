// dbltext: the number texts of doubles given by their bit patterns.
//
// Reads standard input as lines, each holding a double's 64-bit pattern as
// 16 hex digits (either case; a line may end in "\r\n").  For each it prints
// the pattern in lower case, a tab, the double text, a tab, the one-decimal
// form and "\n".  A line that is not 16 hex digits (an empty line included)
// prints nothing on standard output and a note naming its line number on
// standard error; the other lines are still printed, and the exit status is
// then 1.  Otherwise it is 0.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/number_text.hpp"

namespace {

std::optional<std::uint64_t> parse_pattern(std::string_view line) {
  if (line.size() != 16) return std::nullopt;
  std::uint64_t bits = 0;
  for (char c : line) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    bits = (bits << 4) | digit;
  }
  return bits;
}

void append_hex(std::string& out, std::uint64_t bits) {
  for (int shift = 60; shift >= 0; shift -= 4) {
    out.push_back("0123456789abcdef"[(bits >> shift) & 0xf]);
  }
}

std::string read_all(std::FILE* in) {
  std::string data;
  char buf[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, got);
  return data;
}

void put(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

}  // namespace

int main() {
  const std::string input = read_all(stdin);
  std::string out;
  int status = 0;
  std::int32_t line_number = 0;
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string::npos) end = input.size();
    std::string_view line(input.data() + pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::optional<std::uint64_t> bits = parse_pattern(line);
    if (!bits) {
      status = 1;
      put(stderr, "dbltext: line " + raz::IntText(line_number) + ": not 16 hex digits\n");
      continue;
    }
    const double x = std::bit_cast<double>(*bits);
    append_hex(out, *bits);
    out.push_back('\t');
    raz::append_DoubleText(out, x);
    out.push_back('\t');
    out.append(raz::one_decimal_text(x));
    out.push_back('\n');
    if (out.size() >= (1 << 16)) {
      put(stdout, out);
      out.clear();
    }
  }
  put(stdout, out);
  return std::fflush(stdout) == 0 ? status : 1;
}
